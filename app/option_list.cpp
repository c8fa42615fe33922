#include "app/option_list.h"

namespace glim {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool OptionList::HasFlag(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (EqualsIgnoringCase(entry, name)) return true;
  }
  return false;
}

const std::string* OptionList::FindNamed(std::string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const size_t eq = name_ends_[i];
    if (eq == name.size() &&
        EqualsIgnoringCase(std::string_view(entries_[i]).substr(0, eq), name)) {
      return &entries_[i];
    }
  }
  return nullptr;
}

bool OptionList::HasValueEntry(std::string_view name) const { return FindNamed(name) != nullptr; }

std::string OptionList::ValueOf(std::string_view name) const {
  const std::string* entry = FindNamed(name);
  return entry == nullptr ? std::string() : entry->substr(entry->find('=') + 1);
}

}  // namespace glim
