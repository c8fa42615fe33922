#pragma once

#include <string>
#include <string_view>

namespace glim {

// True when the file-name part of `path` is one of the devices every folder
// holds by name (CON, NUL, COM1, ...), extension and trailing dots or blanks
// not counting, or when the path is in the device namespace ("\\.\").
bool IsDeviceName(std::string_view path);

}  // namespace glim
