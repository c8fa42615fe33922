#include "app/integer_syntax.h"

#include <gtest/gtest.h>

namespace glim {
namespace {

struct IntegerCase {
  const char* text;
  std::optional<int32_t> value;
};

TEST(ReadInteger, AcceptsDecimalAndEveryHexForm) {
  const IntegerCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"   7", 7},
      {"007", 7},
      {"$ff", 255},
      {"xFF", 255},
      {"XfF", 255},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"+0x7FFFFFFF", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadInteger(c.text), c.value) << c.text;
}

TEST(ReadInteger, RejectsEverythingElse) {
  const char* cases[] = {
      "",           " ",           "+",         "-",          "$",
      "0x",         "12 ",         "1 2",       "abc",        "12abc",
      "2147483648", "-2147483649", "$80000000", "0xFFFFFFFF", "99999999999999999999",
      "--1",        "+-1",         "\t5",       "1e3",        "0x-1",
      "$+1",        "١٢",
  };
  for (const char* text : cases) EXPECT_EQ(ReadInteger(text), std::nullopt) << text;
}

TEST(ReadInteger, HandlesEmbeddedNul) {
  EXPECT_EQ(ReadInteger(std::string_view("12\0", 3)), std::nullopt);
}

}  // namespace
}  // namespace glim
