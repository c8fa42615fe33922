/*
 * Turns option text into a 32-bit integer by summing digits in 64 bits and refusing anything out
 * of range.
 */
#include "app/integer_syntax.h"

namespace glim {

namespace {

int DigitValue(char c, int base) {
  // 99 is above both bases, so a character that is no digit gives -1, as does 'a' (10) in base 10.
  int v = 99;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

}  // namespace

std::optional<int32_t> ReadInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  const std::string_view rest = text.substr(i);
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    base = 16;
    i += 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix alone, such as "-" or "0x", has no digits.
  if (i >= text.size()) return std::nullopt;

  // The magnitude may reach 2^31 for the most negative value; stop beyond it.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > kLimit) return std::nullopt;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  // Only the positive side can still be too large: "-2147483648" passes with magnitude 2^31, while
  // "2147483648" is refused here.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace glim
