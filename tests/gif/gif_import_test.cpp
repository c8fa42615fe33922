// From the 24-bit working image to the GIF file: Assign reduces the colours,
// SaveToStream writes them; giflib reads the file back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture_bitmap.h"
#include "gif/color_reduction.h"
#include "gif/gif_exception.h"
#include "gif/gif_image.h"
#include "gif/gif_settings.h"
#include "tests/gif/gif_test_support.h"

namespace glim {
namespace {

using gif_test::DecodeWithGiflib;
using gif_test::Hex;

constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kBlue{0, 0, 255};

// A 6x5 "F", red on blue: a flipped row or a swapped channel shows.
CaptureBitmap LetterF() {
  static const char* rows[] = {"RRRRR.", "R.....", "RRRR..", "R.....", "R....."};
  CaptureBitmap image;
  image.Reset(6, 5, 24);
  for (int y = 0; y < 5; ++y) {
    // The strings are indexed by row first, so rows[y][x] belongs to SetPixel(x, y); anything but
    // R becomes blue.
    for (int x = 0; x < 6; ++x) image.SetPixel(x, y, rows[y][x] == 'R' ? kRed : kBlue);
  }
  return image;
}

// Smooth ramps and a few hard edges, so every dither method has work.
CaptureBitmap Ramps(int w, int h) {
  // Needs w and h of at least 2, because the ramps divide by w - 1 and h - 1.
  CaptureBitmap image;
  image.Reset(w, h, 24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Red runs from 0 in the first column to 255 in the last: at w = 53, column 26 gives 26 *
      // 255 / 52 = 127. The product is an int, so it is not cut to 8 bits before the division.
      const auto r = static_cast<uint8_t>(x * 255 / (w - 1));
      const auto g = static_cast<uint8_t>(y * 255 / (h - 1));
      // Diagonal stripes 8 pixels wide: x + y = 7 gives 40, 8 gives 220 and 16 gives 40 again.
      // These are the hard edges.
      const auto b = static_cast<uint8_t>((x + y) % 16 < 8 ? 40 : 220);
      image.SetPixel(x, y, {r, g, b});
    }
  }
  return image;
}

// Builds the settings by value for the TGIFImage constructor, so tests that use it do not depend
// on the global settings.
GifSettings Settings(ColorReductionMethod method, DitherMethod dither, int bits,
                     GifCompressionMethod compression) {
  GifSettings s;
  s.ColorReduction = method;
  s.Dither = dither;
  s.ReductionBits = bits;
  s.Compression = compression;
  return s;
}

ByteBuffer Save(TGIFImage& image) {
  ByteBuffer out;
  image.SaveToStream(out);
  return out;
}

const ColorReductionMethod kMethods[] = {
    ColorReductionMethod::WinSystem,    ColorReductionMethod::WinHalftone,
    ColorReductionMethod::WinGrayscale, ColorReductionMethod::Monochrome,
    ColorReductionMethod::Grayscale,    ColorReductionMethod::Netscape,
    ColorReductionMethod::Optimized,    ColorReductionMethod::WinOptimized};
// GifImportTest runs each of these with both encoders, 7 * 2 = 14 files per palette case. A new
// dither method has to be added here to be covered.
const DitherMethod kDithers[] = {
    DitherMethod::Nearest, DitherMethod::FloydSteinberg,    DitherMethod::Stucki,
    DitherMethod::Sierra,  DitherMethod::JarvisJudiceNinke, DitherMethod::StevensonArce,
    DitherMethod::Burkes};

// One palette method and its bit depth. The depth varies for Optimized alone; the other methods
// are listed once, with 8.
struct ImportCase {
  ColorReductionMethod Method;
  int Bits;
};

class GifImportTest : public testing::TestWithParam<ImportCase> {};

TEST_P(GifImportTest, EveryDitherAndBothEncodersDecodeToTheReducedImage) {
  const ImportCase& c = GetParam();
  const CaptureBitmap source = Ramps(53, 31);
  for (DitherMethod dither : kDithers) {
    // The expected image comes from a direct call with the same method, dither and bits that
    // Assign takes from the settings. So the test tells whether import, encoding and file layout
    // keep the result of the reduction, not whether the reduction looks good. It needs
    // ReduceToIndexed to give the same result each time for the same input.
    const IndexedImage want = ReduceToIndexed(source, c.Method, dither, c.Bits);
    for (auto compression : {GifCompressionMethod::Lzw, GifCompressionMethod::Rle}) {
      SCOPED_TRACE("dither " + std::to_string(static_cast<int>(dither)) +
                   (compression == GifCompressionMethod::Rle ? ", RLE" : ", LZW"));
      TGIFImage image(Settings(c.Method, dither, c.Bits, compression));
      image.Assign(source);
      ASSERT_EQ(image.FrameList.Count(), 1);
      const ByteBuffer out = Save(image);
      // Guards the read of byte 22 below: ASSERT leaves the test before an index can run past the
      // end.
      ASSERT_GT(out.size(), 23u);
      EXPECT_EQ(Hex(out.data(), 6), "47 49 46 38 37 61");
      EXPECT_EQ(out[10], 0x77);
      // The size bits are 7 even for Optimized with 3 bits, because the table in the file has all
      // 256 entries.
      EXPECT_EQ(out[22], 0x87);

      const auto decoded = DecodeWithGiflib(out);
      ASSERT_TRUE(decoded.Ok) << decoded.Error;
      EXPECT_EQ(decoded.ScreenWidth, 53);
      EXPECT_EQ(decoded.ScreenHeight, 31);
      ASSERT_EQ(decoded.Frames.size(), 1u);
      const auto& frame = decoded.Frames[0];
      ASSERT_EQ(frame.LocalMap.size(), 256u) << "all 256 entries, whatever the palette";
      // The order of the entries counts, not just the set of colours, because the indices compared
      // next point into this table.
      for (int i = 0; i < 256; ++i) ASSERT_EQ(frame.LocalMap[i], want.ColorTable[i]) << i;
      ASSERT_TRUE(frame.Indices == want.Pixels) << "indices differ from the reduction";
      // No pixel may refer to an entry at or beyond ImportantColors, although the table in the
      // file goes on to 255.
      for (uint8_t index : frame.Indices) ASSERT_LT(index, want.ImportantColors);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, GifImportTest,
                         testing::Values(ImportCase{ColorReductionMethod::WinSystem, 8},
                                         ImportCase{ColorReductionMethod::WinHalftone, 8},
                                         ImportCase{ColorReductionMethod::WinGrayscale, 8},
                                         ImportCase{ColorReductionMethod::Monochrome, 8},
                                         ImportCase{ColorReductionMethod::Grayscale, 8},
                                         ImportCase{ColorReductionMethod::Netscape, 8},
                                         ImportCase{ColorReductionMethod::Optimized, 3},
                                         ImportCase{ColorReductionMethod::Optimized, 5},
                                         ImportCase{ColorReductionMethod::Optimized, 8},
                                         ImportCase{ColorReductionMethod::WinOptimized, 8}),
                         [](const auto& info) {
                           // Test names must be unique and free of spaces and punctuation, so the
                           // method goes in as a number; the bits tell the three Optimized cases
                           // apart.
                           return "Method" + std::to_string(static_cast<int>(info.param.Method)) +
                                  "Bits" + std::to_string(info.param.Bits);
                         });

TEST(GifImportFixtureTest, LetterFKeepsItsColoursWherePalettesHoldThem) {
  // Pure red and pure blue are in the static colours, the cube and the halftone
  // palette, and an octree of two colours holds them exactly.
  const CaptureBitmap source = LetterF();
  // The grey and black-and-white methods are left out, since they have no red or blue to give
  // back.
  for (ColorReductionMethod method :
       {ColorReductionMethod::WinSystem, ColorReductionMethod::WinHalftone,
        ColorReductionMethod::Netscape, ColorReductionMethod::Optimized,
        ColorReductionMethod::WinOptimized}) {
    for (auto compression : {GifCompressionMethod::Lzw, GifCompressionMethod::Rle}) {
      SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)));
      // Nearest spreads no error to neighbouring pixels, so each pixel is matched by itself and
      // must come back exact.
      TGIFImage image(Settings(method, DitherMethod::Nearest, 4, compression));
      image.Assign(source);
      const auto decoded = DecodeWithGiflib(Save(image));
      ASSERT_TRUE(decoded.Ok) << decoded.Error;
      const auto& frame = decoded.Frames.at(0);
      ASSERT_EQ(frame.Width, 6);
      ASSERT_EQ(frame.Height, 5);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
          // Goes through the decoded table, so it does not matter where a method puts red and
          // blue. Indices run row by row: x 2, y 3 is index 3 * 6 + 2 = 20. An index outside the
          // table makes at() throw.
          const RgbColor have = frame.LocalMap.at(frame.Indices[y * 6 + x]);
          const RgbColor want = source.PixelAt(x, y);
          ASSERT_TRUE(have == want) << "x " << x << " y " << y << ": have " << int(have.Red) << ","
                                    << int(have.Green) << "," << int(have.Blue);
        }
      }
    }
  }
}

