/*
 * Checks the BMP encoder byte by byte and, through an independent decoder, pixel by pixel. Most
 * tests follow one path: build a small image, let ConvertBmpDepth change it in place to the depth
 * chosen by a code and the display's depth, and pass it to EncodeBmp, which writes the image as it
 * then stands. Conversion must therefore come before encoding, and a test that needs the old
 * pixels keeps a copy or builds the image again. The last tests go through SaveBmpFile, which does
 * both steps, and look at the file left on disk.
 */
#include "output/bmp_output.h"

#include <gtest/gtest.h>

#include <array>

#include "core/fixed_palettes.h"
#include "tests/output/writer_fixtures.h"

namespace glim {
namespace {

using namespace testing_writers;

// --- Headers per depth code -------------------------------------------------

struct DepthCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // and underscores.
  const char* name;
  BmpBitDepth depth;
  // Matters for the Device code, which follows the display; 0 stands for no known display.
  int display_bits;
  uint32_t bit_count;
  // 0 is BI_RGB; 3 is BI_BITFIELDS, where three colour masks follow the header.
  uint32_t compression;
  uint32_t clr_used;
  // 54 header bytes, plus 4 for each palette entry, plus 12 if there are masks. Bits4 gives 54 +
  // 16 * 4 = 118, and Bits16 gives 54 + 12 = 66.
  uint32_t off_bits;
  uint32_t file_size_1x1;  // off_bits + one 4-byte row
  int image_bits;          // the working image's depth afterwards
};

// The count must match the rows: a missing row would leave a zeroed case whose name is a null
// pointer. Bits32 runs with a 24-bit display to show that an explicit code does not follow the
// display. Five-five-five images have 15 bits in memory but 16 in the header.
const std::array<DepthCase, 11> kDepthCases = {{
    {"Bits1", BmpBitDepth::Bits1, 32, 1, 0, 2, 62, 66, 1},
    {"Bits4", BmpBitDepth::Bits4, 32, 4, 0, 16, 118, 122, 4},
    {"Bits8", BmpBitDepth::Bits8, 32, 8, 0, 256, 1078, 1082, 8},
    {"Bits15", BmpBitDepth::Bits15, 32, 16, 0, 0, 54, 58, 15},
    {"Bits16", BmpBitDepth::Bits16, 32, 16, 3, 0, 66, 70, 16},
    {"Bits24", BmpBitDepth::Bits24, 32, 24, 0, 0, 54, 58, 24},
    {"Bits32", BmpBitDepth::Bits32, 24, 32, 0, 0, 54, 58, 32},
    {"DeviceOn32", BmpBitDepth::Device, 32, 32, 0, 0, 54, 58, 32},
    {"DeviceOn24", BmpBitDepth::Device, 24, 24, 0, 0, 54, 58, 24},
    {"DeviceOn16IsFiveFiveFive", BmpBitDepth::Device, 16, 16, 0, 0, 54, 58, 15},
    {"DeviceWithoutDisplayKeeps24", BmpBitDepth::Device, 0, 24, 0, 0, 54, 58, 24},
}};

class BmpDepthTest : public ::testing::TestWithParam<DepthCase> {};

// White is used because it survives every depth in the table: it is a palette colour at 1, 4 and 8
// bits and the full value of each component at 15 and 16.
TEST_P(BmpDepthTest, HeaderFieldsOfOnePixel) {
  const DepthCase& c = GetParam();
  CaptureBitmap image = MakeFilled(1, 1, kWhite);
  ConvertBmpDepth(image, c.depth, c.display_bits);
  EXPECT_EQ(image.BitsPerPixel(), c.image_bits);
  const ByteBuffer file = EncodeBmp(image);
  // Stops here on a wrong size, so that the fixed offsets below stay inside the buffer.
  ASSERT_EQ(file.size(), c.file_size_1x1);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32At(file, 2), c.file_size_1x1) << "bfSize";
  EXPECT_EQ(U32At(file, 6), 0u) << "bfReserved1, bfReserved2";
  EXPECT_EQ(U32At(file, 10), c.off_bits) << "bfOffBits";
  EXPECT_EQ(U32At(file, 14), 40u) << "biSize";
  EXPECT_EQ(U32At(file, 18), 1u) << "biWidth";
  EXPECT_EQ(U32At(file, 22), 1u) << "biHeight";
  EXPECT_EQ(U16At(file, 26), 1u) << "biPlanes";
  EXPECT_EQ(U16At(file, 28), c.bit_count) << "biBitCount";
  EXPECT_EQ(U32At(file, 30), c.compression) << "biCompression";
  // Rows are padded to a multiple of 4 bytes, so one pixel takes 4 bytes at every depth, from 1
  // bit up to 32.
  EXPECT_EQ(U32At(file, 34), 4u) << "biSizeImage";
  EXPECT_EQ(U32At(file, 38), 0u) << "biXPelsPerMeter";
  EXPECT_EQ(U32At(file, 42), 0u) << "biYPelsPerMeter";
  EXPECT_EQ(U32At(file, 46), c.clr_used) << "biClrUsed";
  EXPECT_EQ(U32At(file, 50), 0u) << "biClrImportant";
  const Decoded decoded = DecodeBmp(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.rgb, (RgbPixels{255, 255, 255})) << "a white pixel stays white";
}

