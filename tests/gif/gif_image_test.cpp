/*
 * Checks the in-memory side of a GIF image: colour table rules, the settings an image keeps, and
 * how its screen size follows its frames. A TGIFSubImage takes its TGIFImage in the constructor,
 * and its size and position setters update that image's screen even before the frame is in
 * FrameList. An image takes the global settings when it is constructed, so in the settings tests
 * the order of assignment and construction is the point.
 */
#include "gif/gif_image.h"

#include <gtest/gtest.h>

#include <string>

#include "gif/gif_exception.h"
#include "gif/gif_settings.h"
#include "tests/gif/gif_test_support.h"

namespace glim {
namespace {

using gif_test::AddFrame;
using gif_test::SomeColors;

TEST(BitsForColorCountTest, SmallestPowerOfTwoThatHoldsTheTable) {
  // Values on both sides of the powers of two: 32 fits in 5 bits, 33 needs 6. A count of 1 still
  // gives 1, since a stored table has at least 2 entries; 0 is for no table.
  const std::pair<int, int> cases[] = {{0, 0},  {1, 1},  {2, 1},   {3, 2},   {4, 2},   {5, 3},
                                       {8, 3},  {9, 4},  {16, 4},  {17, 5},  {32, 5},  {33, 6},
                                       {64, 6}, {65, 7}, {128, 7}, {129, 8}, {255, 8}, {256, 8}};
  for (auto [count, want] : cases) {
    EXPECT_EQ(BitsForColorCount(count), want) << "count " << count;
  }
}

TEST(GifColorMapTest, HoldsAtMost256EntriesAndRefillingClearsSorted) {
  TGIFLocalColorMap map;
  const auto colors = SomeColors(256);
  map.Assign(colors.data(), 256);
  map.SortedByUse = true;
  // The table is full, so a 257th entry must throw rather than be dropped.
  EXPECT_THROW(map.Add({1, 2, 3}), GIFException);
  // Assign and Clear both drop the sorted flag along with the old entries, so it has to be set
  // after the table is filled.
  map.Assign(colors.data(), 3);
  EXPECT_FALSE(map.SortedByUse);
  EXPECT_EQ(map.EntryCount(), 3);
  EXPECT_EQ(map.Entry(2), (GifRgbEntry{2, 253, 17}));
  map.SortedByUse = true;
  map.Clear();
  EXPECT_FALSE(map.SortedByUse);
  EXPECT_TRUE(map.Empty());
}

using GifImageSettingsTest = gif_test::GifSettingsGuard;

TEST_F(GifImageSettingsTest, ImageKeepsTheSettingsOfItsCreation) {
  GifColorReduction = ColorReductionMethod::Optimized;
  GifReductionBits = 5;
  GifDitherMethod = DitherMethod::Burkes;
  GifCompression = GifCompressionMethod::Rle;
  TGIFImage image;
  // All four globals get a different value, so an image that read them late would fail the checks
  // below.
  GifColorReduction = ColorReductionMethod::Monochrome;
  GifReductionBits = 3;
  GifDitherMethod = DitherMethod::Sierra;
  GifCompression = GifCompressionMethod::Lzw;
  EXPECT_EQ(image.Settings().ColorReduction, ColorReductionMethod::Optimized);
  EXPECT_EQ(image.Settings().ReductionBits, 5);
  EXPECT_EQ(image.Settings().Dither, DitherMethod::Burkes);
  EXPECT_EQ(image.Settings().Compression, GifCompressionMethod::Rle);
  TGIFImage later;
  EXPECT_EQ(later.Settings().ColorReduction, ColorReductionMethod::Monochrome);
  EXPECT_EQ(later.Settings().Dither, DitherMethod::Sierra);
}

TEST_F(GifImageSettingsTest, CompressionChangedAfterCreationDoesNotReachTheFile) {
  std::vector<uint8_t> pixels(64);
  // No two neighbours are equal, so RLE finds no runs while LZW shortens the repeated 0 1 2; the
  // wrong encoder would show in the bytes.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 3);
  GifCompression = GifCompressionMethod::Lzw;
  TGIFImage image;
  AddFrame(image, 8, 8, pixels, SomeColors(4));
  GifCompression = GifCompressionMethod::Rle;
  ByteBuffer have;
  image.SaveToStream(have);

  TGIFImage lzw(gif_test::WithCompression(GifCompressionMethod::Lzw));
  AddFrame(lzw, 8, 8, pixels, SomeColors(4));
  ByteBuffer want;
  lzw.SaveToStream(want);
  EXPECT_EQ(gif_test::Hex(have), gif_test::Hex(want));
}

TEST(GifImageTest, StartsEmpty) {
  TGIFImage image;
  EXPECT_EQ(image.FrameList.Count(), 0);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_TRUE(image.ScreenHeader.GlobalColors.Empty());
  // Version 0 stands for an image with no frame; saving in this state throws.
  EXPECT_EQ(image.Version(), 0);
}

TEST(GifImageTest, FrameSizeGrowsTheScreenOnly) {
  TGIFImage image;
  TGIFSubImage& a = AddFrame(image, 30, 10, std::vector<uint8_t>(300), SomeColors(2));
  EXPECT_EQ(image.Width(), 30);
  EXPECT_EQ(image.Height(), 10);
  // This frame never joins FrameList, yet it grows the screen: 25 + 10 = 35 passes 30, while 2 + 3
  // = 5 stays below 10.
  auto b = std::make_unique<TGIFSubImage>(image);
  b->SetLeft(25);
  b->SetTop(2);
  b->SetWidth(10);
  b->SetHeight(3);
  EXPECT_EQ(image.Width(), 35) << "left + width";
  EXPECT_EQ(image.Height(), 10) << "top + height stays inside";
  a.SetWidth(5);
  EXPECT_EQ(image.Width(), 35) << "the screen never shrinks";
}

TEST(GifImageTest, FramesBeyond65535PixelsAreRefused) {
  TGIFImage image;
  auto frame = std::make_unique<TGIFSubImage>(image);
  EXPECT_THROW(frame->SetWidth(65536), GIFException);
  EXPECT_THROW(frame->SetHeight(-1), GIFException);
  // The left edge counts too: 60000 + 5536 = 65536 is one too many for the file's 16-bit fields,
  // while 5535 ends exactly at 65535.
  frame->SetLeft(60000);
  EXPECT_THROW(frame->SetWidth(5536), GIFException);
  EXPECT_NO_THROW(frame->SetWidth(5535));
  EXPECT_EQ(image.Width(), 65535);
}

TEST(GifImageTest, ClearDropsFramesTablesAndScreen) {
  TGIFImage image;
  AddFrame(image, 3, 2, std::vector<uint8_t>(6), SomeColors(2));
  image.ScreenHeader.GlobalColors.Assign(SomeColors(4).data(), 4);
  image.ScreenHeader.ScreenDescriptor.BackgroundColorIndex = 3;
  // Clear has to reset the screen size itself, since the frame setters can only grow it.
  image.Clear();
  EXPECT_EQ(image.FrameList.Count(), 0);
  EXPECT_TRUE(image.ScreenHeader.GlobalColors.Empty());
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ(image.ScreenHeader.ScreenDescriptor.BackgroundColorIndex, 0);
}

TEST(GifImageTest, NewFrameHasSeparatorAndNothingElse) {
  TGIFImage image;
  TGIFSubImage frame(image);
  EXPECT_EQ(frame.FrameDescriptor.Separator, 0x2C);
  EXPECT_EQ(frame.Width(), 0);
  EXPECT_EQ(frame.Left(), 0);
  EXPECT_TRUE(frame.Empty());
  // Version 1 even for an empty frame, which is why an image with one such frame can be saved.
  EXPECT_EQ(frame.NeededVersion(), 1);
}

}  // namespace
}  // namespace glim