TEST(GifImportFixtureTest, OneBlackPixelMonochromeIsThe799ByteFile) {
  CaptureBitmap source;
  // The pixel is never set: the test relies on Reset giving a black one, which becomes index 0.
  source.Reset(1, 1, 24);
  TGIFImage image(Settings(ColorReductionMethod::Monochrome, DitherMethod::Nearest, 8,
                           GifCompressionMethod::Lzw));
  image.Assign(source);
  // These 29 bytes cover the header (13), the frame descriptor (10) and the first two table
  // entries, black and white (6). The 254 black entries added next bring the length to 791, and
  // the last 8 bytes to 799.
  ByteBuffer want = {'G', 'I', 'F', '8', '7', 'a', 1, 0,    1, 0, 0x77, 0,    0,    0x2C, 0,
                     0,   0,   0,   1,   0,   1,   0, 0x87, 0, 0, 0,    0xFF, 0xFF, 0xFF};
  want.resize(want.size() + 254 * 3, 0);
  for (uint8_t b : {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B}) want.push_back(b);
  EXPECT_EQ(Hex(Save(image)), Hex(want));
}

TEST(GifImportFixtureTest, EmptyBitmapGivesOneEmptyFrameAnd14Bytes) {
  TGIFImage image;
  image.Assign(CaptureBitmap());
  // An empty bitmap still adds a frame. Without it the version would be 0 and the save below would
  // throw.
  ASSERT_EQ(image.FrameList.Count(), 1);
  EXPECT_TRUE(image.FrameList[0].Empty());
  EXPECT_TRUE(image.FrameList[0].LocalColors.Empty());
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(Hex(Save(image)), "47 49 46 38 37 61 00 00 00 00 77 00 00 3B");
}

