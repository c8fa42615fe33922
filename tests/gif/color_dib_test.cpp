/*
 * Checks the two adapters between bitmaps and the GIF code: TDIBWriter collects 8-bit rows and
 * hands them over as an IndexedImage, and TDIBReader shows a CaptureBitmap as 24-bit rows. Both
 * number rows from the top and report misuse as a GIFException, whose exact text is compared.
 */
#include "gif/color_dib.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/pixel_rows.h"
#include "gif/gif_exception.h"

namespace glim {
namespace {

// Fails if nothing is thrown or the text differs. An exception of another type is not caught here
// and fails the test in gtest.
void ExpectGifError(const std::function<void()>& f, const std::string& want, const char* name) {
  try {
    f();
    ADD_FAILURE() << name << ": no error, want \"" << want << "\"";
  } catch (const GIFException& e) {
    EXPECT_EQ(e.what(), want) << name;
  }
}

TEST(DIBWriter, ConstructionChecksFormatThenSize) {
  const std::vector<RgbColor> palette = {{1, 2, 3}};
  struct Case {
    const char* name;
    int bits, width, height;
    const char* want;
  } cases[] = {
      {"TwentyFourBits", 24, 4, 4, "Unsupported PixelFormat"},
      {"FourBits", 4, 4, 4, "Unsupported PixelFormat"},
      {"FormatCheckedFirst", 1, 0, 0, "Unsupported PixelFormat"},
      {"ZeroWidth", 8, 0, 4, "Invalid image dimensions"},
      {"ZeroHeight", 8, 4, 0, "Invalid image dimensions"},
      {"NegativeHeight", 8, 4, -4, "Invalid image dimensions"},
  };
  // FormatCheckedFirst is wrong in both depth and size, so its message shows which check runs
  // first.
  for (const auto& c : cases) {
    ExpectGifError([&] { TDIBWriter(c.bits, c.width, c.height, &palette); }, c.want, c.name);
  }
}

// Pixels come out packed, with no padding after the 3-byte rows, and bytes nobody wrote are 0.
// Colour table entries past the palette keep the default colour.
TEST(DIBWriter, RowsFromTheTopAndColourTableFromPalette) {
  const std::vector<RgbColor> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  TDIBWriter writer(8, 3, 2, &palette);
  writer.RowPointer(0)[0] = 2;
  writer.RowPointer(1)[2] = 1;
  const IndexedImage img = writer.TakeImage();
  EXPECT_EQ(img.Width, 3);
  EXPECT_EQ(img.Height, 2);
  EXPECT_EQ(img.Pixels, (std::vector<uint8_t>{2, 0, 0, 0, 0, 1}));
  EXPECT_EQ(img.ImportantColors, 3);
  EXPECT_EQ(img.ColorTable[0], palette[0]);
  EXPECT_EQ(img.ColorTable[2], palette[2]);
  for (int i = 3; i < 256; ++i) EXPECT_EQ(img.ColorTable[static_cast<size_t>(i)], RgbColor{}) << i;
}

TEST(DIBWriter, PaletteSizes) {
  const std::vector<RgbColor> none;
  const std::vector<RgbColor> many(300, RgbColor{9, 9, 9});
  struct Case {
    const char* name;
    const std::vector<RgbColor>* palette;
    int want_n;
  } cases[] = {{"NoPalette", nullptr, 0}, {"EmptyPalette", &none, 0}, {"MoreThan256", &many, 256}};
  // A missing or empty palette is no error: the image still has its pixel, with no important
  // colours. Of 300 colours the first 256 count, as many as an 8-bit index can reach.
  for (const auto& c : cases) {
    TDIBWriter writer(8, 1, 1, c.palette);
    const IndexedImage img = writer.TakeImage();
    EXPECT_EQ(img.ImportantColors, c.want_n) << c.name;
    EXPECT_EQ(img.Pixels.size(), 1u) << c.name;
  }
}

// For height 3 the valid rows are 0 to 2, so -1 and 3 are the nearest wrong ones on either side.
TEST(DIBWriter, RowChecks) {
  TDIBWriter writer(8, 2, 3, nullptr);
  ExpectGifError([&] { writer.RowPointer(-1); }, "Scan line index out of range", "RowMinus1");
  ExpectGifError([&] { writer.RowPointer(3); }, "Scan line index out of range", "RowHeight");
  EXPECT_NO_THROW(writer.RowPointer(2));
  // Taking the image ends the writer's use: from then on both calls throw, even for a row that was
  // valid before.
  writer.TakeImage();
  ExpectGifError([&] { writer.RowPointer(0); }, "Image has no DIB", "RowAfterTake");
  ExpectGifError([&] { writer.TakeImage(); }, "Image has no DIB", "TakeTwice");
}

TEST(DIBReader, ReadsTwentyFourBitRowsFromTheTop) {
  CaptureBitmap image;
  image.Reset(2, 2, 24);
  image.SetPixel(1, 0, {1, 2, 3});
  image.SetPixel(0, 1, {4, 5, 6});
  const TDIBReader reader(image);
  EXPECT_EQ(reader.Width(), 2);
  EXPECT_EQ(reader.Height(), 2);
  const uint8_t* row0 = reader.RowPointer(0);
  const uint8_t* row1 = reader.RowPointer(1);
  // Pixels are stored blue first, so {1, 2, 3} at x = 1 appears as 3, 2, 1 from byte 3 on.
  EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 6), (std::vector<uint8_t>{0, 0, 0, 3, 2, 1}));
  EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 6), (std::vector<uint8_t>{6, 5, 4, 0, 0, 0}));
  ExpectGifError([&] { (void)reader.RowPointer(2); }, "Scan line index out of range", "Row2");
}

