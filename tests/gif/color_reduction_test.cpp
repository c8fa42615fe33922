/*
 * Runs ReduceToIndexed over small built images and checks the indexed result: the size, the
 * palette, the palette index of each pixel and the number of entries that count. MakeImage turns a
 * list of colours into a bitmap, and the tests then compare ColorTable, Pixels and ImportantColors
 * with values worked out by hand or with rules that hold for any image. Random content comes from
 * generators with fixed seeds, so a failing case comes back on the next run. Several expectations
 * rest on two traits of the reducer: rows are scanned in alternating directions, and the fast
 * lookup gives one answer per cell of similar colours.
 */
#include "gif/color_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/fixed_palettes.h"
#include "gif/color_lookup.h"
#include "gif/gif_exception.h"

namespace glim {
namespace {

constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kGreen{0, 255, 0};
constexpr RgbColor kBlue{0, 0, 255};

// Formats a colour for failure messages. std::to_string takes the channels as integers, so a red
// of 65 prints as 65 and not as the letter A, which streaming a uint8_t would give.
std::string Str(RgbColor c) {
  return "(" + std::to_string(c.Red) + "," + std::to_string(c.Green) + "," +
         std::to_string(c.Blue) + ")";
}

// Pixels are listed row by row, with (x, y) read from index y * width + x, so the list must hold
// at least width * height colours. In an image 6 wide, (2, 1) is entry 8.
CaptureBitmap MakeImage(int width, int height, const std::vector<RgbColor>& pixels) {
  CaptureBitmap image;
  image.Reset(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetPixel(x, y, pixels[static_cast<size_t>(y * width + x)]);
  return image;
}

// A 6x5 "F", red on blue: lopsided, so a flipped row or a swapped channel shows.
CaptureBitmap MakeF() {
  const char* rows[] = {"......", ".RRRR.", ".R....", ".RRR..", ".R...."};
  std::vector<RgbColor> px;
  for (const char* row : rows)
    for (int x = 0; x < 6; ++x) px.push_back(row[x] == 'R' ? kRed : kBlue);
  return MakeImage(6, 5, px);
}

// The loops over methods cover just what this list holds, so a new method has to be added here to
// be tested by them.
const ColorReductionMethod kMethods[] = {
    ColorReductionMethod::WinSystem,    ColorReductionMethod::WinHalftone,
    ColorReductionMethod::WinGrayscale, ColorReductionMethod::Monochrome,
    ColorReductionMethod::Grayscale,    ColorReductionMethod::Netscape,
    ColorReductionMethod::Optimized,    ColorReductionMethod::WinOptimized,
};
const DitherMethod kDithers[] = {
    DitherMethod::Nearest, DitherMethod::FloydSteinberg,    DitherMethod::Stucki,
    DitherMethod::Sierra,  DitherMethod::JarvisJudiceNinke, DitherMethod::StevensonArce,
    DitherMethod::Burkes,
};

// ---------------------------------------------------------------------------
// Palette per method: N and the entries, with black beyond N.

struct PaletteCase {
  const char* name;
  ColorReductionMethod method;
  // Passed on for each method, but it shapes the palette for Optimized alone, where N is 2^bits: 3
  // gives 8 entries. WinOptimized is given 3 below and still has 256.
  int bits;
  // Serves twice: as the expected ImportantColors and as the index from which the table must be
  // black.
  int want_n;
  std::vector<std::pair<int, RgbColor>> want_entries;  // spot checks
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of a raw dump of the struct's bytes.
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class PaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteTest, ImportantColorsAndBlackTail) {
  const PaletteCase& c = GetParam();
  const IndexedImage img = ReduceToIndexed(MakeF(), c.method, DitherMethod::Nearest, c.bits);
  EXPECT_EQ(img.ImportantColors, c.want_n);
  for (const auto& [index, color] : c.want_entries) {
    EXPECT_EQ(img.ColorTable[static_cast<size_t>(index)], color)
        << "entry " << index << " have " << Str(img.ColorTable[static_cast<size_t>(index)])
        << " want " << Str(color);
  }
  // Starts at the expected N and not at the reported one, so a wrong ImportantColors can't hide a
  // stray entry. With N = 256 the loop has nothing to check.
  for (int i = c.want_n; i < 256; ++i) {
    EXPECT_EQ(img.ColorTable[static_cast<size_t>(i)], kBlack) << "entry " << i << " beyond N";
  }
}

// clang-format off
const PaletteCase kPaletteCases[] = {
    {"WinSystem", ColorReductionMethod::WinSystem, 8, 20,
     {{0, kBlack}, {1, {128, 0, 0}}, {8, {192, 220, 192}}, {9, {166, 202, 240}},
      {10, {255, 251, 240}}, {13, kRed}, {16, kBlue}, {19, kWhite}}},
    {"WinHalftone", ColorReductionMethod::WinHalftone, 8, 256,
     {{0, kBlack}, {9, {166, 202, 240}}, {11, {0, 0, 51}}, {225, kWhite}, {255, kWhite}}},
    {"WinGrayscale", ColorReductionMethod::WinGrayscale, 8, 4,
     {{0, kBlack}, {1, {128, 128, 128}}, {2, {192, 192, 192}}, {3, kWhite}}},
    {"Monochrome", ColorReductionMethod::Monochrome, 8, 2, {{0, kBlack}, {1, kWhite}}},
    {"Grayscale", ColorReductionMethod::Grayscale, 8, 256,
     {{0, kBlack}, {1, {1, 1, 1}}, {128, {128, 128, 128}}, {255, kWhite}}},
    {"Netscape", ColorReductionMethod::Netscape, 8, 216,
     {{0, kBlack}, {1, {0, 0, 51}}, {6, {0, 51, 0}}, {36, {51, 0, 0}},
      {36 * 2 + 6 * 3 + 4, {102, 153, 204}}, {215, kWhite}}},
    // The F has two colours; blue (path 001...) comes before red (100...).
    {"OptimizedBits3", ColorReductionMethod::Optimized, 3, 8, {{0, kBlue}, {1, kRed}, {2, kBlack}}},
    {"OptimizedBits8", ColorReductionMethod::Optimized, 8, 256, {{0, kBlue}, {1, kRed}}},
    {"OptimizedBits1", ColorReductionMethod::Optimized, 1, 2, {{0, kBlue}, {1, kRed}}},
    {"WinOptimized", ColorReductionMethod::WinOptimized, 3, 256,
     {{0, kBlack}, {9, {166, 202, 240}}, {10, kBlue}, {11, kRed}, {12, kBlack}, {245, kBlack},
      {246, {255, 251, 240}}, {255, kWhite}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Methods, PaletteTest, testing::ValuesIn(kPaletteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReduceToIndexed, WinOptimizedFramedByStaticColoursWhateverTheImage) {
  std::mt19937 rng(7);
  std::vector<RgbColor> noise(64 * 64);
  // The cast keeps the low 8 bits of each draw. Braces evaluate left to right, so red, green and
  // blue take their draws in a fixed order; function arguments would not promise that.
  for (auto& p : noise) p = RgbColor{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  struct Case {
    const char* name;
    CaptureBitmap image;
  } cases[] = {
      {"OneWhitePixel", MakeImage(1, 1, {kWhite})},
      {"F", MakeF()},
      {"Noise64x64", MakeImage(64, 64, noise)},
  };
  // The 20 stock colours are split in two: 0 to 9 sit at the bottom of the table and 10 to 19 at
  // the top, from 246. With i = 9 the loop compares entry 9 with stock 9 and entry 255 with stock
  // 19.
  const auto& stock = StockDefaultPalette();
  for (const auto& c : cases) {
    const IndexedImage img = ReduceToIndexed(c.image, ColorReductionMethod::WinOptimized,
                                             DitherMethod::FloydSteinberg, 8);
    EXPECT_EQ(img.ImportantColors, 256) << c.name;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(img.ColorTable[static_cast<size_t>(i)], stock[static_cast<size_t>(i)])
          << c.name << " entry " << i;
      EXPECT_EQ(img.ColorTable[static_cast<size_t>(246 + i)], stock[static_cast<size_t>(10 + i)])
          << c.name << " entry " << 246 + i;
    }
  }
}

// Pure red, green and blue with Optimized bits 5: the octree order puts blue
// first, and every dither method maps each pixel to its own colour (no error).
TEST(ReduceToIndexed, PureRgbOptimizedBits5) {
  // The second row holds blue, red, green. It is scanned from the right, yet the indices are
  // stored by column, so the expected row still reads 0, 2, 1 from the left.
  const CaptureBitmap image = MakeImage(3, 2, {kRed, kGreen, kBlue, kBlue, kRed, kGreen});
  for (DitherMethod dither : kDithers) {
    SCOPED_TRACE("dither " + std::to_string(static_cast<int>(dither)));
    const IndexedImage img = ReduceToIndexed(image, ColorReductionMethod::Optimized, dither, 5);
    // N is the full 2^5 and not the three colours in use. Entries 3 to 31 therefore count as
    // important although they are black.
    EXPECT_EQ(img.ImportantColors, 32);
    EXPECT_EQ(img.ColorTable[0], kBlue);
    EXPECT_EQ(img.ColorTable[1], kGreen);
    EXPECT_EQ(img.ColorTable[2], kRed);
    for (int i = 3; i < 256; ++i) EXPECT_EQ(img.ColorTable[static_cast<size_t>(i)], kBlack) << i;
    const std::vector<uint8_t> want = {2, 1, 0, 0, 2, 1};
    EXPECT_EQ(img.Pixels, want);
  }
}

// The fast lookup keeps the answer of the first query into a cell, which
// shows the order of the pixels. Greys 160 and 167 share a cell; with the
// four Windows greys 160 ties between 128 and 192 (index 1 wins) and 167 is
// nearer 192 (index 2).
TEST(ReduceToIndexed, SerpentineOrderShowsInFastLookupCells) {
  const RgbColor g160{160, 160, 160}, g167{167, 167, 167};
  // The whole test depends on this premise. If the two greys fell into different cells, each would
  // get its own nearest entry and the scan order would no longer show.
  ASSERT_EQ(TFastColorLookup::CellOf(160, 160, 160), TFastColorLookup::CellOf(167, 167, 167));
  struct Case {
    const char* name;
    CaptureBitmap image;
    std::vector<uint8_t> want;
  } cases[] = {
      // One row goes left to right: 160 asks first, so both get index 1.
      {"SingleRowLeftToRight", MakeImage(2, 1, {g160, g167}), {1, 1}},
      // Row 1 goes right to left: 167 asks first, so both get index 2.
      {"SecondRowRightToLeft", MakeImage(2, 2, {kBlack, kBlack, g160, g167}), {0, 0, 2, 2}},
      {"ThirdRowLeftToRightAgain",
       MakeImage(2, 3, {kBlack, kBlack, kWhite, kWhite, g160, g167}),
       {0, 0, 3, 3, 1, 1}},
  };
  for (const auto& c : cases) {
    const IndexedImage img =
        ReduceToIndexed(c.image, ColorReductionMethod::WinGrayscale, DitherMethod::Nearest, 8);
    EXPECT_EQ(img.Pixels, c.want) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Invariants over random images of many sizes, every method, every dither.

enum class Content { Noise, FewColours, Gradient };

// Draws from the caller's generator, so each call moves it on and the images differ from one
// another. The same sequence of calls is needed to get the same images again.
CaptureBitmap RandomImage(int width, int height, Content content, std::mt19937& rng) {
  std::vector<RgbColor> px(static_cast<size_t>(width * height));
  std::vector<RgbColor> few(5);
  // These five colours are drawn for each kind of content, even when they go unused. Moving this
  // into the FewColours case would change the random sequence and with it the later images and bit
  // counts.
  for (auto& c : few) c = RgbColor{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      RgbColor& p = px[static_cast<size_t>(y * width + x)];
      switch (content) {
        case Content::Noise:
          p = RgbColor{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
          break;
        case Content::FewColours:
          p = few[rng() % few.size()];
          break;
        case Content::Gradient:
          // The max avoids a division by zero when the image is one pixel wide or high; the
          // channel is then 0. Otherwise red runs from 0 at the left edge to 255 at the right.
          // Blue wraps modulo 256: x + y = 37 gives 259, stored as 3.
          p = RgbColor{uint8_t(x * 255 / std::max(1, width - 1)),
                       uint8_t(y * 255 / std::max(1, height - 1)), uint8_t((x + y) * 7)};
          break;
      }
    }
  }
  return MakeImage(width, height, px);
}

// Nothing here depends on what a palette looks like, only on what must hold for any result. The
// sizes include single rows and single columns, where the error kernels of the dither methods have
// few or no neighbours.
TEST(ReduceToIndexed, InvariantsForEveryMethodAndDither) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1},   {2, 2},  {3, 5},
                                       {5, 3}, {7, 7}, {33, 17}, {64, 40}};
  const Content contents[] = {Content::Noise, Content::FewColours, Content::Gradient};
  std::mt19937 rng(42);
  for (const auto& [w, h] : sizes) {
    for (Content content : contents) {
      const CaptureBitmap image = RandomImage(w, h, content, rng);
      for (ColorReductionMethod method : kMethods) {
        for (DitherMethod dither : kDithers) {
          // Gives 3 to 8, which are all values Optimized accepts. The other methods ignore it, but
          // the draw is still made, so it is part of the random sequence.
          const int bits = 3 + static_cast<int>(rng() % 6);
          const std::string where = std::to_string(w) + "x" + std::to_string(h) + " content " +
                                    std::to_string(static_cast<int>(content)) + " method " +
                                    std::to_string(static_cast<int>(method)) + " dither " +
                                    std::to_string(static_cast<int>(dither)) + " bits " +
                                    std::to_string(bits);
          const IndexedImage img = ReduceToIndexed(image, method, dither, bits);
          ASSERT_EQ(img.Width, w) << where;
          ASSERT_EQ(img.Height, h) << where;
          ASSERT_EQ(img.Pixels.size(), static_cast<size_t>(w * h)) << where;
          ASSERT_GE(img.ImportantColors, 1) << where;
          ASSERT_LE(img.ImportantColors, 256) << where;
          for (size_t i = 0; i < img.Pixels.size(); ++i) {
            // An index at or above ImportantColors would point into the black tail, so the pixel
            // would show black whatever its colour was.
            ASSERT_LT(img.Pixels[i], img.ImportantColors) << where << " pixel " << i;
          }
          for (int i = img.ImportantColors; i < 256; ++i) {
            ASSERT_EQ(img.ColorTable[static_cast<size_t>(i)], kBlack) << where << " entry " << i;
          }
          // A second run on the same input must agree exactly, which catches results that depend
          // on uninitialised memory or on state left over from the first call.
          const IndexedImage again = ReduceToIndexed(image, method, dither, bits);
          ASSERT_EQ(again.Pixels, img.Pixels) << where << ": not deterministic";
          ASSERT_EQ(again.ColorTable, img.ColorTable) << where << ": not deterministic";
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Nearest maps a palette colour to itself, unless a lower entry of another
// colour was seeded into the same fast-lookup cell first.

struct SelfMapCase {
  const char* name;
  ColorReductionMethod method;
  std::vector<RgbColor> palette;
  // True when the expected colour has to be worked out by cell; false when the lookup is exact and
  // each entry must map to itself.
  bool fast_lookup;
};

// Cuts off the black tail, so comparing the result with a palette checks the length as well as the
// colours.
std::vector<RgbColor> Entries(const IndexedImage& img) {
  return {img.ColorTable.begin(), img.ColorTable.begin() + img.ImportantColors};
}

TEST(ReduceToIndexed, NearestMapsPaletteColoursToThemselves) {
  const auto& stock = StockDefaultPalette();
  const auto& halftone = HalftonePalette();
  const auto& cube = ColorCube();
  std::vector<RgbColor> greys;
  for (int i = 0; i < 256; ++i) greys.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  const SelfMapCase cases[] = {
      {"WinSystem", ColorReductionMethod::WinSystem, {stock.begin(), stock.end()}, true},
      {"WinHalftone", ColorReductionMethod::WinHalftone, {halftone.begin(), halftone.end()}, true},
      {"WinGrayscale",
       ColorReductionMethod::WinGrayscale,
       {kBlack, {128, 128, 128}, {192, 192, 192}, kWhite},
       true},
      {"Monochrome", ColorReductionMethod::Monochrome, {kBlack, kWhite}, false},
      {"Grayscale", ColorReductionMethod::Grayscale, greys, false},
      {"Netscape", ColorReductionMethod::Netscape, {cube.begin(), cube.end()}, false},
  };
  std::mt19937 rng(99);
  for (const auto& c : cases) {
    // Every entry once, shuffled, in an image 7 pixels wide (rows of both directions).
    std::vector<RgbColor> px = c.palette;
    // The expectations below hold for any order of the pixels, so they don't depend on how the
    // standard library shuffles.
    std::shuffle(px.begin(), px.end(), rng);
    while (px.size() % 7 != 0) px.push_back(c.palette[0]);
    // Exact, because the padding has made the size a multiple of 7: 20 stock colours become 21
    // pixels in 3 rows, and 256 greys become 259 in 37.
    const int h = static_cast<int>(px.size() / 7);
    const IndexedImage img =
        ReduceToIndexed(MakeImage(7, h, px), c.method, DitherMethod::Nearest, 8);
    // Stops here on a mismatch, because the expected colours below are derived from c.palette and
    // from the order of its entries.
    ASSERT_EQ(Entries(img), c.palette) << c.name;
    for (size_t i = 0; i < px.size(); ++i) {
      RgbColor want = px[i];
      if (c.fast_lookup) {
        const int cell = TFastColorLookup::CellOf(want.Red, want.Green, want.Blue);
        // Goes through the entries in rising order, and the break keeps the lowest one. A colour
        // alone in its cell finds itself, so want stays as it was.
        for (const RgbColor& e : c.palette) {
          if (TFastColorLookup::CellOf(e.Red, e.Green, e.Blue) == cell) {
            want = e;  // the first (lowest) entry in the cell holds it
            break;
          }
        }
      }
      // Compares colours and not indices, since a palette may hold a colour twice. The halftone
      // palette has white at both 225 and 255, and either index would be right.
      const RgbColor have = img.ColorTable[img.Pixels[i]];
      EXPECT_EQ(have, want) << c.name << " pixel " << i << " " << Str(px[i]) << " have "
                            << Str(have) << " want " << Str(want);
    }
  }
}

// With an octree palette of at most 2^bits colours in distinct cells, each
// colour is a palette entry and maps to itself, with or without dithering.
TEST(ReduceToIndexed, OptimizedReproducesFewColoursExactly) {
  std::mt19937 rng(5);
  for (int bits = 3; bits <= 8; ++bits) {
    std::vector<RgbColor> colours;
    std::set<int> cells;
    while (colours.size() < (size_t{1} << bits)) {
      const RgbColor c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
      // insert reports false in second when the cell is already taken, and the colour is dropped.
      // Two colours in one cell would share a single answer, so one of them could not map to
      // itself.
      if (cells.insert(TFastColorLookup::CellOf(c.Red, c.Green, c.Blue)).second)
        colours.push_back(c);
    }
    std::vector<RgbColor> px;
    // Not every colour has to be picked, above all with 256 colours and 400 pixels. That does no
    // harm, as only the pixels present are compared.
    for (int i = 0; i < 400; ++i) px.push_back(colours[rng() % colours.size()]);
    const CaptureBitmap image = MakeImage(20, 20, px);
    for (DitherMethod dither : kDithers) {
      const IndexedImage img =
          ReduceToIndexed(image, ColorReductionMethod::Optimized, dither, bits);
      for (size_t i = 0; i < px.size(); ++i) {
        ASSERT_EQ(img.ColorTable[img.Pixels[i]], px[i])
            << "bits " << bits << " dither " << int(dither) << " pixel " << i;
      }
    }
  }
}

// An image larger than 2^31 / 255 pixels of one bright colour: the octree's
// colour sums must not overflow.
TEST(ReduceToIndexed, HugeSingleColourImageKeepsItsColour) {
  CaptureBitmap image;
  // 8,820,000 pixels times 255 is 2,249,100,000 per channel, above the 2,147,483,647 that a signed
  // 32-bit sum can hold. A smaller image would not reach the limit.
  image.Reset(4200, 2100, 24);  // 8.82 million pixels
  // Writes the raw bytes, which is much quicker than setting millions of pixels. As each byte is
  // 255, neither the channel order nor any row padding matters.
  std::fill(image.Data(), image.Data() + image.SizeBytes(), uint8_t{255});
  const IndexedImage img =
      ReduceToIndexed(image, ColorReductionMethod::Optimized, DitherMethod::Nearest, 8);
  EXPECT_EQ(img.ColorTable[0], kWhite) << "have " << Str(img.ColorTable[0]);
  EXPECT_EQ(img.Pixels.front(), 0);
  EXPECT_EQ(img.Pixels.back(), 0);
}

// ---------------------------------------------------------------------------
// Bad input gets an error, never a crash or an empty result.

TEST(ReduceToIndexed, RejectsBadInput) {
  CaptureBitmap empty;
  CaptureBitmap no_rows;
  // Has a width but no rows, unlike the bitmap above, which was never given a size. Both must end
  // in the same error.
  no_rows.Reset(5, 0, 24);
  const CaptureBitmap f = MakeF();
  struct Case {
    const char* name;
    const CaptureBitmap* image;
    // Plain integers, so that the table can hold values with no enumerator, such as method 9 or
    // dither 7. They are cast only at the call.
    int method;
    int dither;
    int bits;
    const char* want;
  } cases[] = {
      {"Empty", &empty, 8, 0, 8, "Invalid image dimensions"},
      {"NoRows", &no_rows, 6, 0, 8, "Invalid image dimensions"},
      {"MethodZero", &f, 0, 0, 8, "Unsupported colour reduction method 0"},
      {"MethodNine", &f, 9, 0, 8, "Unsupported colour reduction method 9"},
      {"DitherSeven", &f, 6, 7, 8, "Unsupported dither method 7"},
      {"OptimizedBitsZero", &f, 7, 0, 0, "Invalid colour reduction bits 0"},
      {"OptimizedBitsNine", &f, 7, 0, 9, "Invalid colour reduction bits 9"},
      {"OptimizedBitsNegative", &f, 7, 0, -1, "Invalid colour reduction bits -1"},
  };
  for (const auto& c : cases) {
    try {
      ReduceToIndexed(*c.image, static_cast<ColorReductionMethod>(c.method),
                      static_cast<DitherMethod>(c.dither), c.bits);
      // Reached only when the call returns normally. It records the failure without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error, want \"" << c.want << "\"";
    } catch (const GIFException& e) {
      // Compares the text and not the pointers. The message has to name the rejected value, which
      // tells the caller which argument was wrong.
      EXPECT_STREQ(e.what(), c.want) << c.name;
    }
  }
}

// 99 lies far outside the range that Optimized accepts, so a method that began to check or use the
// bits would be likely to throw here.
TEST(ReduceToIndexed, BitsAreReadByOptimizedOnly) {
  for (ColorReductionMethod method : kMethods) {
    if (method == ColorReductionMethod::Optimized) continue;
    EXPECT_NO_THROW(ReduceToIndexed(MakeF(), method, DitherMethod::Nearest, 99))
        << "method " << int(method);
  }
}

}  // namespace
}  // namespace glim
