#pragma once

#include <string>
#include <vector>

namespace glim {

// The lines of a message; CR LF, LF CR, a lone LF and a lone CR each end one.
std::vector<std::string> SplitMessageLines(const std::string& text);

}  // namespace glim
