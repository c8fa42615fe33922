/*
 * Checks how PngRowFilter picks and applies a filter for each row, and how PngRunScore rates the
 * candidates. A caller fills RawRow and then calls FilterRow, which returns the chosen type
 * followed by the filtered bytes; rows go in from top to bottom, since the filters predict from
 * the row above. The highest score wins, and on a tie the lower type number. Some tests name the
 * expected type for rows built by hand, others compare each choice and byte with RefChoose and
 * RefFilter.
 */
#include "output/png_row_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/output/png_test_support.h"

namespace glim {
namespace {

using namespace testing_writers;

struct ScoreCase {
  const char* name;
  ByteBuffer bytes;
  size_t score;
};

class PngRunScoreTest : public ::testing::TestWithParam<ScoreCase> {};

// A run of k equal bytes scores k - 4 once k reaches 5, because its windows overlap. TwoRuns has
// runs of 5 and 6, so 1 + 2 = 3. RefScore is held to the same table, as later tests rely on the
// reference.
TEST_P(PngRunScoreTest, CountsWindowsOfFiveEqualBytes) {
  const ScoreCase& c = GetParam();
  EXPECT_EQ(PngRunScore(c.bytes.data(), c.bytes.size()), c.score);
  EXPECT_EQ(RefScore(c.bytes), c.score) << "the reference agrees with the table";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngRunScoreTest,
    ::testing::Values(ScoreCase{"Empty", {}, 0}, ScoreCase{"FourEqual", {7, 7, 7, 7}, 0},
                      ScoreCase{"FiveEqual", {7, 7, 7, 7, 7}, 1},
                      ScoreCase{"SixEqualOverlap", {7, 7, 7, 7, 7, 7}, 2},
                      ScoreCase{"BrokenRun", {7, 7, 7, 7, 8, 7, 7, 7, 7}, 0},
                      ScoreCase{"TwoRuns", {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}, 3},
                      ScoreCase{"Pattern", {255, 0, 0, 255, 0, 0, 255, 0, 0}, 0},
                      ScoreCase{"ZerosAfterAPixel", {255, 0, 0, 0, 0, 0, 0, 0, 0}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds rows through PngRowFilter and checks every choice and every output
// against the reference implementation of png_test_support.h.
void ExpectMatchesReference(const std::vector<ByteBuffer>& rows, size_t bpp, unsigned set) {
  const size_t n = rows.front().size();
  PngRowFilter filter(n, bpp, static_cast<PngRowFilterSet>(set));
  // The row above the first one counts as all zeros.
  ByteBuffer previous(n, 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    // An empty vector may return a null pointer, which memcpy must not get even for zero bytes.
    if (n > 0) std::memcpy(filter.RawRow(), rows[y].data(), n);
    const uint8_t* out = filter.FilterRow();
    const int want = RefChoose(rows[y], previous, bpp, set);
    ASSERT_EQ(out[0], want) << "row " << y << ": have type " << int{out[0]} << ", want " << want;
    EXPECT_EQ(filter.LastType(), want);
    EXPECT_EQ(ByteBuffer(out + 1, out + 1 + n), RefFilter(want, rows[y], previous, bpp))
        << "row " << y;
    // The filters predict from the unfiltered bytes of the row above, so the raw row is kept and
    // not the output.
    previous = rows[y];
  }
}

std::vector<ByteBuffer> RowsOf(const CaptureBitmap& image) {
  std::vector<ByteBuffer> rows;
  const RgbPixels rgb = RgbOf(image);
  const size_t n = static_cast<size_t>(image.Width()) * 3;
  for (int y = 0; y < image.Height(); ++y) {
    rows.emplace_back(rgb.begin() + n * y, rgb.begin() + n * (y + 1));
  }
  return rows;
}

// Noise with runs and flat areas, so that every filter wins somewhere.
CaptureBitmap MakeMixed() {
  CaptureBitmap image = MakeNoise(97, 60, 21);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 97; ++x) {
      // The conditions overlap on purpose to mix patterns within a row: row 15 is flat grey for x
      // > 15 and, being a multiple of 5, a ramp up to there. Rows that match nothing stay noise.
      if (y % 7 < 3 && x > y)
        image.SetPixel(x, y, RgbColor{40, 40, 40});
      else if (y % 5 == 0)
        image.SetPixel(x, y, RgbColor{static_cast<uint8_t>(x), 7, 9});
      else if (y % 4 == 0)
        image.SetPixel(x, y,
                       RgbColor{static_cast<uint8_t>(2 * x + y), 200, static_cast<uint8_t>(x)});
    }
  return image;
}

TEST(PngRowFilter, ChoicesAndOutputsMatchTheReference) {
  const std::vector<ByteBuffer> rows = RowsOf(MakeMixed());
  for (unsigned set : {0x1Du, 0x1Fu, 0x01u, 0x03u, 0x19u, 0x05u}) {
    SCOPED_TRACE("filter set " + std::to_string(set));
    ExpectMatchesReference(rows, 3, set);
  }
}

// Rows made so that each filter type wins once (with Up in the set).
TEST(PngRowFilter, EachTypeWinsWhereItShould) {
  const size_t n = 40 * 3;
  auto row_of = [&](auto value_at) {
    ByteBuffer row(n);
    for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(value_at(i / 3, i % 3));
    return row;
  };
  // Row 6 holds 2 * v(x) - v(x - 1), so in row 7 the mean of left and up is exactly v(x) and
  // Average leaves zeros. At x = 16 the left is 28 and up is 36, whose mean is 32 = v(16).
  auto v = [](size_t x) { return static_cast<int>(x * x / 8); };  // smooth, Sub varies
  uint32_t seed = 5;
  // The seed is captured by reference, so each call continues one sequence. noise_row is drawn
  // first, and row 1 therefore gets other values.
  auto noise = [&](size_t, size_t) { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  const ByteBuffer noise_row = row_of(noise);
  // In row 9 the left half equals the row above, where Paeth picks up and leaves zeros. On the
  // right the row above is flat, so Paeth picks left and leaves ones: at x = 21, 71 - 70 = 1. Up
  // fails on that ramp and Sub on the noise.
  const std::vector<ByteBuffer> rows = {
      row_of([](size_t, size_t) { return 40; }),                  // 0: flat: None
      row_of(noise),                                              //
      row_of([](size_t, size_t c) { return c == 0 ? 255 : 0; }),  // 2: red under noise: Sub
      row_of([](size_t, size_t c) { return c == 0 ? 255 : 0; }),  // 3: Up and Paeth tie: Up
      noise_row,                                                  //
      noise_row,                                                  // 5: a repeat: Up
      row_of([&](size_t x, size_t) { return x == 0 ? 0 : 2 * v(x) - v(x - 1); }),
      row_of([&](size_t x, size_t) { return v(x); }),  // 7: the mean of left and up: Average
      row_of([&](size_t x, size_t) { return x < 20 ? noise_row[3 * x] : 100; }),
      // 9: repeats the left half, a ramp on the right: only Paeth predicts both
      row_of([&](size_t x, size_t) { return x < 20 ? noise_row[3 * x] : 50 + x; }),
  };
  PngRowFilter filter(n, 3, 0x1F);
  std::vector<int> chosen;
  for (const ByteBuffer& row : rows) {
    std::memcpy(filter.RawRow(), row.data(), n);
    chosen.push_back(filter.FilterRow()[0]);
  }
  // Over the zero row, Up leaves row 0 unchanged and ties with None at 120 - 4 = 116, so None
  // wins. The rows without a check here only prepare the next one, but the reference comparison
  // below covers them too.
  EXPECT_EQ(chosen[0], kPngFilterNone);
  EXPECT_EQ(chosen[2], kPngFilterSub);
  EXPECT_EQ(chosen[3], kPngFilterUp);
  EXPECT_EQ(chosen[5], kPngFilterUp);
  EXPECT_EQ(chosen[7], kPngFilterAverage);
  EXPECT_EQ(chosen[9], kPngFilterPaeth);
  ExpectMatchesReference(rows, 3, 0x1F);
}

TEST(PngRowFilter, OneByteOffsetMatchesTheReference) {
  std::vector<ByteBuffer> rows;
  for (int y = 0; y < 20; ++y) {
    ByteBuffer row(13);
    for (size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<uint8_t>(y % 3 == 0 ? 5 : (i * y) & 3);
    rows.push_back(row);
  }
  ExpectMatchesReference(rows, 1, 0x1D);
}

TEST(PngRowFilter, ScoresRowsLongerThanOneCountingPart) {
  const ByteBuffer flat(70000, 9);  // beyond the 65,535 positions of one 16-bit part
  // The total does not fit 16 bits, so the parts must be added in a wider type, and windows that
  // cross from one part to the next must be counted once.
  EXPECT_EQ(PngRunScore(flat.data(), flat.size()), 70000u - 4u);
  ByteBuffer broken = flat;
  broken[65539] = 1;  // the position that ends the first part
  EXPECT_EQ(PngRunScore(broken.data(), broken.size()), 70000u - 4u - 5u);  // windows k = p .. p+4
  EXPECT_EQ(PngRunScore(broken.data(), broken.size()), RefScore(broken));
}

// Random rows with random runs, every offset and filter set: the vectorized
// loops must agree with the plain reference byte for byte.
TEST(PngRowFilter, RandomRowsMatchTheReference) {
  // The fixed seed repeats the same rows on each run, so a failing trial can be reproduced.
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int trial = 0; trial < 40; ++trial) {
    const size_t n = 1 + next() % 700;
    const size_t bpp = trial % 2 == 0 ? 3 : 1;
    std::vector<ByteBuffer> rows;
    for (int y = 0; y < 6; ++y) {
      ByteBuffer row(n);
      for (size_t i = 0; i < n;) {
        const uint8_t v = static_cast<uint8_t>(next());
        // About one value in four starts a run of 1 to 12 bytes. Without runs of five or more,
        // scores would mostly be zero and None would win by ties.
        const size_t run = next() % 4 == 0 ? 1 + next() % 12 : 1;
        for (size_t j = 0; j < run && i < n; ++j) row[i++] = v;
      }
      rows.push_back(row);
    }
    // The lowest bit is forced on, and the four above it are drawn at random.
    const unsigned set = 1u | (next() & 0x1Eu);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(n) + " bytes");
    ExpectMatchesReference(rows, bpp, set);
  }
}

TEST(PngRowFilter, ShortRowsAlwaysGetNone) {
  // Fewer than five bytes hold no window, so every filter scores 0 and the tie goes to None.
  for (size_t n : {0u, 1u, 3u, 4u}) {
    PngRowFilter filter(n, 3, kDefaultPngRowFilters);
    for (int y = 0; y < 3; ++y) {
      for (size_t i = 0; i < n; ++i) filter.RawRow()[i] = 200;
      EXPECT_EQ(filter.FilterRow()[0], kPngFilterNone) << "row size " << n;
    }
  }
}

TEST(PngRowFilter, PureRedGetsSubThenPaeth) {
  const size_t n = 3 * 8;
  PngRowFilter filter(n, 3, kDefaultPngRowFilters);
  for (int y = 0; y < 4; ++y) {
    for (size_t i = 0; i < n; i += 3) {
      filter.RawRow()[i] = 255, filter.RawRow()[i + 1] = 0, filter.RawRow()[i + 2] = 0;
    }
    // In row 0 Sub leaves 255 and 23 zeros, a score of 19. Paeth gives the same there and loses
    // the tie. From row 1 on Paeth leaves 24 zeros and scores 20, against 19 for Sub.
    EXPECT_EQ(filter.FilterRow()[0], y == 0 ? kPngFilterSub : kPngFilterPaeth) << "row " << y;
  }
}

TEST(PngRowFilter, UpIsNeverChosenByDefault) {
  // Rows that repeat the one above: Up would zero them, but it is not in the set.
  PngRowFilter filter(30, 3, kDefaultPngRowFilters);
  for (int y = 0; y < 5; ++y) {
    for (size_t i = 0; i < 30; ++i) filter.RawRow()[i] = static_cast<uint8_t>(i * 37);
    EXPECT_NE(filter.FilterRow()[0], kPngFilterUp);
  }
}

TEST(PngRowFilter, NoneIsAlwaysInTheSet) {
  // Only Sub is asked for, yet None takes part. Sub turns the row into three bytes of 200 and
  // seven zeros, which score 7 - 4 = 3, while the unchanged row scores 10 - 4 = 6.
  PngRowFilter filter(10, 3, PngFilterBit(kPngFilterSub));
  for (size_t i = 0; i < 10; ++i) filter.RawRow()[i] = 200;
  EXPECT_EQ(filter.FilterRow()[0], kPngFilterNone) << "None scores 6, Sub 3";
}

}  // namespace
}  // namespace glim
