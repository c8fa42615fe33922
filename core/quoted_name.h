#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glim {

// The most of a name (a path, a window title) a failure line on standard
// error quotes. Room for a whole file name (255 bytes on Linux) under a
// folder path of the same length, and for Windows' MAX_PATH (260); a longer
// name can only be a mistake or an attack, and quoting all of it would
// repeat a line of any length on the user's terminal.
inline constexpr size_t kQuotedNameLimit = 512;

// `name` as a failure line quotes it: whole up to kQuotedNameLimit bytes;
// longer, its first kQuotedNameLimit bytes (fewer when that would split a
// UTF-8 character), "..." and its length: "aaaa... (50000004 bytes)".
std::string QuotedName(std::string_view name);

}  // namespace glim