TEST(GifImportFixtureTest, TablesOfTheFixedPalettes) {
  const CaptureBitmap source = Ramps(20, 10);
  {
    TGIFImage image(Settings(ColorReductionMethod::Monochrome, DitherMethod::Nearest, 8,
                             GifCompressionMethod::Lzw));
    image.Assign(source);
    const TGIFSubImage& frame = image.FrameList[0];
    ASSERT_EQ(frame.LocalColors.EntryCount(), 256);
    EXPECT_EQ(frame.LocalColors.Entry(0), (GifRgbEntry{0, 0, 0}));
    EXPECT_EQ(frame.LocalColors.Entry(1), (GifRgbEntry{255, 255, 255}));
    // The entries after white must be zero too, as the file carries the whole table.
    for (int i = 2; i < 256; ++i) EXPECT_EQ(frame.LocalColors.Entry(i), (GifRgbEntry{}));
    for (uint8_t index : frame.PixelIndices) EXPECT_LE(index, 1);
  }
  {
    TGIFImage image(Settings(ColorReductionMethod::Netscape, DitherMethod::Nearest, 8,
                             GifCompressionMethod::Lzw));
    image.Assign(source);
    const TGIFSubImage& frame = image.FrameList[0];
    for (int r = 0; r < 6; ++r) {
      for (int g = 0; g < 6; ++g) {
        for (int b = 0; b < 6; ++b) {
          const GifRgbEntry want{static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                                 static_cast<uint8_t>(51 * b)};
          // Blue varies fastest. Example: r 2, g 1, b 5 is entry 72 + 6 + 5 = 83 with the colour
          // 102, 51, 255.
          EXPECT_EQ(frame.LocalColors.Entry(36 * r + 6 * g + b), want);
        }
      }
    }
    // The cube ends at 6 * 6 * 6 = 216 entries; the rest of the table is black.
    for (int i = 216; i < 256; ++i) EXPECT_EQ(frame.LocalColors.Entry(i), (GifRgbEntry{}));
    // A sorted flag here would raise the file from 87a to 89a.
    EXPECT_FALSE(frame.LocalColors.SortedByUse);
  }
}

