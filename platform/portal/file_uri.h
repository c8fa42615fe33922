#pragma once

#include <optional>
#include <string>

namespace glim {

// The local path a file URI names ("file:///tmp/a%20b.png" is "/tmp/a b.png"):
// percent escapes decoded, the host empty or "localhost". Nothing for any
// other scheme or host, a broken escape, an escaped NUL or a relative path.
std::optional<std::string> FilePathFromUri(const std::string& uri);

}  // namespace glim
