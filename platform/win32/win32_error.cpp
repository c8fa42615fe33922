/*
 * Turns Win32 error codes into one-line text, falling back to the number when the system has no
 * message.
 */
#include "platform/win32/win32_error.h"

#include <windows.h>

namespace glim {

std::string Win32ErrorText(unsigned long code) {
  char* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `buffer`, hence the cast; LocalFree releases it once copied.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n > 0 && buffer ? std::string(buffer, n) : std::string();
  LocalFree(buffer);
  // Messages end in ".\r\n" and a few span lines: one line is wanted.
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

std::string LastErrorText() { return Win32ErrorText(GetLastError()); }

}  // namespace glim
