/*
 * Encodes synthetic images with EncodePng and checks the result from three sides: the chunk
 * layout, the pixels that DecodePng reads back, and each row's filter type against the slow
 * reference RefChoose. Parse is the usual way in: it splits the file, inflates the IDAT and picks
 * out the filter bytes. With a wrong chunk count it returns early with only the chunks filled, so
 * tests assert sizes before they index. Palette files have a fourth chunk, so their test calls
 * SplitPng directly.
 */
#include "output/png_writer.h"

#include <gtest/gtest.h>

#include "output/png_image.h"
#include "tests/output/png_test_support.h"

namespace glim {
namespace {

using namespace testing_writers;

struct Parsed {
  std::vector<PngChunk> chunks;
  ByteBuffer inflated;       // the IDAT's zlib stream, inflated
  std::vector<int> filters;  // the filter type byte of every row
};

// Splits the file, inflates its one IDAT and reads the row filter types;
// fails the test on anything but IHDR, IDAT, IEND.
Parsed Parse(const ByteBuffer& file, size_t row_size) {
  Parsed p;
  bool ok = false;
  p.chunks = SplitPng(file, &ok);
  EXPECT_TRUE(ok) << "chunk structure";
  // ADD_FAILURE does not stop the function; the return keeps the code below from indexing chunks
  // that are not there.
  if (p.chunks.size() != 3) {
    ADD_FAILURE() << "have " << p.chunks.size() << " chunks; want IHDR, IDAT, IEND";
    return p;
  }
  EXPECT_EQ(p.chunks[0].type, "IHDR");
  EXPECT_EQ(p.chunks[1].type, "IDAT");
  EXPECT_EQ(p.chunks[2].type, "IEND");
  for (const auto& c : p.chunks) EXPECT_TRUE(c.crc_ok) << c.type << " CRC";
  p.inflated = Inflate(p.chunks[1].data.data(), p.chunks[1].data.size(), &ok);
  EXPECT_TRUE(ok) << "one complete zlib stream";
  // Each row is one filter byte and then row_size data bytes, hence the extra 1. For 2 pixels of 3
  // bytes the filter bytes lie at 0, 7, 14 and so on.
  for (size_t at = 0; at < p.inflated.size(); at += row_size + 1)
    p.filters.push_back(p.inflated[at]);
  return p;
}

// --- Structure per size -------------------------------------------------------------

struct SizeCase {
  int width;
  int height;
};

class PngSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PngSizeTest, SignatureHeaderOneIdatEnd) {
  const auto [w, h] = GetParam();
  const CaptureBitmap image = MakeNoise(w, h, static_cast<uint32_t>(w * 131 + h));
  const ByteBuffer file = EncodePng(image);
  const Parsed p = Parse(file, 3 * static_cast<size_t>(w));
  ASSERT_EQ(p.chunks.size(), 3u);
  EXPECT_EQ(p.chunks[0].total_size, 25u);
  // IHDR holds both sides as big-endian 32-bit numbers; a width of 300 gives 0, 0, 1, 44. Then
  // come 8 bits per sample, colour type 2 (RGB) and zeros for the compression, filter and
  // interlace methods.
  EXPECT_EQ(p.chunks[0].data,
            (ByteBuffer{0, 0, static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w), 0, 0,
                        static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), 8, 2, 0, 0, 0}));
  EXPECT_EQ(p.chunks[2].total_size, 12u);
  EXPECT_EQ(file.size(), 8 + 25 + p.chunks[1].total_size + 12);
  EXPECT_EQ(p.inflated.size(), static_cast<size_t>(h) * (1 + 3 * w));
  for (int f : p.filters) EXPECT_TRUE(f == 0 || f == 1 || f == 3 || f == 4) << "type " << f;
  const Decoded decoded = DecodePng(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, w);
  EXPECT_EQ(decoded.height, h);
  EXPECT_EQ(decoded.rgb, RgbOf(image));
}

