#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glim {

// The options of one command line in the order they stand: bare ("/full") or
// named values ("/file=shot.png"). Names are compared without regard to case;
// when an option stands twice, the first occurrence answers.
class OptionList {
 public:
  void Add(std::string entry) {
    name_ends_.push_back(entry.find('='));
    entries_.push_back(std::move(entry));
  }
  const std::vector<std::string>& Entries() const { return entries_; }

  // Some entry, taken whole, equals `name`.
  bool HasFlag(std::string_view name) const;
  // Some entry's name part (the text before its first "=") equals `name`.
  bool HasValueEntry(std::string_view name) const;
  // The value part of the first entry named `name`; empty when there is none.
  std::string ValueOf(std::string_view name) const;

 private:
  const std::string* FindNamed(std::string_view name) const;
  std::vector<std::string> entries_;
  std::vector<size_t> name_ends_;  // position of each entry's first "=", or npos
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace glim
