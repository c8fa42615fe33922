/*
 * Copies text while turning control bytes into visible hex escapes, alternating between one run of
 * ordinary bytes and one escaped byte.
 */
#include "core/escaped_text.h"

namespace glim {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  size_t i = 0;
  while (i < text.size()) {
    // Runs of ordinary bytes go over in one piece.
    size_t j = i;
    while (j < text.size() && !IsControl(static_cast<unsigned char>(text[j]))) ++j;
    out.append(text.data() + i, j - i);
    if (j == text.size()) break;
    const auto c = static_cast<unsigned char>(text[j]);
    // Byte 0x1b splits into 1 and 11, giving "\x1b"; the array has no closing NUL, so its size is
    // passed along.
    const char escape[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
    out.append(escape, sizeof escape);
    i = j + 1;
  }
}

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

}  // namespace glim