// The last two cases have sides above 255, so a higher byte of the header fields is tested with a
// value other than 0.
INSTANTIATE_TEST_SUITE_P(Sizes, PngSizeTest,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{2, 1}, SizeCase{1, 9},
                                           SizeCase{6, 5}, SizeCase{7, 3}, SizeCase{300, 2},
                                           SizeCase{257, 258}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(PngWriter, TheFRoundTripsThroughLibpng) {
  const CaptureBitmap image = MakeF();
  ASSERT_EQ(CountDistinctColors(image), 2u);
  const Decoded decoded = DecodePng(EncodePng(image));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.rgb, RgbOf(image));
}

// --- The row filter heuristic, against the reference ----------------------------------

TEST(PngWriter, EveryRowsFilterIsTheReferencesChoice) {
  CaptureBitmap image = MakeNoise(61, 40, 4);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 61; ++x) {
      if (y % 3 == 0) image.SetPixel(x, y, RgbColor{static_cast<uint8_t>(x * 4), 90, 90});
      if (y % 5 == 1 && x < 40) image.SetPixel(x, y, kWhite);
    }
  const ByteBuffer file = EncodePng(image);
  const size_t n = 61 * 3;
  const Parsed p = Parse(file, n);
  ASSERT_EQ(p.filters.size(), 40u);
  const RgbPixels rgb = RgbOf(image);
  // PNG takes the row above the first one as zeros. Later rows are predicted from the unfiltered
  // bytes above, which is why raw and not filtered is carried over.
  ByteBuffer previous(n, 0);
  for (size_t y = 0; y < 40; ++y) {
    const ByteBuffer raw(rgb.begin() + n * y, rgb.begin() + n * (y + 1));
    const int want = RefChoose(raw, previous, 3, kDefaultPngRowFilters);
    EXPECT_EQ(p.filters[y], want) << "row " << y;
    // n is 183, so row 1 has its filter byte at 184 and its data in 185 to 367.
    const ByteBuffer filtered(p.inflated.begin() + (n + 1) * y + 1,
                              p.inflated.begin() + (n + 1) * (y + 1));
    EXPECT_EQ(RefUnfilter(p.filters[y], filtered, previous, 3), raw) << "row " << y;
    previous = raw;
  }
}

TEST(PngWriter, OnePixelWideRowsAllGetNone) {
  // A row has 3 bytes and a score needs runs of 5, so each type scores 0 and the tie stays with
  // None.
  const Parsed p = Parse(EncodePng(MakeGradient(1, 12)), 3);
  ASSERT_EQ(p.filters.size(), 12u);
  for (int f : p.filters) EXPECT_EQ(f, 0);
}

TEST(PngWriter, PureRedGetsSubThenPaeth) {
  for (int width : {2, 3, 10, 64}) {
    // At width 2 the first row is 255, 0, 0 twice, which scores 0; Sub leaves five zeros after the
    // 255 and scores 1, and Paeth only ties with it. On later rows Paeth predicts the first pixel
    // from above as well, giving six zeros and a score of 2.
    const Parsed p = Parse(EncodePng(MakeFilled(width, 4, kRed)), 3 * static_cast<size_t>(width));
    ASSERT_EQ(p.filters.size(), 4u);
    EXPECT_EQ(p.filters, (std::vector<int>{1, 4, 4, 4})) << "width " << width;
  }
}

TEST(PngWriter, UniformGreyStartsWithNone) {
  // Unfiltered, 27 equal bytes score 23. Sub keeps the first three at 77 and scores only 20 on the
  // 24 zeros behind them.
  const Parsed p = Parse(EncodePng(MakeFilled(9, 3, RgbColor{77, 77, 77})), 27);
  ASSERT_EQ(p.filters.size(), 3u);
  EXPECT_EQ(p.filters[0], 0);
}

TEST(PngWriter, UpNeverOccurs) {
  // Identical rows of noise: Up would be ideal, and it is not in the set.
  CaptureBitmap image = MakeNoise(50, 6, 2);
  for (int y = 1; y < 6; ++y)
    for (int x = 0; x < 50; ++x) image.SetPixel(x, y, image.PixelAt(x, 0));
  // With Up, rows 1 to 5 would become 150 zeros each and score 146. Paeth could only tie with
  // that, and the earlier type keeps a tie.
  const Parsed p = Parse(EncodePng(image), 150);
  for (int f : p.filters) EXPECT_NE(f, 2);
}

