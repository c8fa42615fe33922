#include "app/tokenizer.h"

namespace glim {

namespace {

// Ends the open entry without every character of code 32 or less at its end.
void CloseTrimmed(OptionList& list) {
  const std::string_view entry = list.OpenEntry();
  size_t end = entry.size();
  while (end > 0 && static_cast<unsigned char>(entry[end - 1]) <= 32) --end;
  // A token of blanks alone cannot occur: every token begins with "/".
  list.CutOpenEntry(end);
  list.Close();
}

}  // namespace

OptionList TokenizeCommandLine(std::string_view text) {
  OptionList list;
  const size_t n = text.size();
  size_t i = text.find('/');
  if (i == std::string_view::npos || i == n - 1) return list;

  // The entries are the line's own bytes less quotes and blanks: they fit in
  // its length, which is taken at once rather than grown into.
  list.Reserve(n - i);
  bool quoted = false;
  while (i < n) {
    const char c = text[i];
    if (!quoted && c == '/' && !list.OpenEntry().empty()) CloseTrimmed(list);
    if (c == '"') {
      if (!quoted) {
        quoted = true;
      } else {
        quoted = false;
        list.Close();
        // Whatever stands between the closing quote and the next "/" is dropped.
        const size_t next = text.find('/', i + 1);
        if (next == std::string_view::npos || next >= n - 1) return list;
        i = next;
        continue;
      }
      ++i;
      continue;
    }
    // The run of ordinary characters up to the next quote, or the next "/"
    // outside quotes, goes into the entry in one piece.
    const size_t end = text.find_first_of(quoted ? "\"" : "\"/", i + 1);
    const size_t stop = end == std::string_view::npos ? n : end;
    list.Append(text.substr(i, stop - i));
    i = stop;
  }
  if (!list.OpenEntry().empty()) CloseTrimmed(list);
  return list;
}

}  // namespace glim
