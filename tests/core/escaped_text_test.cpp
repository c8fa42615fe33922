/*
 * Runs one table of byte strings through both forms of the escaping, the one that returns a new
 * string and the one that appends to the caller's. Bytes below 0x20 and 0x7f become a backslash, x
 * and two hex digits; backslashes and bytes from 0x80 up pass unchanged.
 */
#include "core/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace glim {
namespace {

TEST(EscapedText, ControlCharactersBecomeHexAndTheRestStays) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {"shot 1.png", "shot 1.png"},
      {"a\nb", "a\\x0ab"},
      {"\r\t\x1b[2J", "\\x0d\\x09\\x1b[2J"},
      {"nul\0end"s, "nul\\x00end"},
      {"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},
      {"C:\\shots\\a.png", "C:\\shots\\a.png"},
      {"Zo\xc3\xab \xe2\x80\xa6", "Zo\xc3\xab \xe2\x80\xa6"},
      {"\xc2\x9b"
       "31m",
       "\xc2\x9b"
       "31m"},
      {"\xff\x80", "\xff\x80"},
      {"\x1b", "\\x1b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapedText(c.text), c.escaped) << testing::PrintToString(c.text);
    // The prefix shows that appending keeps what the string already holds.
    std::string out = "glim: ";
    AppendEscaped(out, c.text);
    EXPECT_EQ(out, "glim: " + c.escaped) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace glim
