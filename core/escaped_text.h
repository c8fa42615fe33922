#pragma once

#include <string>
#include <string_view>

namespace glim {

// Text glim writes for people (standard error, the log) often carries text
// from outside: file names, window titles, URIs, the display server's and the
// bus's error texts. A control character in such text could split a one-line
// message or, as an escape sequence, command the user's terminal. Each byte
// below 0x20 and 0x7f is written as "\xNN" (lower-case hex) instead. Bytes
// from 0x80 up stay as they are, so UTF-8 names remain readable; a C1 control
// in UTF-8 is a two-byte sequence that no terminal takes as ESC. The
// backslash stays too: Windows paths must read as they always have.
void AppendEscaped(std::string& out, std::string_view text);
std::string EscapedText(std::string_view text);

}  // namespace glim
