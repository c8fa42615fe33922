#include "gif/color_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace glim {
namespace {

struct Query {
  uint8_t Red, Green, Blue;
};

std::string Str(const Query& q) {
  return "(" + std::to_string(q.Red) + "," + std::to_string(q.Green) + "," +
         std::to_string(q.Blue) + ")";
}

// ---------------------------------------------------------------------------
// TFastColorLookup: the first query into a cell decides it.

struct FastCase {
  const char* name;
  std::vector<RgbColor> palette;
  std::vector<Query> queries;  // asked in this order
  std::vector<int> want;       // index per query
};

void PrintTo(const FastCase& c, std::ostream* os) { *os << c.name; }

class FastLookupTest : public testing::TestWithParam<FastCase> {};

TEST_P(FastLookupTest, AnswersInQueryOrder) {
  const FastCase& c = GetParam();
  TFastColorLookup lookup(c.palette);
  for (size_t i = 0; i < c.queries.size(); ++i) {
    const ColorMatch m = lookup.MatchColor(c.queries[i].Red, c.queries[i].Green, c.queries[i].Blue);
    EXPECT_EQ(m.Index, c.want[i]) << "query " << i << " " << Str(c.queries[i]);
    EXPECT_EQ(m.Color, c.palette[m.Index]) << "matched colour is not the entry's";
  }
}

const FastCase kFastCases[] = {
    // (7,7,7) shares cell 0 with black, which was seeded first.
    {"SeededCellWinsOverExactEntry", {{0, 0, 0}, {7, 7, 7}}, {{7, 7, 7}}, {0}},
    // (9,9,9): 27 to black, 21 to (16,16,16); (8,8,8) is in the same cell.
    {"NearerFirstQueryHoldsCell", {{0, 0, 0}, {16, 16, 16}}, {{9, 9, 9}, {8, 8, 8}}, {1, 1}},
    // (8,8,8) ties at 24: index 0 wins and keeps the cell for (9,9,9).
    {"TieGoesToLowestIndexAndSticks", {{0, 0, 0}, {16, 16, 16}}, {{8, 8, 8}, {9, 9, 9}}, {0, 0}},
    // Two equal entries: the lower index holds their shared cell.
    {"DuplicateEntriesLowestIndex", {{9, 9, 9}, {50, 50, 50}, {50, 50, 50}}, {{50, 50, 50}}, {1}},
    // Cell is blue-highest: (8,0,0) and (0,0,8) are different cells.
    {"ChannelsHaveSeparateCells",
     {{0, 0, 0}, {200, 0, 0}, {0, 0, 200}},
     {{15, 0, 0}, {0, 0, 15}, {8, 0, 0}, {0, 0, 8}},
     {0, 0, 0, 0}},
    // Unseeded cell: nearest by the sum of channel distances, (100,0,0) at
    // 116 against 136, although (60,60,0) is nearer by squared distance.
    {"SumOfChannelDistances", {{60, 60, 0}, {100, 0, 0}}, {{0, 0, 16}}, {1}},
    // Ties where red alone makes up the whole distance, the lower index on the
    // far side of the query's red: it still wins.
    {"TieByRedAloneAbove", {{160, 0, 0}, {100, 60, 0}}, {{100, 0, 0}}, {0}},
    {"TieByRedAloneBelow", {{40, 0, 0}, {100, 60, 0}}, {{100, 0, 0}}, {0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FastLookupTest, testing::ValuesIn(kFastCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FastLookup, ColorCountIsPaletteSizeUpTo256) {
  EXPECT_EQ(TFastColorLookup(std::vector<RgbColor>(20)).ColorCount(), 20);
  EXPECT_EQ(TFastColorLookup(std::vector<RgbColor>(300)).ColorCount(), 256);
  EXPECT_EQ(TFastColorLookup(std::vector<RgbColor>{}).ColorCount(), 0);
}

TEST(FastLookup, CellOfPutsBlueHighest) {
  EXPECT_EQ(TFastColorLookup::CellOf(255, 0, 0), 31);
  EXPECT_EQ(TFastColorLookup::CellOf(0, 255, 0), 31 * 32);
  EXPECT_EQ(TFastColorLookup::CellOf(0, 0, 255), 31 * 1024);
  EXPECT_EQ(TFastColorLookup::CellOf(7, 15, 23), 2 * 1024 + 1 * 32 + 0);
}

int BruteNearest(const std::vector<RgbColor>& palette, int r, int g, int b) {
  int best = 0, best_d = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int d = std::abs(r - palette[i].Red) + std::abs(g - palette[i].Green) +
                  std::abs(b - palette[i].Blue);
    if (d < best_d) best_d = d, best = static_cast<int>(i);
  }
  return best;
}

// For random palettes and queries: a cell's first query gets the nearest
// entry (lowest index on ties) unless an entry was seeded there, and every
// later query into that cell gets the same index.
TEST(FastLookup, FirstQueryPerCellIsNearestAndSticks) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; ++round) {
    // Odd rounds draw channels from a few levels: many entries share a red and
    // many queries tie between entries.
    const unsigned levels = round % 2 ? 5 : 256;
    const auto channel = [&] { return uint8_t(rng() % levels * (levels == 256 ? 1 : 60)); };
    std::vector<RgbColor> palette(1 + rng() % (round < 20 ? 64 : 256));
    for (auto& e : palette) e = RgbColor{channel(), channel(), channel()};
    std::vector<int> seeded(TFastColorLookup::kCells, -1);
    for (size_t i = 0; i < palette.size(); ++i) {
      int& s = seeded[TFastColorLookup::CellOf(palette[i].Red, palette[i].Green, palette[i].Blue)];
      if (s < 0) s = static_cast<int>(i);
    }
    std::vector<int> answered(TFastColorLookup::kCells, -1);
    TFastColorLookup lookup(palette);
    for (int q = 0; q < 3000; ++q) {
      // Few distinct cells, so that cells are asked again, or any colour.
      const unsigned range = q % 2 ? 48 : 256;
      const uint8_t r = uint8_t(rng() % range), g = uint8_t(rng() % range),
                    b = uint8_t(rng() % range);
      const int cell = TFastColorLookup::CellOf(r, g, b);
      int want = answered[cell] >= 0 ? answered[cell]
                 : seeded[cell] >= 0 ? seeded[cell]
                                     : BruteNearest(palette, r, g, b);
      answered[cell] = want;
      const ColorMatch m = lookup.MatchColor(r, g, b);
      ASSERT_EQ(m.Index, want) << "round " << round << " query " << Str({r, g, b});
      ASSERT_EQ(m.Color, palette[want]);
    }
  }
}

// ---------------------------------------------------------------------------
// The fixed lookups.

struct FixedCase {
  const char* name;
  Query query;
  int want_index;
  RgbColor want_color;
};

void CheckFixed(TColorLookup& lookup, const FixedCase& c) {
  const ColorMatch m = lookup.MatchColor(c.query.Red, c.query.Green, c.query.Blue);
  EXPECT_EQ(m.Index, c.want_index) << c.name << " " << Str(c.query);
  EXPECT_EQ(m.Color, c.want_color) << c.name << " " << Str(c.query) << " have (" << int(m.Color.Red)
                                   << "," << int(m.Color.Green) << "," << int(m.Color.Blue) << ")";
}

TEST(NetscapeLookup, LevelBoundaries) {
  const FixedCase cases[] = {
      {"47IsLevel0", {47, 0, 0}, 0, {0, 0, 0}},
      {"48IsLevel1", {48, 0, 0}, 36, {51, 0, 0}},
      {"98IsLevel1", {0, 98, 0}, 6, {0, 51, 0}},
      {"99IsLevel2", {0, 99, 0}, 12, {0, 102, 0}},
      {"200IsLevel3", {0, 0, 200}, 3, {0, 0, 153}},
      {"201IsLevel4", {0, 0, 201}, 4, {0, 0, 204}},
      {"251IsLevel4", {0, 0, 251}, 4, {0, 0, 204}},
      {"252IsLevel5", {0, 0, 252}, 5, {0, 0, 255}},
      {"White", {255, 255, 255}, 215, {255, 255, 255}},
      {"RedSlowestBlueFastest", {51, 102, 153}, 36 + 12 + 3, {51, 102, 153}},
  };
  TNetscapeColorLookup lookup;
  EXPECT_EQ(lookup.ColorCount(), 216);
  for (const auto& c : cases) CheckFixed(lookup, c);
}

TEST(GrayScaleLookup, Weights) {
  const FixedCase cases[] = {
      {"Red", {255, 0, 0}, 76, {76, 76, 76}},
      {"Green", {0, 255, 0}, 149, {149, 149, 149}},
      {"Blue", {0, 0, 255}, 28, {28, 28, 28}},
      {"White", {255, 255, 255}, 255, {255, 255, 255}},
      {"Black", {0, 0, 0}, 0, {0, 0, 0}},
      // 77*10 + 150*20 + 29*30 = 4640; 4640 >> 8 = 18 (remainder dropped)
      {"Truncates", {10, 20, 30}, 18, {18, 18, 18}},
  };
  TGrayScaleLookup lookup;
  EXPECT_EQ(lookup.ColorCount(), 256);
  for (const auto& c : cases) CheckFixed(lookup, c);
}

TEST(MonochromeLookup, Threshold) {
  const FixedCase cases[] = {
      {"Grey127IsBlack", {127, 127, 127}, 0, {0, 0, 0}},
      {"Grey128IsWhite", {128, 128, 128}, 1, {255, 255, 255}},
      // 77*255 + 150*85 = 32385 <= 32512: black; + 29*5 = 32530: white.
      {"RedAndGreenBelow", {255, 85, 0}, 0, {0, 0, 0}},
      {"JustAbove", {255, 85, 5}, 1, {255, 255, 255}},
      {"White", {255, 255, 255}, 1, {255, 255, 255}},
  };
  TMonochromeLookup lookup;
  EXPECT_EQ(lookup.ColorCount(), 2);
  for (const auto& c : cases) CheckFixed(lookup, c);
}

}  // namespace
}  // namespace glim
