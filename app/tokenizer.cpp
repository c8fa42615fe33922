#include "app/tokenizer.h"

#include <string>

namespace glim {

namespace {

// Removes every character of code 32 or less from the end.
void TrimTrailingBlanks(std::string& token) {
  size_t end = token.size();
  while (end > 0 && static_cast<unsigned char>(token[end - 1]) <= 32) --end;
  token.resize(end);
}

void AppendTrimmed(OptionList& list, std::string& token) {
  TrimTrailingBlanks(token);
  // A token of blanks alone cannot occur: every token begins with "/".
  list.Add(std::move(token));
  token.clear();
}

}  // namespace

OptionList TokenizeCommandLine(std::string_view text) {
  OptionList list;
  const size_t n = text.size();
  size_t i = text.find('/');
  if (i == std::string_view::npos || i == n - 1) return list;

  std::string token;
  bool quoted = false;
  while (i < n) {
    const char c = text[i];
    if (!quoted && c == '/' && !token.empty()) AppendTrimmed(list, token);
    if (c == '"') {
      if (!quoted) {
        quoted = true;
      } else {
        quoted = false;
        if (!token.empty()) {
          list.Add(std::move(token));
          token.clear();
        }
        // Whatever stands between the closing quote and the next "/" is dropped.
        const size_t next = text.find('/', i + 1);
        if (next == std::string_view::npos || next >= n - 1) return list;
        i = next;
        continue;
      }
    } else {
      token += c;
    }
    ++i;
  }
  if (!token.empty()) AppendTrimmed(list, token);
  return list;
}

}  // namespace glim
