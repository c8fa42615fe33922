#pragma once

#include <string>
#include <vector>

namespace glim {

// The lines of a message; CR LF, LF CR, a lone LF and a lone CR each end one.
std::vector<std::string> SplitMessageLines(const std::string& text);

// A message box's text where glim shows no windows: on standard output,
// line by line.
void PrintMessageLines(const std::string& text);

}  // namespace glim
