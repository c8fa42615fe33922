#include "gif/rle_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gif/gif_exception.h"
#include "tests/gif/gif_test_support.h"

namespace glim {
namespace {

using gif_test::Code;
using gif_test::Hex;
using gif_test::ReadCodes;
using gif_test::SplitImageData;
using gif_test::ToString;

ByteBuffer EncodeRle(int bits, const std::vector<uint8_t>& pixels, int colors, int width = 0) {
  ByteBuffer out;
  const int w = width > 0 ? width : static_cast<int>(pixels.size());
  const int h = w > 0 ? static_cast<int>(pixels.size()) / w : 0;
  TRLEEncoder().EncodeImage(out, bits, w, h, pixels.data(), colors);
  return out;
}

std::vector<uint8_t> Runs(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint8_t> p;
  for (const auto& [pixel, count] : runs) p.insert(p.end(), count, static_cast<uint8_t>(pixel));
  return p;
}

struct CodesCase {
  const char* Name;
  int Bits;
  std::vector<uint8_t> Pixels;
  std::vector<Code> Want;
};

// 8 bits per pixel: clear 256, end 257, first free 258, all codes 9 bits.
// 1 bit per pixel: minimum code size 2, clear 4, end 5, first free 6.
const CodesCase kCodesCases[] = {
    // Runs of 1, 2, 3 and 4 pixels 0 teach the decoder 00, 000 and 0000.
    {"TenZeros", 8, Runs({{0, 10}}), {{256, 9}, {0, 9}, {258, 9}, {259, 9}, {260, 9}, {257, 9}}},
    // Five 1s cost 1 + 3 codes after a clear (1, 11, 11), fewer than five 1s.
    {"ClearPaysOff",
     8,
     Runs({{0, 3}, {1, 5}}),
     {{256, 9}, {0, 9}, {258, 9}, {256, 9}, {1, 9}, {258, 9}, {258, 9}, {257, 9}}},
    // Three 1s would cost 1 + 2 codes after a clear: no gain over 1, 1, 1.
    {"ClearDoesNotPay",
     8,
     Runs({{0, 3}, {1, 3}}),
     {{256, 9}, {0, 9}, {258, 9}, {1, 9}, {1, 9}, {1, 9}, {257, 9}}},
    // The table still holds 0000 (260) and 00 (258) for the second run of 0s.
    {"RunFromTheTable",
     8,
     Runs({{0, 10}, {1, 1}, {0, 10}}),
     {{256, 9},
      {0, 9},
      {258, 9},
      {259, 9},
      {260, 9},
      {1, 9},
      {260, 9},
      {260, 9},
      {258, 9},
      {257, 9}}},
    // Single pixels: the decoder's table reaches 8 entries after the third
    // code (4 bits from then on), and a clear is forced after the ninth.
    {"AlternatingTwoColors",
     1,
     Runs({{0, 1},
           {1, 1},
           {0, 1},
           {1, 1},
           {0, 1},
           {1, 1},
           {0, 1},
           {1, 1},
           {0, 1},
           {1, 1},
           {0, 1},
           {1, 1}}),
     {{4, 3},
      {0, 3},
      {1, 3},
      {0, 3},
      {1, 4},
      {0, 4},
      {1, 4},
      {0, 4},
      {1, 4},
      {0, 4},
      {4, 4},
      {1, 3},
      {0, 3},
      {1, 3},
      {5, 4}}},
    {"SinglePixel", 8, {7}, {{256, 9}, {7, 9}, {257, 9}}},
    // Five 3s as runs of 1, 2 and the 2 left (6 = "33" twice); the decoder's
    // table then holds 8 entries, so the end code takes 4 bits.
    {"LadderEndsShort", 2, Runs({{3, 5}}), {{4, 3}, {3, 3}, {6, 3}, {6, 3}, {5, 4}}},
};

class RleCodesTest : public testing::TestWithParam<CodesCase> {};

TEST_P(RleCodesTest, WritesTheseCodesAtTheseWidths) {
  const CodesCase& c = GetParam();
  const ByteBuffer out = EncodeRle(c.Bits, c.Pixels, 1 << c.Bits);
  const auto data = SplitImageData(out.data(), out.size());
  ASSERT_TRUE(data.WellFormed && data.Terminated) << Hex(out);
  ASSERT_EQ(data.End, out.size());
  const auto have = ReadCodes(data.MinimumCodeSize, data.Codes);
  EXPECT_EQ(ToString(have), ToString(c.Want)) << "as code/width";
}

INSTANTIATE_TEST_SUITE_P(Examples, RleCodesTest, testing::ValuesIn(kCodesCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RleEncoderTest, TenZerosPackIntoTheseBytes) {
  EXPECT_EQ(Hex(EncodeRle(8, Runs({{0, 10}}), 256)), "08 07 00 01 08 1C 48 30 20 00");
}

TEST(RleEncoderTest, LongestLadderEndsWithAForcedClear) {
  // A ladder after a clear sends runs of 1, 2, ..., 3837 pixels (3837 =
  // 4095 - 258, the most codes that may follow a clear at 8 bits), and a
  // clear follows. That clear restores the usual limit of 254 codes, so the
  // 7,560,000 - 3837 * 3838 / 2 = 196,797 pixels left go as ladders of 254
  // codes (32,385 pixels) each ended by a clear: six of them, then 2,487
  // pixels in 71 codes (71 * 72 / 2 = 2,556).
  const std::vector<uint8_t> pixels(2800 * 2700, 0);
  const ByteBuffer out = EncodeRle(8, pixels, 256, 2800);
  const auto data = SplitImageData(out.data(), out.size());
  ASSERT_TRUE(data.WellFormed && data.Terminated);
  const auto codes = ReadCodes(8, data.Codes);
  ASSERT_EQ(codes.size(), 1u + 3837 + 1 + 6 * (254 + 1) + 71 + 1);
  EXPECT_EQ(codes[0].Value, 256);
  EXPECT_EQ(codes[1].Value, 0);
  EXPECT_EQ(codes[3837], (Code{258 + 3835, 12})) << "the longest run, 3837 pixels";
  EXPECT_EQ(codes[3838], (Code{256, 12})) << "the forced clear";
  EXPECT_EQ(codes[3839], (Code{0, 9}));
  EXPECT_EQ(codes[3839 + 253], (Code{258 + 252, 9})) << "a run of 254 pixels";
  EXPECT_EQ(codes[3839 + 254], (Code{256, 9})) << "a clear before the code size grows";
  EXPECT_EQ(codes.back(), (Code{257, 9}));
}

TEST(RleEncoderTest, RunTooLongForTheTableStartsANewLadder) {
  // After 0 0 0 (codes 0, 258: the table holds runs up to 2) and a 1, a run
  // of 8000 zeros would take 4000 codes of 258, more than may follow one
  // clear; a new ladder takes 126 (1 + 2 + ... + 125 = 7875, and the 125
  // left as one code), so a clear comes first.
  const ByteBuffer out = EncodeRle(8, Runs({{0, 3}, {1, 1}, {0, 8000}}), 256);
  const auto data = SplitImageData(out.data(), out.size());
  ASSERT_TRUE(data.WellFormed && data.Terminated);
  std::vector<int> want = {256, 0, 258, 1, 256, 0};
  for (int k = 2; k <= 125; ++k) want.push_back(258 + k - 2);
  want.push_back(258 + 125 - 2);
  want.push_back(257);
  EXPECT_EQ(gif_test::ToString(gif_test::Values(ReadCodes(8, data.Codes))),
            gif_test::ToString(want));
}

TEST(RleEncoderTest, BadPixelStopsWithColorNotInColorTable) {
  struct Case {
    const char* Name;
    int Bits, Colors;
    std::vector<uint8_t> Pixels;
  };
  const Case cases[] = {
      {"First", 8, 100, {100, 1, 2}},
      {"InRun", 2, 3, Runs({{1, 40}, {3, 1}, {1, 40}})},
      {"Last", 8, 255, Runs({{0, 600}, {255, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ByteBuffer out;
    try {
      TRLEEncoder().EncodeImage(out, c.Bits, static_cast<int>(c.Pixels.size()), 1, c.Pixels.data(),
                                c.Colors);
      ADD_FAILURE() << "no error";
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), "Color not in color table");
    }
    const auto data = SplitImageData(out.data(), out.size());
    EXPECT_TRUE(data.WellFormed) << Hex(out);
    EXPECT_FALSE(data.Terminated) << Hex(out);
    EXPECT_EQ(data.End, out.size());
  }
}

// Runs 1, 2, 3, ... pixels; after `limit` codes a clear starts the ladder again.
int64_t LadderCodes(int64_t n, int64_t limit) {
  int64_t codes = 0;
  int64_t k = 0;
  while (n > 0) {
    k = k == limit ? 1 : k + 1;
    n -= k;
    ++codes;
  }
  return codes;
}

TEST(TriangleCostTest, CountsTheCodesOfALadder) {
  EXPECT_EQ(TriangleCost(5, 3837), 3);
  EXPECT_EQ(TriangleCost(3, 3837), 2);
  EXPECT_EQ(TriangleCost(10, 3837), 4);
  EXPECT_EQ(TriangleCost(0, 3837), 0);
  for (int64_t limit : {1, 2, 3, 9, 250, 3837}) {
    for (int64_t n = 0; n <= 30000; n += (n < 3000 ? 1 : 97)) {
      ASSERT_EQ(TriangleCost(n, limit), LadderCodes(n, limit)) << "n " << n << " limit " << limit;
    }
  }
  EXPECT_EQ(TriangleCost(7560000, 3837), 3837 + 627);
}

TEST(IntSqrtTest, IsTheFloorOfTheSquareRoot) {
  for (int64_t x = 0; x <= 300000; ++x) {
    const auto want = static_cast<int64_t>(std::sqrt(static_cast<double>(x)));
    ASSERT_EQ(IntSqrt(x), want) << "x " << x;
  }
  for (int64_t r : {1000LL, 65535LL, 1000003LL, 2000000000LL}) {
    for (int64_t x : {r * r - 1, r * r, r * r + 1}) {
      const int64_t have = IntSqrt(x);
      EXPECT_TRUE(have * have <= x && (have + 1) * (have + 1) > x) << "x " << x << " have " << have;
    }
  }
}

}  // namespace
}  // namespace glim
