#include "gif/ditherers.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gif/gif_exception.h"

namespace glim {
namespace {

// A lookup that records what it is asked and answers with an error chosen
// per call: the matched colour is the query minus that call's error, so the
// ditherer sees exactly that error (0 unless scripted). Index = call number.
class ScriptedLookup : public TColorLookup {
 public:
  struct Error {
    int Red = 0, Green = 0, Blue = 0;
  };
  ScriptedLookup() : TColorLookup(256) {}
  std::map<int, Error> script;  // call number -> error
  std::vector<std::array<int, 3>> queries;

  ColorMatch MatchColor(uint8_t red, uint8_t green, uint8_t blue) override {
    const int call = static_cast<int>(queries.size());
    queries.push_back({red, green, blue});
    Error e;
    if (auto it = script.find(call); it != script.end()) e = it->second;
    return ColorMatch{static_cast<uint8_t>(call), RgbColor{static_cast<uint8_t>(red - e.Red),
                                                           static_cast<uint8_t>(green - e.Green),
                                                           static_cast<uint8_t>(blue - e.Blue)}};
  }
};

const char* Name(DitherMethod m) {
  switch (m) {
    case DitherMethod::Nearest:
      return "Nearest";
    case DitherMethod::FloydSteinberg:
      return "FloydSteinberg";
    case DitherMethod::Stucki:
      return "Stucki";
    case DitherMethod::Sierra:
      return "Sierra";
    case DitherMethod::JarvisJudiceNinke:
      return "JarvisJudiceNinke";
    case DitherMethod::StevensonArce:
      return "StevensonArce";
    case DitherMethod::Burkes:
      return "Burkes";
  }
  return "?";
}

// Serpentine position of call number k in an image `width` wide.
std::pair<int, int> ColumnRowOfCall(int k, int width) {
  const int y = k / width;
  const int i = k % width;
  return {y % 2 == 0 ? i : width - 1 - i, y};
}

enum class Path { Rows, Pixels };

// Runs the ditherer over a width x height image of one grey, by whole rows
// (the driver's path) or pixel by pixel through the virtual operations.
std::vector<uint8_t> Dither(DitherMethod method, TColorLookup& lookup, int width, int height,
                            const std::vector<uint8_t>& bgr, Path path) {
  auto engine = CreateDitherer(method, lookup, width);
  std::vector<uint8_t> indices(static_cast<size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bgr.data() + static_cast<size_t>(y * width * 3);
    uint8_t* dst = indices.data() + static_cast<size_t>(y * width);
    if (path == Path::Rows) {
      engine->QuantizeRow(src, dst);
    } else {
      while (engine->CurrentColumn() >= 0 && engine->CurrentColumn() < width) {
        const int x = engine->CurrentColumn();
        dst[x] = engine->QuantizePixel(src[3 * x + 2], src[3 * x + 1], src[3 * x]).Index;
      }
      engine->EndRow();
    }
  }
  return indices;
}

std::vector<uint8_t> Grey(int width, int height, uint8_t v) {
  return std::vector<uint8_t>(static_cast<size_t>(width * height * 3), v);
}

// ---------------------------------------------------------------------------
// Kernels: one pixel leaves an error of +divisor in red and -divisor in blue,
// every other pixel none. A pixel that the kernel reaches with weight w then
// gets, in red, (w*div + div/2) / div = w, and in blue (-w*div + div/2) / div
// = -w + 1/2, truncated toward zero: -(w - 1). Green carries no error, so a
// mix-up of channels shows. The weights are those of the published kernels.

struct Tap {
  int dy, dx, weight;  // dx counted in scan direction
};

struct Kernel {
  DitherMethod method;
  int divisor;
  std::vector<Tap> taps;
};

// One kernel row per line.
// clang-format off
const Kernel kKernels[] = {
    {DitherMethod::FloydSteinberg, 16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}},
    {DitherMethod::Stucki, 42,
     {{0, 1, 8}, {0, 2, 4},
      {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
      {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}},
    {DitherMethod::Sierra, 32,
     {{0, 1, 5}, {0, 2, 3},
      {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
      {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}},
    {DitherMethod::JarvisJudiceNinke, 48,
     {{0, 1, 7}, {0, 2, 5},
      {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
      {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}},
    {DitherMethod::StevensonArce, 200,
     {{0, 2, 32},
      {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
      {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
      {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}},
    {DitherMethod::Burkes, 32,
     {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}},
};
// clang-format on

struct ImpulseCase {
  const char* name;
  int width, height;
  int x0, y0;  // where the error arises
};
void PrintTo(const Kernel& k, std::ostream* os) { *os << Name(k.method); }
void PrintTo(const ImpulseCase& c, std::ostream* os) { *os << c.name; }

const ImpulseCase kImpulses[] = {
    {"MiddleOfLeftToRightRow", 9, 6, 4, 0},  {"MiddleOfRightToLeftRow", 9, 6, 4, 1},
    {"FirstColumnBehindIsLost", 9, 6, 0, 0}, {"LastColumnAheadIsLost", 9, 6, 8, 0},
    {"RightToLeftAtLeftEdge", 9, 6, 1, 3},   {"OnePixelWideOnlyBelow", 1, 6, 0, 0},
    {"LastRowGoesNowhere", 9, 3, 4, 2},
};

void CheckImpulse(const Kernel& k, const ImpulseCase& c, Path path) {
  // The source pixel is (255, 100, 0) and matches (255 - div, 100, div);
  // everything else is grey 100 and matches exactly what it asks for.
  std::vector<uint8_t> bgr = Grey(c.width, c.height, 100);
  uint8_t* p = bgr.data() + 3 * static_cast<size_t>(c.y0 * c.width + c.x0);
  p[0] = 0;
  p[2] = 255;
  ScriptedLookup lookup;
  const int call = c.y0 * c.width + (c.y0 % 2 == 0 ? c.x0 : c.width - 1 - c.x0);
  lookup.script[call] = {k.divisor, 0, -k.divisor};
  Dither(k.method, lookup, c.width, c.height, bgr, path);
  ASSERT_EQ(lookup.queries.size(), static_cast<size_t>(c.width * c.height));

  std::map<std::pair<int, int>, int> want_weight;  // (x, y) -> weight
  const int dir = c.y0 % 2 == 0 ? 1 : -1;
  for (const Tap& t : k.taps) {
    const int x = c.x0 + dir * t.dx, y = c.y0 + t.dy;
    if (x >= 0 && x < c.width && y < c.height) want_weight[{x, y}] = t.weight;
  }
  for (int i = 0; i < static_cast<int>(lookup.queries.size()); ++i) {
    const auto [x, y] = ColumnRowOfCall(i, c.width);
    std::array<int, 3> want = {100, 100, 100};
    if (x == c.x0 && y == c.y0) {
      want = {255, 100, 0};
    } else if (const auto it = want_weight.find({x, y}); it != want_weight.end()) {
      want = {100 + it->second, 100, 100 - (it->second - 1)};
    }
    const auto& q = lookup.queries[static_cast<size_t>(i)];
    EXPECT_EQ(q, want) << Name(k.method) << " " << c.name << " at (" << x << "," << y << ") have ("
                       << q[0] << "," << q[1] << "," << q[2] << ") want (" << want[0] << ","
                       << want[1] << "," << want[2] << ")";
  }
}

class KernelTest : public testing::TestWithParam<std::tuple<Kernel, ImpulseCase>> {};

TEST_P(KernelTest, SpreadsOneErrorByTheKernel) {
  const auto& [kernel, impulse] = GetParam();
  for (Path path : {Path::Rows, Path::Pixels}) {
    SCOPED_TRACE(path == Path::Rows ? "by rows" : "by pixels");
    CheckImpulse(kernel, impulse, path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, KernelTest, testing::Combine(testing::ValuesIn(kKernels), testing::ValuesIn(kImpulses)),
    [](const auto& info) {
      return std::string(Name(std::get<0>(info.param).method)) + "_" + std::get<1>(info.param).name;
    });

// ---------------------------------------------------------------------------
// Floyd-Steinberg arithmetic, worked by hand. 2x2 image of grey 100. Pixel
// (0,0) leaves e0, pixel (1,0) leaves e1 (it receives 7 e0 first); row 1
// starts at column 1 (right to left) with acc = e0 (below-ahead of pixel 0)
// + 5 e1 (below pixel 1), no carry.
TEST(FloydSteinberg, TruncatesTowardZeroAfterBias) {
  struct Case {
    const char* name;
    int e0, e1;
    int want_d10;  // correction at (1,0): (7 e0 + 8) / 16
    int want_d11;  // correction at (1,1): (e0 + 5 e1 + 8) / 16
  } cases[] = {
      {"Minus9RoundsToZero", 1, -2, 0, 0},   // acc -9: -1/16 -> 0 (floor would be -1)
      {"Minus24GivesMinus1", 1, -5, 0, -1},  // acc -24: -16/16 -> -1
      {"Minus25GivesMinus1", 0, -5, 0, -1},  // acc -25: -17/16 -> -1
      {"Minus40GivesMinus2", 0, -8, 0, -2},  // acc -40: -32/16 -> -2
      {"Plus7RoundsToZero", 2, 1, 1, 0},     // acc 7: 15/16 -> 0; (14+8)/16 = 1
      {"Plus8RoundsUp", 3, 1, 1, 1},         // acc 8: 16/16 -> 1; (21+8)/16 = 1
      {"CarryOnly", 5, 0, 2, 0},             // (35+8)/16 = 2; acc 5: 13/16 -> 0
  };
  for (const auto& c : cases) {
    ScriptedLookup lookup;
    lookup.script[0] = {c.e0, c.e0, c.e0};
    lookup.script[1] = {c.e1, c.e1, c.e1};
    Dither(DitherMethod::FloydSteinberg, lookup, 2, 2, Grey(2, 2, 100), Path::Rows);
    ASSERT_EQ(lookup.queries.size(), 4u);
    EXPECT_EQ(lookup.queries[1][0] - 100, c.want_d10) << c.name << " at (1,0)";
    EXPECT_EQ(lookup.queries[2][0] - 100, c.want_d11) << c.name << " at (1,1)";
  }
}

// The bias is exactly half the divisor: an error that brings one tap to
// exactly divisor / 2 moves that pixel by 1; one less and it stays.
TEST(Ditherers, BiasIsHalfTheDivisor) {
  struct Case {
    DitherMethod method;
    int error;   // at (4, 0), red only
    int dy, dx;  // a tap whose weight times `error` is divisor / 2
  } cases[] = {
      {DitherMethod::FloydSteinberg, 8, 1, 1},     // 1 x 8 = 16 / 2
      {DitherMethod::Stucki, 21, 2, 2},            // 1 x 21 = 42 / 2
      {DitherMethod::Sierra, 4, 1, -1},            // 4 x 4 = 32 / 2
      {DitherMethod::JarvisJudiceNinke, 8, 1, 2},  // 3 x 8 = 48 / 2
      {DitherMethod::StevensonArce, 20, 3, -3},    // 5 x 20 = 200 / 2
      {DitherMethod::Burkes, 2, 0, 1},             // 8 x 2 = 32 / 2
  };
  for (const auto& c : cases) {
    for (int less = 0; less <= 1; ++less) {
      ScriptedLookup lookup;
      lookup.script[4] = {c.error - less, 0, 0};
      Dither(c.method, lookup, 9, 6, Grey(9, 6, 100), Path::Rows);
      const int x = 4 + c.dx, y = c.dy;  // row 0 runs left to right
      const int call = y * 9 + (y % 2 == 0 ? x : 8 - x);
      EXPECT_EQ(lookup.queries[static_cast<size_t>(call)][0], 100 + (1 - less))
          << Name(c.method) << " error " << c.error - less << " at (" << x << "," << y << ")";
    }
  }
}

// A pixel pushed past 255 (or below 0) is clamped before the lookup, and its
// error is taken from the clamped value.
TEST(Ditherers, ClampBeforeLookupAndErrorFromClampedValue) {
  struct Case {
    const char* name;
    DitherMethod method;
    std::vector<uint8_t> row;  // three greys, one row
    int e0, e1;                // scripted errors of pixels 0 and 1
    std::vector<int> want;     // the three queries
  } cases[] = {
      // FS: (7*45 + 8)/16 = 20: 250 + 20 -> 255; e1 = 3 from 255 -> (21+8)/16 = 1.
      // (Unclamped, e1 would be 18 and pixel 2 would get (126+8)/16 = 8.)
      {"FloydSteinbergHigh", DitherMethod::FloydSteinberg, {100, 250, 100}, 45, 3, {100, 255, 101}},
      // FS: (-315 + 8)/16 = -19: 5 - 19 -> 0; e1 = -3 -> (-21 + 8)/16 = 0.
      {"FloydSteinbergLow", DitherMethod::FloydSteinberg, {100, 5, 100}, -45, -3, {100, 0, 100}},
      // Stucki: (8*105 + 21)/42 = 20: 250 + 20 -> 255; pixel 2 gets
      // (4*105 + 8*3 + 21)/42 = 465/42 -> 11. (Unclamped: e1 = 18 -> 13.)
      {"StuckiHigh", DitherMethod::Stucki, {200, 250, 100}, 105, 3, {200, 255, 111}},
  };
  for (const auto& c : cases) {
    ScriptedLookup lookup;
    lookup.script[0] = {c.e0, c.e0, c.e0};
    lookup.script[1] = {c.e1, c.e1, c.e1};
    std::vector<uint8_t> bgr;
    for (uint8_t v : c.row) bgr.insert(bgr.end(), {v, v, v});
    Dither(c.method, lookup, 3, 1, bgr, Path::Rows);
    ASSERT_EQ(lookup.queries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(lookup.queries[static_cast<size_t>(i)][0], c.want[static_cast<size_t>(i)])
          << c.name << " pixel " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Order and paths, for every ditherer.

const DitherMethod kAll[] = {
    DitherMethod::Nearest, DitherMethod::FloydSteinberg,    DitherMethod::Stucki,
    DitherMethod::Sierra,  DitherMethod::JarvisJudiceNinke, DitherMethod::StevensonArce,
    DitherMethod::Burkes,
};

TEST(Ditherers, SerpentineOrderForEveryMethod) {
  const int width = 4, height = 3;
  // Distinct colours, so that no lookup is skipped for a repeated colour.
  std::vector<uint8_t> bgr;
  for (int i = 0; i < width * height; ++i) bgr.insert(bgr.end(), {uint8_t(i), 50, 50});
  for (DitherMethod m : kAll) {
    ScriptedLookup lookup;
    auto engine = CreateDitherer(m, lookup, width);
    std::vector<int> columns, steps;
    for (int y = 0; y < height; ++y) {
      while (engine->CurrentColumn() >= 0 && engine->CurrentColumn() < width) {
        columns.push_back(engine->CurrentColumn());
        engine->QuantizePixel(100, 100, 100);
      }
      steps.push_back(engine->ScanStep());
      engine->EndRow();
    }
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3})) << Name(m);
    EXPECT_EQ(steps, (std::vector<int>{1, -1, 1})) << Name(m);

    // By rows: the call number lands at the column it was asked for.
    ScriptedLookup rows_lookup;
    const auto indices = Dither(m, rows_lookup, width, height, bgr, Path::Rows);
    EXPECT_EQ(indices, (std::vector<uint8_t>{0, 1, 2, 3, 7, 6, 5, 4, 8, 9, 10, 11})) << Name(m);
  }
}

// The row loops (which call their own kernel directly and, for Nearest, skip
// the lookup for a repeated colour) give what the virtual per-pixel path gives.
TEST(Ditherers, RowPathMatchesPixelPath) {
  std::mt19937 rng(77);
  for (int round = 0; round < 12; ++round) {
    const int width = 1 + static_cast<int>(rng() % 37);
    const int height = 1 + static_cast<int>(rng() % 23);
    std::vector<RgbColor> palette(2 + rng() % 40);
    for (auto& e : palette) e = RgbColor{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    std::vector<uint8_t> bgr;
    for (int i = 0; i < width * height; ++i) {
      if (i > 0 && rng() % 3 == 0) {
        bgr.insert(bgr.end(), bgr.end() - 3, bgr.end());  // a run
      } else {
        bgr.insert(bgr.end(), {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
      }
    }
    for (DitherMethod m : kAll) {
      TFastColorLookup by_rows(palette), by_pixels(palette);
      EXPECT_EQ(Dither(m, by_rows, width, height, bgr, Path::Rows),
                Dither(m, by_pixels, width, height, bgr, Path::Pixels))
          << Name(m) << " round " << round << " " << width << "x" << height;
    }
  }
}

TEST(Ditherers, RejectBadArguments) {
  TMonochromeLookup lookup;
  EXPECT_THROW(CreateDitherer(DitherMethod::Nearest, lookup, 0), GIFException);
  EXPECT_THROW(CreateDitherer(DitherMethod::Burkes, lookup, -3), GIFException);
  EXPECT_THROW(CreateDitherer(static_cast<DitherMethod>(7), lookup, 4), GIFException);
}

}  // namespace
}  // namespace glim
