// Every file the writer produces must decode, with giflib, to exactly the
// indices and colours it was given.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "tests/gif/gif_test_support.h"

namespace glim {
namespace {

using gif_test::AddFrame;
using gif_test::DecodeWithGiflib;
using gif_test::WithCompression;

// The numeric values go into the random seed of the parameterised test, so reordering them changes
// the images each case draws.
enum class Pattern { Noise, ShortRuns, LongRuns, Gradient };

struct RoundTripCase {
  const char* Name;
  GifCompressionMethod Method;
  Pattern Kind;
};

// Returns w * h indices, all below `colors`, which must lie in 1 to 256 to fit a byte. Gradient
// takes nothing from `rng`; the other kinds advance it.
std::vector<uint8_t> MakePixels(Pattern kind, std::mt19937& rng, int w, int h, int colors) {
  const size_t n = static_cast<size_t>(w) * h;
  switch (kind) {
    case Pattern::Noise:
      return gif_test::RunImage(rng, n, colors, 1.0);
    case Pattern::ShortRuns:
      return gif_test::RunImage(rng, n, colors, 4.0);
    case Pattern::LongRuns:
      return gif_test::RunImage(rng, n, colors, 400.0);
    // Steps every three pixels and shifts by one per row: with 4 colours row 0 starts 0 0 0 1 1 1
    // 2 2 2 3 3 3 0 and row 1 starts 1 1 1 2.
    case Pattern::Gradient: {
      std::vector<uint8_t> p(n);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
          p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x / 3 + y) % colors);
      }
      return p;
    }
  }
  return {};
}

// Entries may repeat, so a table read back has to be compared position by position, not by looking
// colours up.
std::vector<RgbColor> RandomTable(std::mt19937& rng, int count) {
  std::vector<RgbColor> t(count);
  for (auto& c : t) {
    c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
  }
  return t;
}

class GifRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(GifRoundTripTest, GiflibReadsBackIndicesAndColours) {
  const RoundTripCase& c = GetParam();
  // Seeding from the case itself makes it draw the same images whichever other cases run. The
  // generator then runs on through both loops, so a new size or colour count changes the images
  // after it.
  std::mt19937 rng(static_cast<unsigned>(c.Method) * 100 + static_cast<unsigned>(c.Kind));
  // Single pixels, rows and columns come first; widths or heights above 255 also need the high
  // byte of GIF's 16-bit dimensions.
  const std::pair<int, int> sizes[] = {{1, 1},   {2, 1},    {1, 2},    {3, 3},  {6, 5},
                                       {16, 16}, {255, 1},  {1, 256},  {97, 3}, {200, 2},
                                       {230, 9}, {100, 37}, {317, 211}};
  // Counts on both sides of a power of two, such as 4 and 5 or 128 and 129, meet the step to a
  // larger colour table.
  const int colorCounts[] = {1, 2, 3, 4, 5, 8, 16, 17, 64, 100, 128, 129, 200, 256};
  for (auto [w, h] : sizes) {
    for (int colors : colorCounts) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", " + std::to_string(colors) +
                   " colours");
      const auto pixels = MakePixels(c.Kind, rng, w, h, colors);
      const auto table = RandomTable(rng, colors);
      TGIFImage image(WithCompression(c.Method));
      // AddFrame takes the pixels by value, so `pixels` stays intact for the comparison below.
      AddFrame(image, w, h, pixels, table);
      ByteBuffer out;
      image.SaveToStream(out);

