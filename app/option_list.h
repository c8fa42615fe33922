#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

// The options of one command line in the order they stand: bare ("/full") or
// named values ("/file=shot.png"). Names are compared without regard to case;
// when an option stands twice, the first occurrence answers.
//
// A line may be of any length and hold any number of options ("////..."
// makes one per byte), so the entries are kept packed: their bytes back to
// back in one text, and their lengths in a second one, seven bits to a byte.
// The list costs at most about twice the line, never an object per option.
class OptionList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    std::string_view operator*() const { return entry_; }
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return at_ == other.at_; }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

   private:
    friend class OptionList;
    Iterator(const OptionList& list, size_t at);
    void Load();  // reads the entry whose length starts at at_

    const OptionList* list_;
    size_t at_;         // where the current entry's length is; lengths_.size() at the end
    size_t next_ = 0;   // where the next entry's length is
    size_t start_ = 0;  // where the current entry's bytes are
    std::string_view entry_;
  };

  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, lengths_.size()); }

  // Entries are built at the end of the list: text is appended to the open
  // entry, which Close() ends. Add() does both at once.
  void Add(std::string_view entry) {
    Append(entry);
    Close();
  }
  void Append(std::string_view text) { bytes_.append(text); }
  // The open entry as built so far.
  std::string_view OpenEntry() const;
  // Cuts the open entry to its first `size` bytes.
  void CutOpenEntry(size_t size) { bytes_.resize(closed_ + size); }
  // Ends the open entry; an empty one is dropped.
  void Close();
  // Room for `bytes` bytes of entries, made at once.
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }

  // Every entry as a text of its own (a copy of the whole list).
  std::vector<std::string> Entries() const;

  // Some entry, taken whole, equals `name`.
  bool HasFlag(std::string_view name) const;
  // Some entry's name part (the text before its first "=") equals `name`,
  // which holds no "=".
  bool HasValueEntry(std::string_view name) const;
  // The value part of the first entry named `name`, which may be empty;
  // nothing when there is no such entry. Valid while the list is.
  std::optional<std::string_view> FindValue(std::string_view name) const;
  // The value part of the first entry named `name`; empty when there is none.
  std::string ValueOf(std::string_view name) const;
  // The same without a copy, valid while the list is.
  std::string_view ValueView(std::string_view name) const;

 private:
  // The first entry whose name part is `name`; empty when there is none.
  std::string_view FindNamed(std::string_view name) const;

  std::string bytes_;    // the entries back to back, then the open one
  std::string lengths_;  // each closed entry's length: 7 bits a byte, low first, high bit "more"
  size_t closed_ = 0;    // bytes of the closed entries
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace glim
