/*
 * Splits a message at its line breaks and prints the pieces to standard output with plain LF
 * endings.
 */
#include "platform/posix/message_lines.h"

#include <cstdio>

namespace glim {

std::vector<std::string> SplitMessageLines(const std::string& text) {
  // The result is never empty: "" gives one empty line, and "a\r\n" gives "a" and "".
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch != '\n' && ch != '\r') {
      lines.back() += ch;
      continue;
    }
    // A CR LF or LF CR pair is one line break.
    if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != ch) {
      ++i;
    }
    lines.emplace_back();
  }
  return lines;
}

void PrintMessageLines(const std::string& text) {
  for (const auto& line : SplitMessageLines(text)) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace glim
