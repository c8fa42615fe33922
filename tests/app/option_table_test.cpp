#include "app/option_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/usage_text.h"
#include "output/output_formats.h"

namespace glim {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// The names of every option, lower-cased, each with "=" when it takes a value.
std::set<std::string> TableWords() {
  std::set<std::string> words;
  for (const OptionSpec& option : kOptionTable) {
    for (const std::string_view name : {option.long_name, option.short_name}) {
      if (!name.empty()) words.insert(Lower(name) + (TakesValue(option.kind) ? "=" : ""));
    }
  }
  return words;
}

// What `names` lacks of the table's options and what it has too many, for a
// failure message; empty when they agree.
std::string DifferenceFromTable(const std::set<std::string>& names) {
  std::string missing, extra;
  const std::set<std::string> table = TableWords();
  for (const std::string& word : table) {
    if (names.count(word) == 0) missing += " " + word;
  }
  for (const std::string& word : names) {
    if (table.count(word) == 0) extra += " " + word;
  }
  if (missing.empty() && extra.empty()) return {};
  return "missing:" + missing + "; not options:" + extra;
}

TEST(OptionTable, EntriesStandAtTheirIds) {
  for (size_t i = 0; i < kOptionTable.size(); ++i) {
    EXPECT_EQ(static_cast<size_t>(kOptionTable[i].id), i) << kOptionTable[i].long_name;
  }
}

// Names are compared without regard to case: "/W" and "/w" would be one.
TEST(OptionTable, EveryNameIsWellFormedAndBelongsToOneOption) {
  std::set<std::string> seen;
  for (const OptionSpec& option : kOptionTable) {
    EXPECT_FALSE(option.long_name.empty());
    for (const std::string_view name : {option.long_name, option.short_name}) {
      if (name.empty()) continue;
      EXPECT_GE(name.size(), 2u) << name;
      EXPECT_EQ(name[0], '/') << name;
      EXPECT_EQ(name.find_first_of("=\" "), std::string_view::npos) << name;
      EXPECT_TRUE(seen.insert(Lower(name)).second) << "two options are named " << name;
    }
  }
}

TEST(OptionTable, EveryOptionHasAHelpLineAndAValuePlaceholderIfItTakesAValue) {
  for (const OptionSpec& option : kOptionTable) {
    EXPECT_FALSE(option.help.empty()) << option.long_name;
    EXPECT_EQ(option.argument.empty(), !TakesValue(option.kind)) << option.long_name;
  }
}

// A help line may point at other options; they must exist.
TEST(OptionTable, OptionsNamedInHelpLinesExist) {
  std::set<std::string> names;
  for (const std::string& word : TableWords()) names.insert(word.substr(0, word.find('=')));
  for (const OptionSpec& option : kOptionTable) {
    const std::string help(option.help);
    for (size_t at = help.find('/'); at != std::string::npos; at = help.find('/', at + 1)) {
      size_t end = at + 1;
      while (end < help.size() &&
             (std::isalpha(static_cast<unsigned char>(help[end])) || help[end] == '?')) {
        ++end;
      }
      EXPECT_EQ(names.count(Lower(help.substr(at, end - at))), 1u)
          << option.long_name << ": " << help;
    }
  }
}

TEST(OptionTable, EveryIntegerLogsABadValueUnderItsName) {
  for (const OptionSpec& option : kOptionTable) {
    if (option.kind != OptionKind::Integer) continue;
    EXPECT_EQ(BadValueLine(option, option.long_name),
              "Incorrect " + std::string(option.long_name) + " value. Set to default.");
  }
}

TEST(OptionTable, ChoicesOfferTheirDefault) {
  for (const OptionSpec& option : kOptionTable) {
    if (option.kind != OptionKind::Choice) continue;
    std::istringstream values{std::string(option.values)};
    const std::set<std::string> offered{std::istream_iterator<std::string>(values), {}};
    EXPECT_FALSE(offered.empty()) << option.long_name;
    if (!option.default_choice.empty()) {
      EXPECT_EQ(offered.count(std::string(option.default_choice)), 1u) << option.long_name;
    }
  }
}

// /format's words come from the table of formats (output/), which the option
// table cannot build from: each word the completions offer is a format's tag and
// chooses that format, in the table's order, and the usage lists the same.
TEST(OptionTable, FormatOffersTheFormatTable) {
  const OptionSpec& option = Option(OptionId::Format);
  std::string words, listed;
  const size_t count = std::size(kOutputFormats);
  for (size_t i = 0; i < count; ++i) {
    const OutputFormatInfo& info = kOutputFormats[i];
    EXPECT_EQ(Lower(info.name),
              Lower(info.name_is_prefix ? info.tag.substr(0, info.name.size()) : info.tag))
        << info.tag << " does not choose its format";
    words += (i > 0 ? " " : "") + std::string(info.tag);
    listed += (i == 0 ? "" : i + 1 < count ? ", " : " or ") + std::string(info.tag);
  }
  EXPECT_EQ(option.values, words);
  EXPECT_EQ(option.default_choice, kOutputFormats[0].tag);
  EXPECT_EQ(option.help, listed + ", or " + std::string(kOutputFormats[0].number) + " to " +
                             std::string(kOutputFormats[count - 1].number) + " (" +
                             std::string(option.default_choice) + ")");
}

// The usage gives each option a line of its own: its names, two blanks or
// more, its help.
TEST(OptionTable, UsageHasALinePerOption) {
  const std::string usage = UsageText();
  for (const OptionSpec& option : kOptionTable) {
    const std::string start = "\n  " + UsageName(option) + "  ";
    const size_t at = usage.find(start);
    ASSERT_NE(at, std::string::npos) << option.long_name;
    const size_t help = usage.find_first_not_of(' ', at + start.size());
    EXPECT_EQ(usage.compare(help, option.help.size() + 1, std::string(option.help) + "\n"), 0)
        << option.long_name;
  }
}

// ---- Which forms count

struct FormsCase {
  const char* name;
  OptionId id;
  std::vector<const char*> line;
  std::vector<std::string> counted;  // "name=value" of each form that counts, in order
};

const FormsCase kFormsCases[] = {
    {"FlagLong", OptionId::Full, {"/FULL"}, {"/full="}},
    {"FlagShort", OptionId::Full, {"/fs"}, {"/fs="}},
    {"FlagBothLongFound", OptionId::Full, {"/fs", "/full"}, {"/full="}},
    {"FlagWithValueIsNoFlag", OptionId::Full, {"/full=1"}, {}},
    {"LongGivenEvenEmpty", OptionId::Series, {"/s=5", "/series="}, {"/series="}},
    {"LongGivenElseShort", OptionId::Series, {"/s=5"}, {"/s=5"}},
    {"LongGivenFirstOccurrence", OptionId::Series, {"/series=1", "/series=2"}, {"/series=1"}},
    {"LongNotEmptyWins", OptionId::Window, {"/win=A", "/window=B"}, {"/window=B"}},
    {"LongEmptyGivesShort", OptionId::Window, {"/window=", "/win=A"}, {"/win=A"}},
    {"BothEmptyNone", OptionId::Window, {"/window=", "/win="}, {}},
    {"ShortNotEmptyWins", OptionId::Left, {"/left=1", "/l=2"}, {"/l=2"}},
    {"ShortEmptyGivesLong", OptionId::Left, {"/l=", "/left=1"}, {"/left=1"}},
    {"ChoiceBothLongFirst",
     OptionId::Format,
     {"/fm=PNG", "/format=GIF"},
     {"/format=GIF", "/fm=PNG"}},
    {"ChoiceEmptyLeftOut", OptionId::Format, {"/format=", "/fm=PNG"}, {"/fm=PNG"}},
    {"NoShortForm", OptionId::Delay, {"/delay=5"}, {"/delay=5"}},
};

class FormsGivenTest : public ::testing::TestWithParam<FormsCase> {};

TEST_P(FormsGivenTest, CountsTheRightForms) {
  const FormsCase& c = GetParam();
  OptionList options;
  for (const char* entry : c.line) options.Add(entry);
  std::vector<std::string> counted;
  for (const GivenForm& form : FormsGiven(options, Option(c.id))) {
    counted.push_back(std::string(form.name) + "=" + std::string(form.value));
  }
  EXPECT_EQ(counted, c.counted);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormsGivenTest, ::testing::ValuesIn(kFormsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The shell completions and the fuzz dictionary name the table's options

std::string ReadSource(const std::string& path) {
  std::ifstream file(std::string(GLIM_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs of blanks and line breaks (with fish's "\" before them) as one blank.
std::string OneLine(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool blank = c == ' ' || c == '\n' || c == '\t' ||
                       (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n');
    if (!blank) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  return line;
}

struct Completion {
  const char* file;
  const char* list_start;  // what stands before the option names
  const char* list_end;    // and after them
  // A case arm of the values: before, between and after the option's names.
  const char* arm_start;
  const char* arm_between;
  const char* arm_end;
  bool arm_names_take_equals;
  const char* values_start;  // what stands before the values
};

const Completion kCompletions[] = {
    {"scripts/completion/glim", "_glim_options=( ", " )", "", " | ", ")", false, "echo '"},
    {"scripts/completion/_glim", "options=( ", " )", "(", "|", ")", false, "values=("},
    {"scripts/completion/glim.fish", "set -l options ", " set -l first", "case ", " ", "", true,
     "set values "},
};

TEST(OptionTable, CompletionsOfferEveryOptionAndTheChoices) {
  for (const Completion& c : kCompletions) {
    const std::string text = OneLine(ReadSource(c.file));
    const size_t start = text.find(c.list_start);
    ASSERT_NE(start, std::string::npos) << c.file;
    const size_t from = start + std::string(c.list_start).size();
    const size_t end = text.find(c.list_end, from);
    ASSERT_NE(end, std::string::npos) << c.file;
    std::istringstream list(text.substr(from, end - from));
    std::set<std::string> offered;
    for (std::string word; list >> word;) {
      if (word.size() > 2 && word.front() == '\'' && word.back() == '\'') {
        word = word.substr(1, word.size() - 2);
      }
      EXPECT_TRUE(offered.insert(word).second) << c.file << " offers " << word << " twice";
    }
    EXPECT_EQ(DifferenceFromTable(offered), "") << c.file;

    for (const OptionSpec& option : kOptionTable) {
      if (option.kind != OptionKind::Choice) continue;
      const std::string equals = c.arm_names_take_equals ? "=" : "";
      std::string arm = c.arm_start + std::string(option.long_name) + equals;
      if (!option.short_name.empty())
        arm += c.arm_between + std::string(option.short_name) + equals;
      arm += c.arm_end;
      const size_t at = text.find(arm + " ");
      ASSERT_NE(at, std::string::npos) << c.file << ": no case for " << option.long_name;
      const std::string values = c.values_start + std::string(option.values);
      EXPECT_EQ(text.compare(at + arm.size() + 1, values.size(), values), 0)
          << c.file << ": the values of " << option.long_name;
    }
  }
}

TEST(OptionTable, FuzzDictionaryHoldsEveryOption) {
  std::istringstream dictionary(ReadSource("fuzz/command_line.dict"));
  std::set<std::string> names;
  for (std::string line; std::getline(dictionary, line);) {
    if (line.size() > 3 && line[0] == '"' && line[1] == '/' && line.back() == '"') {
      names.insert(Lower(line.substr(1, line.size() - 2)));
    }
  }
  EXPECT_EQ(DifferenceFromTable(names), "");
}

}  // namespace
}  // namespace glim