      const auto decoded = DecodeWithGiflib(out);
      // A failed decode leaves Frames empty, so the test has to stop here before it reads
      // Frames[0].
      ASSERT_TRUE(decoded.Ok) << decoded.Error;
      EXPECT_EQ(decoded.ScreenWidth, w);
      EXPECT_EQ(decoded.ScreenHeight, h);
      EXPECT_FALSE(decoded.HasGlobalMap);
      ASSERT_EQ(decoded.Frames.size(), 1u);
      const auto& frame = decoded.Frames[0];
      EXPECT_EQ(frame.Left, 0);
      EXPECT_EQ(frame.Top, 0);
      EXPECT_FALSE(frame.Interlaced);
      ASSERT_TRUE(frame.HasLocalMap);
      // GIF stores tables only in powers of two: 5 colours need 3 bits, so 8 entries come back,
      // the last three being padding that must equal RgbColor{}.
      ASSERT_EQ(frame.LocalMap.size(), size_t{1} << BitsForColorCount(colors));
      for (size_t i = 0; i < frame.LocalMap.size(); ++i) {
        const RgbColor want = i < table.size() ? table[i] : RgbColor{};
        ASSERT_EQ(frame.LocalMap[i], want) << "colour " << i;
      }
      ASSERT_EQ(frame.Indices.size(), pixels.size());
      for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(frame.Indices[i], pixels[i])
            << "pixel " << i << " (x " << i % w << ", y " << i / w << ")";
      }
    }
  }
}

// Pairs both methods with all four patterns. Name becomes the test's suffix, so it must be unique
// and hold only characters googletest accepts.
const RoundTripCase kRoundTripCases[] = {
    {"LzwNoise", GifCompressionMethod::Lzw, Pattern::Noise},
    {"LzwShortRuns", GifCompressionMethod::Lzw, Pattern::ShortRuns},
    {"LzwLongRuns", GifCompressionMethod::Lzw, Pattern::LongRuns},
    {"LzwGradient", GifCompressionMethod::Lzw, Pattern::Gradient},
    {"RleNoise", GifCompressionMethod::Rle, Pattern::Noise},
    {"RleShortRuns", GifCompressionMethod::Rle, Pattern::ShortRuns},
    {"RleLongRuns", GifCompressionMethod::Rle, Pattern::LongRuns},
    {"RleGradient", GifCompressionMethod::Rle, Pattern::Gradient},
};

INSTANTIATE_TEST_SUITE_P(Cases, GifRoundTripTest, testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Large frames reach the parts of the encoders that small ones never do:
// the LZW table filling up again and again, RLE ladders cut by forced clears.
TEST(GifRoundTripLargeTest, LargeFramesOfRuns) {
  struct Case {
    const char* Name;
    int W, H, Colors;
    double MeanRun;
  };
  // SolidScreen's mean run of 1e9 dwarfs its 2,073,600 pixels, so the image is in practice one
  // run, cut off at the last pixel.
  const Case cases[] = {
      {"SolidScreen", 1920, 1080, 256, 1e9},
      {"MixedRuns", 1500, 700, 6, 900.0},
      {"TwoColourLongRuns", 2000, 900, 2, 5000.0},
      {"ManyColoursShortRuns", 900, 900, 256, 2.5},
  };
  std::mt19937 rng(99);
  for (const Case& c : cases) {
    // Pixels are drawn inside this loop, so LZW and RLE get different images with the same run
    // statistics.
    for (auto method : {GifCompressionMethod::Lzw, GifCompressionMethod::Rle}) {
      SCOPED_TRACE(std::string(c.Name) + (method == GifCompressionMethod::Rle ? " RLE" : " LZW"));
      const auto pixels =
          gif_test::RunImage(rng, static_cast<size_t>(c.W) * c.H, c.Colors, c.MeanRun);
      TGIFImage image(WithCompression(method));
      AddFrame(image, c.W, c.H, pixels, gif_test::SomeColors(c.Colors));
      ByteBuffer out;
      image.SaveToStream(out);
      const auto decoded = DecodeWithGiflib(out);
      ASSERT_TRUE(decoded.Ok) << decoded.Error;
      ASSERT_EQ(decoded.Frames.size(), 1u);
      // Only the indices are compared here; colours and frame position are left to the
      // parameterised test. Comparing inside ASSERT_TRUE keeps the long vectors out of the failure
      // message.
      ASSERT_TRUE(decoded.Frames[0].Indices == pixels) << "indices differ";
    }
  }
}

}  // namespace
}  // namespace glim
