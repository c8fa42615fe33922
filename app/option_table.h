#pragma once

// Every option glim reads: its names, what it takes, which of its forms
// counts when a line gives both, its default and range, the log's line for a
// bad value and its line in the usage. The readers, the usage text and the
// tests of the shell completions all work from this one table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/option_list.h"

namespace glim {

// The options in the order of the table (and of the usage).
enum class OptionId : uint8_t {
  Select,
  Full,
  WorkArea,
  Active,
  Window,
  Client,
  Left,
  Top,
  Width,
  Height,
  Monitor,
  Cursor,
  Clipboard,
  Invert,
  Grayscale,
  File,
  Stdout,
  Delay,
  Series,
  Interval,
  Index,
  Date,
  Time,
  Delimiter,
  Separator,
  Format,
  Quality,
  Progressive,
  Bpp,
  Palette,
  Colors,
  Dithering,
  Rle,
  Log,
  Keys,
  Version,
  Help,
  Count  // not an option: the size of the table
};

enum class OptionKind : uint8_t {
  Flag,     // bare: "/full"; an entry with a value ("/full=1") is not the flag
  Integer,  // "/series=3", read by ReadInteger
  Text,     // any text: a title, a delimiter
  Path,     // a file name
  Choice,   // one of a list of names or numbers; anything else leaves the default
};

// Which of an option's two forms counts when a line gives both. Each form
// answers with its first occurrence on the line.
enum class FormRule : uint8_t {
  Either,         // both count: a flag is set by either form, a choice takes the
                  // first of its values that either form names
  LongGiven,      // the long form when it is given, even empty; else the short one
  LongNotEmpty,   // the long form's value unless it is empty; else the short one's
  ShortNotEmpty,  // the short form's value unless it is empty; else the long one's
};

// Which name the log's line gives for a value that is not a number at all.
// An out-of-range value always names the long form.
enum class BadValueName : uint8_t { Long, FormGiven };

enum class UsageSection : uint8_t { Capture, Series, Formats, Program };

struct OptionSpec {
  OptionId id;
  std::string_view long_name;   // "/series"
  std::string_view short_name;  // "/s"; empty when the option has none
  OptionKind kind;
  FormRule rule;
  // Integers: the value when none or a bad one is given, and the range a
  // value must lie in.
  int32_t default_value;
  int32_t min_value;
  int32_t max_value;
  // The log's line for a bad value, "{}" standing for the option's name;
  // empty when a bad value is not logged.
  std::string_view bad_value_log;
  BadValueName bad_value_name;
  // Choices: the names the completions offer, blank-separated, and the one
  // that holds when none is given (empty: a default without a name).
  std::string_view values;
  std::string_view default_choice;
  UsageSection section;
  std::string_view argument;  // the value's placeholder in the usage ("N"); empty for a flag
  std::string_view help;      // the usage's description
};

constexpr size_t kOptionCount = static_cast<size_t>(OptionId::Count);

// The table, indexed by OptionId.
extern const std::array<OptionSpec, kOptionCount> kOptionTable;

inline const OptionSpec& Option(OptionId id) { return kOptionTable[static_cast<size_t>(id)]; }

// The option kinds that are written with "=" and a value.
inline bool TakesValue(OptionKind kind) { return kind != OptionKind::Flag; }

// One form of an option as a line gives it.
struct GivenForm {
  std::string_view name;   // the form's name as in the table
  std::string_view value;  // empty for a flag
};

// The forms of one option that count on a line, by the option's rule: none,
// one, or (FormRule::Either) both, the long form first; a flag's first form
// found stands for it. The views point into
// the table and the options.
class GivenForms {
 public:
  bool empty() const { return count_ == 0; }
  const GivenForm* begin() const { return forms_.data(); }
  const GivenForm* end() const { return forms_.data() + count_; }
  // The form that counts; only when not empty().
  const GivenForm& front() const { return forms_[0]; }

  void Add(GivenForm form) { forms_[count_++] = form; }

 private:
  std::array<GivenForm, 2> forms_{};
  size_t count_ = 0;
};

// Decides which forms of `option` count on the line.
[[nodiscard]] GivenForms FormsGiven(const OptionList& options, const OptionSpec& option);

// A flag given in either form.
[[nodiscard]] bool FlagGiven(const OptionList& options, OptionId id);
// The value of the form that counts; empty when none does.
[[nodiscard]] std::string_view ValueGiven(const OptionList& options, OptionId id);

// The option's bad-value line of the log, naming `name`.
std::string BadValueLine(const OptionSpec& option, std::string_view name);

// The option as the usage writes it: "/window=TITLE, /win".
std::string UsageName(const OptionSpec& option);

}  // namespace glim