using GifImportSettingsTest = gif_test::GifSettingsGuard;

TEST_F(GifImportSettingsTest, DitherChangedAfterCreationDoesNotChangeTheFrame) {
  const CaptureBitmap source = Ramps(40, 20);
  const IndexedImage floyd =
      ReduceToIndexed(source, ColorReductionMethod::Netscape, DitherMethod::FloydSteinberg, 8);
  const IndexedImage nearest =
      ReduceToIndexed(source, ColorReductionMethod::Netscape, DitherMethod::Nearest, 8);
  ASSERT_NE(floyd.Pixels, nearest.Pixels) << "the fixture must tell the two apart";

  GifColorReduction = ColorReductionMethod::Netscape;
  GifDitherMethod = DitherMethod::FloydSteinberg;
  TGIFImage image;
  // Changed between construction and Assign. The image must go by the value it was built with, so
  // its frame has to equal the Floyd-Steinberg result.
  GifDitherMethod = DitherMethod::Nearest;
  image.Assign(source);
  EXPECT_TRUE(image.FrameList[0].PixelIndices == floyd.Pixels);
  // Built after the change, so this one shows that the new value does reach later images; without
  // it, a setting that is never read again would pass.
  TGIFImage later;
  later.Assign(source);
  EXPECT_TRUE(later.FrameList[0].PixelIndices == nearest.Pixels);
}

TEST(GifImportFailureTest, FailedImportLeavesNoFrame) {
  TGIFImage image;
  image.Assign(Ramps(4, 4));
  ASSERT_EQ(image.FrameList.Count(), 1);
  CaptureBitmap wide;
  wide.Reset(70000, 1, 24);
  // 70000 is beyond the 65535 limit for a frame's width. The earlier 4 x 4 frame must go as well:
  // a failed import leaves an empty image with screen size 0, not the previous picture, and so
  // nothing that could be saved by mistake.
  EXPECT_THROW(image.Assign(wide), GIFException);
  EXPECT_EQ(image.FrameList.Count(), 0);
  EXPECT_EQ(image.Width(), 0);
  ByteBuffer out;
  EXPECT_THROW(image.SaveToStream(out), GIFException) << "no frame: unsupported version";
}

TEST(GifImportFailureTest, AssignReplacesTheFrame) {
  TGIFImage image;
  image.Assign(Ramps(30, 20));
  // The screen goes from 30 x 20 down to 6 x 5. Frame setters only grow it, so Assign has to reset
  // the screen before it sizes the new frame.
  image.Assign(LetterF());
  ASSERT_EQ(image.FrameList.Count(), 1);
  EXPECT_EQ(image.Width(), 6);
  EXPECT_EQ(image.Height(), 5);
  EXPECT_EQ(image.FrameList[0].PixelIndices.size(), 30u);
}

}  // namespace
}  // namespace glim
