#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace glim {

// Reads a signed 32-bit integer: leading blanks, an optional "+" or "-", then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Nothing may follow. Empty text, stray characters and values outside the
// signed 32-bit range give nothing.
std::optional<int32_t> ReadInteger(std::string_view text);

}  // namespace glim