// An image a BMP save converted is read at 24 bits from a copy; the image
// itself keeps its depth and bytes.
TEST(DIBReader, OtherDepthsAreReadAsTwentyFourBitsFromACopy) {
  for (int bits : {1, 4, 8, 15, 16, 32}) {
    CaptureBitmap image;
    image.Reset(5, 3, bits);
    for (int y = 0; y < 3; ++y) {
      // Fills the whole stride, padding included, so the comparison at the end notices a change to
      // any byte of the image.
      for (size_t i = 0; i < image.Stride(); ++i)
        image.Row(y)[i] = static_cast<uint8_t>(i * 37 + y);
    }
    // At 4 and 8 bits the pattern also gives indexes beyond these two colours: byte 1 of row 0 is
    // 37, or 0x25.
    if (bits <= 8) image.SetPalette({{10, 20, 30}, {200, 100, 50}});
    // Taken before the reader exists, so a conversion in its constructor would show up as well.
    const std::vector<uint8_t> before(image.Data(), image.Data() + image.SizeBytes());
    const TDIBReader reader(image);
    std::vector<uint8_t> scratch(15);
    for (int y = 0; y < 3; ++y) {
      // RowAsBgr supplies the expected bytes, so this checks that the two agree, not the colours
      // themselves. A row is 5 pixels of 3 bytes, hence 15.
      const uint8_t* want = RowAsBgr(image, y, scratch.data());
      const uint8_t* have = reader.RowPointer(y);
      EXPECT_EQ(std::vector<uint8_t>(have, have + 15), std::vector<uint8_t>(want, want + 15))
          << bits << " bits, row " << y;
    }
    EXPECT_EQ(image.BitsPerPixel(), bits);
    EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + image.SizeBytes()), before);
  }
}

// Compares against fixed bytes instead of RowAsBgr. Black and white read the same in either
// channel order, so only the bit order and the palette lookup matter here.
TEST(DIBReader, OneBitRowsBecomeBlackAndWhite) {
  CaptureBitmap image;
  image.Reset(3, 1, 1);
  image.SetPalette({{0, 0, 0}, {255, 255, 255}});
  image.Row(0)[0] = 0xA0;  // 1 0 1
  const TDIBReader reader(image);
  const uint8_t* row = reader.RowPointer(0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 9),
            (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 255, 255, 255}));
}

}  // namespace
}  // namespace glim