// --- Edges ------------------------------------------------------------------------

TEST(PngWriter, NoPixelsGiveAnEmptyZlibStream) {
  // The middle case has four rows without pixels, and not even their filter bytes may appear. The
  // IDAT is still required and holds a complete zlib stream of length 0.
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{5, 0}}) {
    CaptureBitmap image;
    image.Reset(w, h, 24);
    const Parsed p = Parse(EncodePng(image), 3 * static_cast<size_t>(w));
    ASSERT_EQ(p.chunks.size(), 3u);
    EXPECT_EQ(U32BeAt(p.chunks[0].data, 0), static_cast<uint32_t>(w));
    EXPECT_EQ(U32BeAt(p.chunks[0].data, 4), static_cast<uint32_t>(h));
    EXPECT_TRUE(p.inflated.empty()) << w << "x" << h;
  }
}

TEST(PngWriter, ThirtyTwoBitsGiveTheSameFileAsTwentyFour) {
  const CaptureBitmap image = MakeGradient(11, 7);
  CaptureBitmap wide;
  wide.Reset(11, 7, 32);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) {
      const RgbColor c = image.PixelAt(x, y);
      // 32-bit rows are laid out as blue, green, red and a fourth byte, which must leave no trace
      // in the file.
      uint8_t* px = wide.Row(y) + 4 * x;
      px[0] = c.Blue, px[1] = c.Green, px[2] = c.Red, px[3] = 0;
    }
  EXPECT_EQ(EncodePng(wide), EncodePng(image));
}

TEST(PngWriter, APaletteImageIsColourType3WithItsPalette) {
  CaptureBitmap image;
  image.Reset(5, 3, 8);
  image.SetPalette({kBlue, kRed, {1, 2, 3}});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.Row(y)[x] = static_cast<uint8_t>((x * y) % 3);
  const ByteBuffer file = EncodePng(image);
  bool ok = false;
  const auto chunks = SplitPng(file, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].data[8], 8);
  EXPECT_EQ(chunks[0].data[9], 3);
  EXPECT_EQ(chunks[1].type, "PLTE");
  // The palette is written red first and only as long as it was set: 3 entries of 3 bytes, not
  // 256.
  EXPECT_EQ(chunks[1].data, (ByteBuffer{0, 0, 255, 255, 0, 0, 1, 2, 3}));
  const Decoded decoded = DecodePng(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(ByteBuffer(decoded.rgb.begin() + 3 * 5, decoded.rgb.begin() + 3 * 8),
            (ByteBuffer{0, 0, 255, 255, 0, 0, 1, 2, 3}))
      << "row 1: indices 0, 1, 2";
}

TEST(PngWriter, TheWorkingImageIsNotChanged) {
  const CaptureBitmap image = MakeNoise(33, 9, 8);
  const CaptureBitmap before = image;
  EncodePng(image);
  EXPECT_EQ(ByteBuffer(image.Data(), image.Data() + image.SizeBytes()),
            ByteBuffer(before.Data(), before.Data() + before.SizeBytes()));
}

// --- Files ------------------------------------------------------------------------

TEST(PngWriter, SaveWritesTheEncodedBytesOverAnOldFile) {
  ScratchDir dir;
  const std::string path = dir.File("f.png");
  WriteFileOver(path);
  const CaptureBitmap image = MakeF();
  SaveToPath(path, [&](OutputFile& f) { SavePngFile(f, image); });
  EXPECT_EQ(ReadAll(path), EncodePng(image));
}

TEST(PngWriter, FailedSavesLoseNothing) {
  ExpectFailedSavesLoseNothing(".png", [](const std::string& path) {
    SaveToPath(path, [](OutputFile& f) { SavePngFile(f, MakeNoise(200, 100, 6)); });
  });
}

}  // namespace
}  // namespace glim
