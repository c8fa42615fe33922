/*
 * Pins how a command line is cut into entries and how the resulting list answers option lookups.
 * Each test builds its own list through TokenizeCommandLine and then reads it, either whole
 * through Entries() and iteration or by name through HasFlag, HasValueEntry and ValueOf. Small
 * tables fix the exact rules, while random bytes, very long values and very many entries check
 * that the same rules hold at scale.
 */
#include "app/tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace glim {
namespace {

struct TokenCase {
  const char* name;
  std::string text;
  std::vector<std::string> entries;
};

class TokenizerTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTest, SplitsIntoEntries) {
  const TokenCase& c = GetParam();
  EXPECT_EQ(TokenizeCommandLine(c.text).Entries(), c.entries) << "text: " << c.text;
}

// Text before the first slash is ignored, and a slash outside quotes starts an entry. A closing
// quote ends the entry as it stands, so "junk" is dropped up to the next slash and the blank in
// "/a " survives. Otherwise trailing blanks and control characters are trimmed. A lone slash at
// the very end gives no entry.
const TokenCase kTokenCases[] = {
    {"TrailingBlankTrimmed", "/full /file=a.bmp", {"/full", "/file=a.bmp"}},
    {"QuotedValue", "/win=\"Quarterly Report\" /active", {"/win=Quarterly Report", "/active"}},
    {"SlashInsideQuotes", "/file=\"C:/a b/x.png\"", {"/file=C:/a b/x.png"}},
    {"TextAfterClosingQuoteDropped", "/file=\"a b\"junk /q=50", {"/file=a b", "/q=50"}},
    {"UnclosedQuoteTrimmedAtEnd", "/file=\"a b ", {"/file=a b"}},
    {"OpeningQuoteDoesNotSplit", "/a \"/b\"", {"/a /b"}},
    {"LeadingBlankOfValueKept", "/file= a.png", {"/file= a.png"}},
    {"BlankBeforeEqualsInName", "/file =a.png", {"/file =a.png"}},
    {"OnlySlashIsLast", "glim /", {}},
    {"NoSlash", "glim file.txt", {}},
    {"ProgramPathIgnored", "C:\\glim.exe /full", {"/full"}},
    {"PathWithSlashesSplits", "/home/v/bin/glim", {"/home", "/v", "/bin", "/glim"}},
    {"ControlCharactersTrimmed", "/full\t\x01 /a", {"/full", "/a"}},
    {"ClosingQuoteThenSlashAtEnd", "/f=\"x\" /", {"/f=x"}},
    {"ClosingQuoteAtEnd", "/f=\"x\"", {"/f=x"}},
    {"EmptyQuotes", "/a \"\" /b", {"/a ", "/b"}},
    {"RepeatedOption", "/FILE=x.bmp /file=y.bmp", {"/FILE=x.bmp", "/file=y.bmp"}},
    {"EqualsInValue", "/log=a=b.txt", {"/log=a=b.txt"}},
    {"DoubleSlash", "//x", {"/", "/x"}},
};

// The row name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, TokenizerTest, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LookupCase {
  const char* text;
  const char* name;
  bool flag;
  bool value_entry;
  const char* value;
};

// Names match whole and without regard to case, and the first matching entry wins. The first "="
// splits name from value, so "/log=a=b.txt" yields "a=b.txt". ValueOf is empty both for "/series="
// and for an absent option; HasValueEntry tells them apart.
TEST(OptionList, AnswersFlagValueEntryAndValue) {
  const LookupCase cases[] = {
      {"/cb=1", "/cb", false, true, "1"},
      {"/CB", "/cb", true, false, ""},
      {"/series=", "/series", false, true, ""},
      {"/FILE=x.bmp /file=y.bmp", "/file", false, true, "x.bmp"},
      {"/log=a=b.txt", "/log", false, true, "a=b.txt"},
      {"/file =a.png", "/file", false, false, ""},
      {"/fullscreen", "/full", false, false, ""},
      {"/full=", "/full", false, true, ""},
  };
  for (const auto& c : cases) {
    const OptionList list = TokenizeCommandLine(c.text);
    EXPECT_EQ(list.HasFlag(c.name), c.flag) << c.text << " flag " << c.name;
    EXPECT_EQ(list.HasValueEntry(c.name), c.value_entry) << c.text << " entry " << c.name;
    EXPECT_EQ(list.ValueOf(c.name), c.value) << c.text << " value " << c.name;
  }
}