INSTANTIATE_TEST_SUITE_P(Codes, BmpDepthTest, ::testing::ValuesIn(kDepthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Worked numbers of the format ------------------------------------------------

TEST(BmpOutput, OnePixelAt24BitsIsThe58ByteFile) {
  // Three different components make a swapped byte order visible.
  CaptureBitmap image = MakeFilled(1, 1, RgbColor{0x11, 0x22, 0x33});
  ConvertBmpDepth(image, BmpBitDepth::Bits24, 32);
  // clang-format off
  const ByteBuffer want = {
      'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,     // file header
      40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,   // biSize .. biBitCount
      0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // biCompression .. biYPels
      0, 0, 0, 0, 0, 0, 0, 0,                             // biClrUsed, biClrImportant
      0x33, 0x22, 0x11, 0,                                // blue, green, red, padding
  };
  // clang-format on
  EXPECT_EQ(EncodeBmp(image), want);
}

// Three pixels take 9 bytes, and the next multiple of 4 is 12. The three padding bytes must be
// zero.
TEST(BmpOutput, ThreePixelsWideHaveA12ByteStride) {
  CaptureBitmap image = MakeFilled(3, 2, RgbColor{1, 2, 3});
  const ByteBuffer file = EncodeBmp(image);
  EXPECT_EQ(U32At(file, 34), 24u) << "biSizeImage = 12 * 2";
  ASSERT_EQ(file.size(), 54u + 24u);
  const ByteBuffer row(file.begin() + 54, file.begin() + 66);
  EXPECT_EQ(row, (ByteBuffer{3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0}));
}

// The three masks fill bytes 54 to 65, so the pixel starts at 66. Its value is 0xF800 | 0x0400 | 1
// = 0xFC01.
TEST(BmpOutput, Bits16PutsTheMasksBetweenHeaderAndPixels) {
  CaptureBitmap image = MakeFilled(1, 1, RgbColor{255, 128, 8});
  ConvertBmpDepth(image, BmpBitDepth::Bits16, 32);
  const ByteBuffer file = EncodeBmp(image);
  EXPECT_EQ(U32At(file, 30), 3u) << "BI_BITFIELDS";
  EXPECT_EQ(U32At(file, 54), 0xF800u);
  EXPECT_EQ(U32At(file, 58), 0x07E0u);
  EXPECT_EQ(U32At(file, 62), 0x001Fu);
  // red 31, green 128 >> 2 = 32, blue 8 >> 3 = 1
  EXPECT_EQ(U16At(file, 66), (31u << 11) | (32u << 5) | 1u);
}

// Green has only five bits here, so 128 >> 3 = 16 where the 16-bit form has 32. The pixel is
// 0x7C00 | 0x0200 | 1 = 0x7E01, and it follows the 54 header bytes directly.
TEST(BmpOutput, Bits15IsFiveFiveFiveWithoutMasks) {
  CaptureBitmap image = MakeFilled(1, 1, RgbColor{255, 128, 8});
  ConvertBmpDepth(image, BmpBitDepth::Bits15, 32);
  const ByteBuffer file = EncodeBmp(image);
  EXPECT_EQ(U16At(file, 28), 16u);
  EXPECT_EQ(U32At(file, 30), 0u);
  EXPECT_EQ(U16At(file, 54), (31u << 10) | (16u << 5) | 1u) << "bit 15 stays zero";
}

// At 4 bytes a pixel no row needs padding; the zero is the unused fourth byte of each pixel.
TEST(BmpOutput, Bits32WritesBlueGreenRedZero) {
  CaptureBitmap image = MakeFilled(2, 1, RgbColor{0x10, 0x20, 0x30});
  ConvertBmpDepth(image, BmpBitDepth::Bits32, 24);
  const ByteBuffer file = EncodeBmp(image);
  EXPECT_EQ(ByteBuffer(file.begin() + 54, file.end()),
            (ByteBuffer{0x30, 0x20, 0x10, 0, 0x30, 0x20, 0x10, 0}));
}

// A positive biHeight means that the bottom row comes first. The F differs between top and bottom,
// so rows written in the wrong order would fail.
TEST(BmpOutput, RowsStandBottomUp) {
  CaptureBitmap image = MakeF();
  const ByteBuffer file = EncodeBmp(image);
  const size_t stride = 20;  // 6 * 3 = 18, padded to 20
  ASSERT_EQ(file.size(), 54 + 5 * stride);
  // The first row after the header is the F's bottom row "R.....".
  EXPECT_EQ(file[54 + 0], 0);    // red pixel: blue 0
  EXPECT_EQ(file[54 + 2], 255);  //            red 255
  // The second pixel starts at byte 3 of the row, and its blue component comes first.
  EXPECT_EQ(file[54 + 3], 255);  // blue pixel: blue 255
  // The last row is the F's top row "RRRR..": its fourth pixel is red.
  EXPECT_EQ(file[54 + 4 * stride + 9 + 2], 255);
  // The 18 pixel bytes are numbers 0 to 17, so 18 is the first of two padding bytes.
  EXPECT_EQ(file[54 + 4 * stride + 18], 0) << "padding";
}

// --- Round trips through the reader in writer_fixtures.h ------------------------

struct RoundTripCase {
  const char* name;
  BmpBitDepth depth;
  int width;
  int height;
};

class BmpRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Every pixel of the gradient has its own colour, so a pixel that lands in the wrong place cannot
// go unnoticed. The first assertion makes sure of this for each size.
TEST_P(BmpRoundTripTest, DecodedPixelsEqualTheImage) {
  const RoundTripCase& c = GetParam();
  const CaptureBitmap original = MakeGradient(c.width, c.height);
  ASSERT_EQ(CountDistinctColors(original), static_cast<size_t>(c.width) * c.height);
  CaptureBitmap image = original;
  ConvertBmpDepth(image, c.depth, 32);
  const Decoded decoded = DecodeBmp(EncodeBmp(image));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, c.width);
  EXPECT_EQ(decoded.height, c.height);
  EXPECT_EQ(decoded.rgb, RgbOf(original));
}

// The widths vary the padding: at 24 bits, 6 pixels take 18 + 2 bytes, 31 take 93 + 3 and 7 take
// 21 + 3. The 32-bit cases need none, and a width of 1 gives the shortest row.
INSTANTIATE_TEST_SUITE_P(TrueColour, BmpRoundTripTest,
                         ::testing::Values(RoundTripCase{"F24", BmpBitDepth::Bits24, 6, 5},
                                           RoundTripCase{"Wide24", BmpBitDepth::Bits24, 31, 3},
                                           RoundTripCase{"Odd24", BmpBitDepth::Bits24, 7, 9},
                                           RoundTripCase{"Odd32", BmpBitDepth::Bits32, 7, 9},
                                           RoundTripCase{"Tall32", BmpBitDepth::Bits32, 1, 17},
                                           RoundTripCase{"Device32", BmpBitDepth::Device, 5, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpOutput, FRoundTripsAt24And32Bits) {
  for (BmpBitDepth depth : {BmpBitDepth::Bits24, BmpBitDepth::Bits32}) {
    CaptureBitmap image = MakeF();
    ConvertBmpDepth(image, depth, 32);
    const Decoded decoded = DecodeBmp(EncodeBmp(image));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.rgb, RgbOf(MakeF())) << "depth code " << static_cast<int>(depth);
  }
}

// The low bits are lost in conversion, so only the bits that were stored are compared.
TEST(BmpOutput, FiveBitDepthsKeepTheTopBitsOfEachComponent) {
  const CaptureBitmap original = MakeGradient(9, 4);
  for (BmpBitDepth depth : {BmpBitDepth::Bits15, BmpBitDepth::Bits16}) {
    CaptureBitmap image = original;
    ConvertBmpDepth(image, depth, 32);
    const Decoded decoded = DecodeBmp(EncodeBmp(image));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const RgbPixels want = RgbOf(original);
    ASSERT_EQ(decoded.rgb.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      // Green, the second byte of each RGB triple, has six bits at depth 16, hence the mask 0xFC.
      // All other components have five and use 0xF8.
      const int keep = (depth == BmpBitDepth::Bits16 && i % 3 == 1) ? 0xFC : 0xF8;
      EXPECT_EQ(decoded.rgb[i] & keep, want[i] & keep) << "byte " << i;
    }
  }
}

// --- Indexed depths -------------------------------------------------------------

TEST(BmpOutput, Bits1SplitsAtHalfTheSumOfTheComponents) {
  // Nearest of black and white: white exactly when R + G + B >= 383.
  CaptureBitmap image;
  // The squared distances to black and white are equal when the sum is 382.5. The colours stand
  // close on both sides of that: 128 + 128 + 127 = 383 becomes white and 127 + 128 + 127 = 382
  // black. {255, 0, 127} and {255, 0, 128} do the same with uneven components, which a
  // green-weighted brightness would sort differently.
  image.Reset(10, 1, 24);
  const RgbColor colors[10] = {{128, 128, 127}, {127, 128, 127}, {255, 255, 255}, {0, 0, 0},
                               {255, 0, 127},   {255, 0, 128},   {255, 128, 0},   {0, 0, 255},
                               {200, 200, 0},   {90, 90, 90}};
  for (int x = 0; x < 10; ++x) image.SetPixel(x, 0, colors[x]);
  ConvertBmpDepth(image, BmpBitDepth::Bits1, 32);
  ASSERT_EQ(image.BitsPerPixel(), 1);
  // 1 0 1 0 0 1 1 0 | 1 0, leftmost in the top bit
  EXPECT_EQ(image.Row(0)[0], 0b10100110);
  // Only the top two bits belong to pixels 8 and 9; the other six stay zero.
  EXPECT_EQ(image.Row(0)[1], 0b10000000);
  const ByteBuffer file = EncodeBmp(image);
  EXPECT_EQ(ByteBuffer(file.begin() + 54, file.begin() + 62),
            (ByteBuffer{0, 0, 0, 0, 255, 255, 255, 0}))
      << "black, then white";
}

// A colour that is in the palette has distance 0 to itself, so pixel x must get index x. This also
// fixes the order of the entries.
TEST(BmpOutput, Bits4MapsTheSixteenColoursToThemselves) {
  const RgbColor table[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                              {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                              {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                              {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  CaptureBitmap image;
  image.Reset(16, 1, 24);
  for (int x = 0; x < 16; ++x) image.SetPixel(x, 0, table[x]);
  ConvertBmpDepth(image, BmpBitDepth::Bits4, 32);
  ASSERT_EQ(image.BitsPerPixel(), 4);
  for (int x = 0; x < 8; ++x) {
    // Byte x holds pixels 2x and 2x + 1; byte 3, for example, is 6 << 4 | 7 = 0x67.
    EXPECT_EQ(image.Row(0)[x], (2 * x) << 4 | (2 * x + 1)) << "byte " << x << ": left pixel high";
  }
  const ByteBuffer file = EncodeBmp(image);
  for (int i = 0; i < 16; ++i) {
    const size_t at = 54 + 4 * static_cast<size_t>(i);
    EXPECT_EQ((ByteBuffer{file[at], file[at + 1], file[at + 2], file[at + 3]}),
              (ByteBuffer{table[i].Blue, table[i].Green, table[i].Red, 0}))
        << "entry " << i;
  }
}

// Dithering would carry the error of one pixel over to its neighbours and break up the even run of
// nines. The squared distance of the filled colour to red is 25 + 100 + 100 = 225. Pixel 3 of row
// 1 is the low half of byte 1, hence 0x97.
TEST(BmpOutput, Bits4TakesTheNearestColourWithoutDithering) {
  CaptureBitmap image = MakeFilled(4, 2, RgbColor{250, 10, 10});  // near red (9)
  image.SetPixel(3, 1, RgbColor{100, 100, 110});                  // near gray (7)
  ConvertBmpDepth(image, BmpBitDepth::Bits4, 32);
  EXPECT_EQ(image.Row(0)[0], 0x99);
  EXPECT_EQ(image.Row(0)[1], 0x99);
  EXPECT_EQ(image.Row(1)[1], 0x97);
}

TEST(BmpOutput, Bits8WritesTheHalftoneTableInFull) {
  const auto& halftone = HalftonePalette();
  CaptureBitmap image;
  image.Reset(256, 1, 24);
  for (int x = 0; x < 256; ++x) image.SetPixel(x, 0, halftone[static_cast<size_t>(x)]);
  ConvertBmpDepth(image, BmpBitDepth::Bits8, 32);
  ASSERT_EQ(image.BitsPerPixel(), 8);
  for (int x = 0; x < 256; ++x) {
    // Compares colours and not indexes, so a colour that stood in the table twice could be matched
    // by either entry.
    EXPECT_EQ(halftone[image.Row(0)[x]], halftone[static_cast<size_t>(x)]) << "pixel " << x;
  }
  const ByteBuffer file = EncodeBmp(image);
  // 54 header bytes and 256 * 4 palette bytes make 1078; the single row of 256 bytes needs no
  // padding.
  ASSERT_EQ(file.size(), 1078u + 256u);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(file[54 + 4 * i], halftone[i].Blue);
    EXPECT_EQ(file[54 + 4 * i + 1], halftone[i].Green);
    EXPECT_EQ(file[54 + 4 * i + 2], halftone[i].Red);
    EXPECT_EQ(file[54 + 4 * i + 3], 0);
  }
  const Decoded decoded = DecodeBmp(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
}

TEST(BmpOutput, Bits8ChoosesTheNearestHalftoneColour) {
  CaptureBitmap image = MakeNoise(64, 16, 7);
  // The conversion works in place, so the source colours have to be copied first.
  const CaptureBitmap original = image;
  ConvertBmpDepth(image, BmpBitDepth::Bits8, 32);
  const auto& halftone = HalftonePalette();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const RgbColor c = original.PixelAt(x, y);
      // Squared distance with equal weights; at most 3 * 255 * 255 = 195,075, well within an int.
      auto distance = [&](const RgbColor& t) {
        const int dr = c.Red - t.Red, dg = c.Green - t.Green, db = c.Blue - t.Blue;
        return dr * dr + dg * dg + db * db;
      };
      int best = 0;
      for (int i = 1; i < 256; ++i) {
        // The strict comparison keeps the lowest index on a tie. The index itself is compared
        // below, so the converter must settle ties in the same way.
        if (distance(halftone[static_cast<size_t>(i)]) <
            distance(halftone[static_cast<size_t>(best)]))
          best = i;
      }
      ASSERT_EQ(image.Row(y)[x], best) << "pixel " << x << "," << y;
    }
}

// --- Palettes and the display's own depth ----------------------------------------

TEST(BmpOutput, APaletteDisplaysPaletteIsWrittenAfterATrueColourHeader) {
  // The pixels stay 24-bit and do not use the palette, yet its 3 * 4 = 12 bytes still move them
  // from offset 54 to 66.
  CaptureBitmap image = MakeFilled(1, 1, kRed);
  image.SetPalette({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  const ByteBuffer file = EncodeBmp(image);
  EXPECT_EQ(U32At(file, 46), 3u) << "biClrUsed";
  EXPECT_EQ(U32At(file, 10), 54u + 12u) << "bfOffBits";
  EXPECT_EQ(U32At(file, 2), 54u + 12u + 4u) << "bfSize";
  EXPECT_EQ(ByteBuffer(file.begin() + 54, file.begin() + 66),
            (ByteBuffer{3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0}));
  // Converted to 32 bits, the image keeps the palette, and so does the file.
  ConvertBmpDepth(image, BmpBitDepth::Bits32, 32);
  EXPECT_EQ(U32At(EncodeBmp(image), 46), 3u);
}

// The indexes are positions in the image's own four entries, not in the halftone table. biClrUsed
// is 4 rather than 256, so the pixels start at 54 + 16 = 70.
TEST(BmpOutput, DeviceOnAPaletteDisplayIndexesAgainstTheImagesPalette) {
  CaptureBitmap image = MakeF();
  image.SetPalette({kBlack, kBlue, kRed, kWhite});
  ConvertBmpDepth(image, BmpBitDepth::Device, 8);
  ASSERT_EQ(image.BitsPerPixel(), 8);
  EXPECT_EQ(image.Row(0)[0], 2);  // red
  EXPECT_EQ(image.Row(0)[5], 1);  // blue
  const ByteBuffer file = EncodeBmp(image);
  EXPECT_EQ(U32At(file, 46), 4u);
  EXPECT_EQ(U32At(file, 10), 54u + 16u);
  const Decoded decoded = DecodeBmp(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.rgb, RgbOf(MakeF()));
}

TEST(BmpOutput, TheSameDepthLeavesTheImageUntouched) {
  CaptureBitmap image = MakeF();
  // The block's address serves as the test: a conversion that allocated a new block, even with
  // equal pixels, would change it.
  const uint8_t* pixels = image.Data();
  ConvertBmpDepth(image, BmpBitDepth::Bits24, 32);
  EXPECT_EQ(image.Data(), pixels) << "no new pixel block for a 24-bit image at code 6";
  ConvertBmpDepth(image, BmpBitDepth::Device, 24);
  EXPECT_EQ(image.Data(), pixels);
}

// Goes from 24 bits through 32 and 4 and back to 24. Nothing is lost, since the F's colours are
// all among the sixteen of the 4-bit palette.
TEST(BmpOutput, ConvertingFromAnotherDepthReadsItsPixels) {
  CaptureBitmap image = MakeF();
  ConvertBmpDepth(image, BmpBitDepth::Bits32, 32);
  ConvertBmpDepth(image, BmpBitDepth::Bits4, 32);
  ConvertBmpDepth(image, BmpBitDepth::Bits24, 32);
  EXPECT_EQ(RgbOf(image), RgbOf(MakeF()));
}

TEST(BmpOutput, TargetBitsPerCode) {
  EXPECT_EQ(BmpTargetBits(BmpBitDepth::Device, 32), 32);
  EXPECT_EQ(BmpTargetBits(BmpBitDepth::Device, 16), 15);
  EXPECT_EQ(BmpTargetBits(BmpBitDepth::Device, 8), 8);
  // A display depth that has no matching BMP depth falls back to 24 bits.
  EXPECT_EQ(BmpTargetBits(BmpBitDepth::Device, 2), 24);
  EXPECT_EQ(BmpTargetBits(BmpBitDepth::Bits15, 32), 15);
  EXPECT_EQ(BmpTargetBits(BmpBitDepth::Bits1, 8), 1);
}

// --- Files ----------------------------------------------------------------------

TEST(BmpOutput, SaveConvertsTheWorkingImageAndItKeepsTheDepth) {
  ScratchDir dir;
  CaptureBitmap image = MakeF();
  // The lambda takes the image by reference, so the conversion made while saving is still visible
  // afterwards. That is why encoding it again must give the very bytes of the file.
  SaveToPath(dir.File("f.bmp"),
             [&](OutputFile& f) { SaveBmpFile(f, image, BmpBitDepth::Device, 32); });
  EXPECT_EQ(image.BitsPerPixel(), 32);
  const ByteBuffer file = ReadAll(dir.File("f.bmp"));
  EXPECT_EQ(file, EncodeBmp(image));
  EXPECT_EQ(U16At(file, 28), 32u);
}

TEST(BmpOutput, AnImageWithoutPixelsGivesAnEmptyFile) {
  ScratchDir dir;
  const std::string path = dir.File("empty.bmp");
  // Puts content at the path first; otherwise an empty result would not show that the old file was
  // replaced.
  WriteFileOver(path);
  CaptureBitmap image;
  EXPECT_TRUE(EncodeBmp(image).empty());
  SaveToPath(path, [&](OutputFile& f) { SaveBmpFile(f, image, BmpBitDepth::Bits24, 32); });
  ASSERT_TRUE(Exists(path));
  EXPECT_EQ(ReadAll(path).size(), 0u) << "the old content is truncated";
}

TEST(BmpOutput, FailedSavesLoseNothing) {
  ExpectFailedSavesLoseNothing(".bmp", [](const std::string& path) {
    // 200 pixels take 600 bytes, already a multiple of 4, so the size is 54 + 600 * 100. The image
    // is built anew in each call, so no attempt sees one converted earlier.
    CaptureBitmap image = MakeNoise(200, 100, 3);  // 60,054 bytes
    SaveToPath(path, [&](OutputFile& f) { SaveBmpFile(f, image, BmpBitDepth::Bits24, 32); });
  });
}

}  // namespace
}  // namespace glim
