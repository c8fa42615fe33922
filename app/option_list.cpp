/*
 * Keeps options packed in two strings and finds them by walking from the front. Entries grow at
 * the end of bytes_ and count only once Close writes their length. Lookups by value return views
 * into bytes_, so a later change to the list can leave them dangling.
 */
#include "app/option_list.h"

namespace glim {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Only A to Z are folded, so other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

OptionList::Iterator::Iterator(const OptionList& list, size_t at) : list_(&list), at_(at) {
  Load();
}

// Decodes the length, low 7 bits first: bytes 0xAC 0x02 give 44 + (2 << 7) = 300. At the end
// nothing is read, since no length stands there.
void OptionList::Iterator::Load() {
  const std::string& lengths = list_->lengths_;
  if (at_ == lengths.size()) return;
  size_t length = 0;
  int shift = 0;
  size_t i = at_;
  unsigned char byte = 0;
  do {
    byte = static_cast<unsigned char>(lengths[i++]);
    length |= static_cast<size_t>(byte & 0x7f) << shift;
    shift += 7;
  } while ((byte & 0x80) != 0);
  next_ = i;
  entry_ = std::string_view(list_->bytes_).substr(start_, length);
}

OptionList::Iterator& OptionList::Iterator::operator++() {
  // Steps by the old entry's size, so it must come before Load replaces entry_.
  start_ += entry_.size();
  at_ = next_;
  Load();
  return *this;
}

std::string_view OptionList::OpenEntry() const { return std::string_view(bytes_).substr(closed_); }

void OptionList::Close() {
  size_t length = bytes_.size() - closed_;
  if (length == 0) return;
  closed_ = bytes_.size();
  while (length >= 0x80) {
    lengths_ += static_cast<char>(0x80 | (length & 0x7f));
    length >>= 7;
  }
  lengths_ += static_cast<char>(length);
}

std::vector<std::string> OptionList::Entries() const {
  std::vector<std::string> entries;
  for (const std::string_view entry : *this) entries.emplace_back(entry);
  return entries;
}

bool OptionList::HasFlag(std::string_view name) const {
  for (const std::string_view entry : *this) {
    if (EqualsIgnoringCase(entry, name)) return true;
  }
  return false;
}

std::string_view OptionList::FindNamed(std::string_view name) const {
  // A name holds no "=", so an entry whose first name.size() bytes equal it
  // has its first "=" right after them, or none there.
  for (const std::string_view entry : *this) {
    // For "/file", the entry "/file=shot.png" has its "=" at index 5. The size check comes first,
    // as it keeps the index inside the entry.
    if (entry.size() > name.size() && entry[name.size()] == '=' &&
        EqualsIgnoringCase(entry.substr(0, name.size()), name)) {
      return entry;
    }
  }
  return {};
}

bool OptionList::HasValueEntry(std::string_view name) const { return !FindNamed(name).empty(); }

std::optional<std::string_view> OptionList::FindValue(std::string_view name) const {
  const std::string_view entry = FindNamed(name);
  // A match holds at least its "=", so an empty view means no entry, while "/file=" gives an empty
  // value.
  if (entry.empty()) return std::nullopt;
  return entry.substr(name.size() + 1);
}

std::string_view OptionList::ValueView(std::string_view name) const {
  const std::string_view entry = FindNamed(name);
  return entry.empty() ? std::string_view() : entry.substr(name.size() + 1);
}

std::string OptionList::ValueOf(std::string_view name) const {
  return std::string(ValueView(name));
}

}  // namespace glim