// Every entry begins with "/" and holds no double quote, whatever the input.
TEST(Tokenizer, RandomBytesKeepTheEntryInvariants) {
  // The fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // The literal is broken after \x00 because a, b and c are hex digits and would be read as part
  // of the escape.
  static const char kAlphabet[] =
      "/\"= \t\r\n\x1a\x00"
      "abc\xff";
  // Passing the size keeps the embedded NUL, where a plain C string would stop; minus one drops
  // only the terminator, leaving 13 characters.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    const OptionList list = TokenizeCommandLine(text);
    for (const auto& entry : list.Entries()) {
      // Must stop the test on failure, since the next check reads entry[0].
      ASSERT_FALSE(entry.empty()) << "text: " << testing::PrintToString(text);
      EXPECT_EQ(entry[0], '/') << "text: " << testing::PrintToString(text);
      EXPECT_EQ(entry.find('"'), std::string::npos) << "text: " << testing::PrintToString(text);
    }
  }
}

TEST(Tokenizer, MegabyteLine) {
  std::string text = "/file=" + std::string(1 << 20, 'a') + " /full";
  const OptionList list = TokenizeCommandLine(text);
  ASSERT_EQ(list.Entries().size(), 2u);
  EXPECT_EQ(list.ValueOf("/file").size(), 1u << 20);
  EXPECT_TRUE(list.HasFlag("/full"));
}

// The entries are kept packed, each length in 7-bit groups: lengths either
// side of every group boundary come back whole and in order.
TEST(OptionList, EntriesOfEveryLengthComeBackInOrder) {
  // 127, 16383 and 2097151 are the largest lengths that fit in one, two and three groups. The
  // final 3 checks that a short entry is still found after the longest.
  const size_t lengths[] = {1, 2, 127, 128, 129, 16383, 16384, 16385, 2097151, 2097152, 3};
  std::string text;
  std::vector<std::string> want;
  char fill = 'a';
  for (const size_t length : lengths) {
    std::string entry = "/" + std::string(length - 1, fill);
    // Entries of three or more characters become "/=...", an option named "/" whose value is two
    // characters shorter than the entry.
    if (length > 2) entry[1] = '=';
    // A different letter for each entry makes a swapped or shifted one show up in the comparison.
    fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
    text += entry + " ";
    want.push_back(entry);
  }
  const OptionList list = TokenizeCommandLine(text);
  EXPECT_EQ(list.Entries(), want);
  std::vector<std::string> seen;
  for (const std::string_view entry : list) seen.emplace_back(entry);
  // The 127-character entry is the third, hence filled with 'c', and is the first to hold "=".
  // Without "/=" it leaves 125 letters.
  EXPECT_EQ(seen, want);
  // "/" followed by "=" at each length: the value of the first is found.
  EXPECT_EQ(list.ValueOf("/"), std::string(125, 'c'));
}

TEST(OptionList, OneEntryPerSlash) {
  const std::string text = "/full " + std::string(100000, '/') + "/file=x.png";
  const OptionList list = TokenizeCommandLine(text);
  const auto entries = list.Entries();
  // One entry for "/full", 100000 for the bare slashes and one for "/file" make 100002, so index
  // 100000 is the last bare slash.
  ASSERT_EQ(entries.size(), 100002u);
  EXPECT_EQ(entries.front(), "/full");
  EXPECT_EQ(entries[1], "/");
  EXPECT_EQ(entries[100000], "/");
  EXPECT_EQ(entries.back(), "/file=x.png");
  EXPECT_EQ(list.ValueOf("/file"), "x.png");
  EXPECT_TRUE(list.HasFlag("/FULL"));
}

}  // namespace
}  // namespace glim
