/*
 * Checks EncodeTiff byte by byte and through libtiff. The tests are grouped by three layouts: RGB
 * pixels (C), a palette with 4- or 8-bit indices (B) and 1-bit pixels (A). These differ in what
 * precedes the pixels, and so in the offsets the directory must hold. ReadIfd turns the directory
 * into a map by tag and checks its layout on the way; DecodeThroughFile puts the bytes on disk,
 * where DecodeTiffFile reads them. The last tests cover empty and oversized images and saving.
 */
#include "output/tiff_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "tests/output/writer_fixtures.h"

namespace glim {
namespace {

using namespace testing_writers;

// One 12-byte directory entry without its tag. value is the last 4 bytes as one number: the value
// itself if it fits, else the file offset of the data. A single 16-bit value reads correctly too,
// as the two bytes behind it are 0.
struct Entry {
  uint32_t type;
  uint32_t count;
  uint32_t value;
};

// The directory the header points at, by tag; fails the test on a bad layout.
std::map<uint32_t, Entry> ReadIfd(const ByteBuffer& file, uint32_t* entry_count = nullptr) {
  std::map<uint32_t, Entry> entries;
  const uint32_t at = U32At(file, 4);
  const uint32_t count = U16At(file, at);
  // The count as stored in the file; the size of the map would hide a repeated tag.
  if (entry_count != nullptr) *entry_count = count;
  uint32_t previous_tag = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Two bytes of count, then 12 per entry: with the directory at 46, entry 1 starts at 60.
    const size_t e = at + 2 + 12 * size_t{i};
    const uint32_t tag = U16At(file, e);
    // Strictly greater, so a repeated tag fails as well.
    EXPECT_GT(tag, previous_tag) << "tags ascend";
    previous_tag = tag;
    entries[tag] = Entry{U16At(file, e + 2), U32At(file, e + 4), U32At(file, e + 8)};
  }
  EXPECT_EQ(U32At(file, at + 2 + 12 * size_t{count}), 0u) << "next IFD offset";
  EXPECT_EQ(at + 2 + 12 * size_t{count} + 4, file.size()) << "the IFD ends the file";
  return entries;
}

Decoded DecodeThroughFile(const ByteBuffer& bytes) {
  ScratchDir dir;
  const std::string path = dir.File("x.tif");
  // The stream is a temporary that closes at the end of this statement, so the bytes are written
  // out before the decoder opens the path. Binary mode keeps Windows from expanding bytes equal to
  // 10.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return DecodeTiffFile(path);
}

// --- Layout C, byte for byte --------------------------------------------------

TEST(TiffWriter, OneBluePixelIsThisFile) {
  // Before the pixels come 8 + 8 + 8 + 6 + 13 = 43 bytes, after them 2 + 15 * 12 + 4 = 186 for the
  // directory. Together they are the 229 used in the tests below; one pixel of 3 bytes gives 232.
  const CaptureBitmap image = MakeFilled(1, 1, kBlue);
  // clang-format off
  const ByteBuffer want = {
      'I', 'I', 42, 0, 46, 0, 0, 0,                             // header, IFD at 46
      96, 0, 0, 0, 1, 0, 0, 0,                                  // @8  XResolution 96/1
      96, 0, 0, 0, 1, 0, 0, 0,                                  // @16 YResolution 96/1
      8, 0, 8, 0, 8, 0,                                         // @24 BitsPerSample
      'G', 'l', 'i', 'm', 'm', 'e', 'r', 's', 't', 'r', 'o', 'k', 'e',  // @30, no zero
      0, 0, 255,                                                // @43 red, green, blue
      15, 0,                                                    // @46 15 entries
      0xFE, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0,                    // NewSubfileType 0
      0x00, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                    // ImageWidth 1
      0x01, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                    // ImageLength 1
      0x02, 1, 3, 0, 3, 0, 0, 0, 24, 0, 0, 0,                   // BitsPerSample @24
      0x03, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                    // Compression none
      0x06, 1, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,                    // Photometric RGB
      0x11, 1, 4, 0, 1, 0, 0, 0, 43, 0, 0, 0,                   // StripOffsets 43
      0x15, 1, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0,                    // SamplesPerPixel 3
      0x16, 1, 4, 0, 1, 0, 0, 0, 1, 0, 0, 0,                    // RowsPerStrip 1
      0x17, 1, 4, 0, 1, 0, 0, 0, 3, 0, 0, 0,                    // StripByteCounts 3
      0x1A, 1, 5, 0, 1, 0, 0, 0, 8, 0, 0, 0,                    // XResolution @8
      0x1B, 1, 5, 0, 1, 0, 0, 0, 16, 0, 0, 0,                   // YResolution @16
      0x1C, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                    // PlanarConfiguration 1
      0x28, 1, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,                    // ResolutionUnit inch
      0x31, 1, 2, 0, 13, 0, 0, 0, 30, 0, 0, 0,                  // Software, 13 @30
      0, 0, 0, 0,                                               // no next IFD
  };
  // clang-format on
  ASSERT_EQ(want.size(), 232u);
  EXPECT_EQ(EncodeTiff(image), want);
}

struct SizeCase {
  int width;
  int height;
};

class TiffRgbSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TiffRgbSizeTest, FileIs229PlusThreeBytesPerPixel) {
  const auto [w, h] = GetParam();
  const CaptureBitmap image = MakeGradient(w, h);
  const ByteBuffer file = EncodeTiff(image);
  // A 3 by 2 image has 18 pixel bytes, so the file has 247 and the directory starts at 61.
  const uint32_t pixels = 3u * static_cast<uint32_t>(w * h);
  ASSERT_EQ(file.size(), 229u + pixels);
  EXPECT_EQ(U32At(file, 4), 43u + pixels) << "the header points past the pixels";
  uint32_t count = 0;
  // Reading ifd[...] adds a zero entry for a tag that is not there, so a missing tag shows up as a
  // value of 0.
  auto ifd = ReadIfd(file, &count);
  EXPECT_EQ(count, 15u);
  EXPECT_EQ(ifd[256].value, static_cast<uint32_t>(w));
  EXPECT_EQ(ifd[257].value, static_cast<uint32_t>(h));
  // RowsPerStrip equals the height, so the whole image is one strip.
  EXPECT_EQ(ifd[278].value, static_cast<uint32_t>(h));
  EXPECT_EQ(ifd[279].value, pixels);
  EXPECT_EQ(ifd[273].value, 43u);
  // No row padding: the pixel block is the rows back to back, red first.
  EXPECT_EQ(ByteBuffer(file.begin() + 43, file.begin() + 43 + pixels), RgbOf(image));
  const Decoded decoded = DecodeThroughFile(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.rgb, RgbOf(image));
}

// None of these widths gives rows of a multiple of 4 bytes (3, 9, 18, 15 and 99), so padding to 4
// would be noticed.
INSTANTIATE_TEST_SUITE_P(Sizes, TiffRgbSizeTest,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{3, 2}, SizeCase{6, 5},
                                           SizeCase{5, 1}, SizeCase{1, 7}, SizeCase{33, 17}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(TiffWriter, AWhitePixelIsThreeFullBytes) {
  const ByteBuffer file = EncodeTiff(MakeFilled(1, 1, kWhite));
  EXPECT_EQ(ByteBuffer(file.begin() + 43, file.begin() + 46), (ByteBuffer{255, 255, 255}));
}

TEST(TiffWriter, TheFRoundTripsThroughLibtiff) {
  const CaptureBitmap image = MakeF();
  ASSERT_EQ(CountDistinctColors(image), 2u);
  const Decoded decoded = DecodeThroughFile(EncodeTiff(image));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, 6);
  EXPECT_EQ(decoded.height, 5);
  EXPECT_EQ(decoded.rgb, RgbOf(image));
}

TEST(TiffWriter, NoiseRoundTripsThroughLibtiff) {
  const CaptureBitmap image = MakeNoise(101, 37, 11);
  const Decoded decoded = DecodeThroughFile(EncodeTiff(image));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.rgb, RgbOf(image));
}

TEST(TiffWriter, ThirtyTwoBitsGiveTheSameFileAsTwentyFour) {
  const CaptureBitmap image = MakeGradient(7, 3);
  CaptureBitmap wide;
  wide.Reset(7, 3, 32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      const RgbColor c = image.PixelAt(x, y);
      uint8_t* p = wide.Row(y) + 4 * x;
      // The fourth byte is not 0 here, so copying it into the file would show.
      p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red, p[3] = 0xEE;
    }
  EXPECT_EQ(EncodeTiff(wide), EncodeTiff(image));
}

TEST(TiffWriter, SixteenBitsAreExpandedToLayoutC) {
  CaptureBitmap image;
  image.Reset(2, 1, 16);
  // Pixels are little-endian 5-6-5: the bytes 0x00, 0xF8 are 0xF800, with the top five bits full.
  // A full 31 must become 255, not the 248 that a plain shift gives.
  image.Row(0)[0] = 0x00, image.Row(0)[1] = 0xF8;  // pure red
  image.Row(0)[2] = 0x1F, image.Row(0)[3] = 0x00;  // pure blue
  const ByteBuffer file = EncodeTiff(image);
  ASSERT_EQ(file.size(), 229u + 6u);
  EXPECT_EQ(ByteBuffer(file.begin() + 43, file.begin() + 49), (ByteBuffer{255, 0, 0, 0, 0, 255}));
}

// --- Layout B -------------------------------------------------------------------

CaptureBitmap MakeIndexed(int width, int height, int bits, std::vector<RgbColor> palette) {
  CaptureBitmap image;
  image.Reset(width, height, bits);
  image.SetPalette(std::move(palette));
  return image;
}

TEST(TiffWriter, EightBitsPutTheColorMapAt8AndThePixelsAt1573) {
  CaptureBitmap image = MakeIndexed(5, 3, 8, {kBlack, kRed, {10, 20, 30}});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.Row(y)[x] = static_cast<uint8_t>((x + y) % 3);
  const ByteBuffer file = EncodeTiff(image);
  uint32_t count = 0;
  auto ifd = ReadIfd(file, &count);
  EXPECT_EQ(count, 15u);
  EXPECT_EQ(ifd[320].type, 3u);
  // Three runs of 256 values of 16 bits take 1536 bytes from offset 8. The two resolutions follow
  // at 1544 and 1552, the 13-byte software name at 1560 and the pixels at 1573.
  EXPECT_EQ(ifd[320].count, 768u);
  EXPECT_EQ(ifd[320].value, 8u);
  EXPECT_EQ(ifd[262].value, 3u) << "palette colour";
  EXPECT_EQ(ifd[258].value, 8u);
  EXPECT_EQ(ifd[273].value, 1573u) << "8 + 1536 + 29";
  EXPECT_EQ(ifd[279].value, 15u);
  EXPECT_EQ(ifd[282].value, 1544u);
  EXPECT_EQ(ifd[283].value, 1552u);
  EXPECT_EQ(ifd[305].value, 1560u);
  // c is stored as c * 256: reds, then greens, then blues.
  EXPECT_EQ(U16At(file, 8 + 2 * 1), 255u * 256);        // red of entry 1
  EXPECT_EQ(U16At(file, 8 + 2 * 2), 10u * 256);         // red of entry 2
  // Each colour run is 256 * 2 = 512 bytes long, so green starts 512 and blue 1024 bytes behind
  // red.
  EXPECT_EQ(U16At(file, 8 + 512 + 2 * 2), 20u * 256);   // green of entry 2
  EXPECT_EQ(U16At(file, 8 + 1024 + 2 * 2), 30u * 256);  // blue of entry 2
  EXPECT_EQ(U16At(file, 8 + 2 * 3), 0u) << "missing entries are zero";
  EXPECT_EQ(file[1573], 0);
  EXPECT_EQ(file[1574], 1);
  const Decoded decoded = DecodeThroughFile(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.rgb[3 * 1 + 0], 255) << "pixel 1 is red";
  EXPECT_EQ(decoded.rgb[3 * 2 + 2], 30) << "pixel 2 is 10, 20, 30";
}

TEST(TiffWriter, FourBitsDropTheLastWidthMod4Columns) {
  CaptureBitmap image = MakeIndexed(7, 2, 4, {kBlack, kWhite, kRed});
  // Two pixels per byte, high half first: row 0 is 1, 2, 0, 1, 2, 2, 2. The 4 columns kept are the
  // bytes 0x12, 0x01, which the palette turns into white, red, black, white.
  image.Row(0)[0] = 0x12, image.Row(0)[1] = 0x01, image.Row(0)[2] = 0x22, image.Row(0)[3] = 0x20;
  // Bytes 2 and 3 of this row are not set, as they belong to the dropped columns 4 to 6.
  image.Row(1)[0] = 0x21, image.Row(1)[1] = 0x10;
  const ByteBuffer file = EncodeTiff(image);
  auto ifd = ReadIfd(file);
  EXPECT_EQ(ifd[256].value, 4u) << "7 rounded down to a multiple of 4";
  EXPECT_EQ(ifd[279].value, 4u) << "2 bytes per row";
  EXPECT_EQ(ifd[320].count, 48u);
  const uint32_t strip = ifd[273].value;
  // A map of 3 * 16 values takes 96 bytes, so the strip starts at 133.
  EXPECT_EQ(strip, 8u + 96u + 29u);
  EXPECT_EQ(ByteBuffer(file.begin() + strip, file.begin() + strip + 4),
            (ByteBuffer{0x12, 0x01, 0x21, 0x10}));
  const Decoded decoded = DecodeThroughFile(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, 4);
  EXPECT_EQ(decoded.rgb, (RgbPixels{255, 255, 255, 255, 0,   0,   0,   0,   0,   255, 255, 255,
                                    255, 0,   0,   255, 255, 255, 255, 255, 255, 0,   0,   0}));
}

// --- Layout A -------------------------------------------------------------------

TEST(TiffWriter, OneBitHas14EntriesAndItsPixelsAt8) {
  CaptureBitmap image = MakeIndexed(10, 2, 1, {kBlack, kWhite});
  // The highest bit is the leftmost pixel: row 0 reads 1011000001, and the low 6 bits of its
  // second byte are unused.
  image.Row(0)[0] = 0b10110000, image.Row(0)[1] = 0b01000000;
  image.Row(1)[0] = 0b00000001, image.Row(1)[1] = 0b10000000;
  const ByteBuffer file = EncodeTiff(image);
  uint32_t count = 0;
  auto ifd = ReadIfd(file, &count);
  EXPECT_EQ(count, 14u);
  // The pixels come first in this layout, so the later offsets depend on their 4 bytes:
  // resolutions at 12 and 20, the name at 28, the directory at 41. Its size is 2 + 14 * 12 + 4 =
  // 174.
  EXPECT_EQ(file.size(), 8u + 4u + 16u + 13u + 174u);
  EXPECT_EQ(ifd[273].value, 8u);
  EXPECT_EQ(ifd[279].value, 4u) << "(10 + 7) / 8 = 2 bytes, 2 rows";
  EXPECT_EQ(ifd[262].value, 1u) << "BlackIsZero";
  EXPECT_EQ(ifd[258].value, 1u);
  // count does not add the tag to the map, as ifd[284] would.
  EXPECT_EQ(ifd.count(284), 0u) << "no PlanarConfiguration";
  EXPECT_EQ(ifd[282].value, 12u);
  EXPECT_EQ(ifd[305].value, 28u);
  EXPECT_EQ(ByteBuffer(file.begin() + 8, file.begin() + 12),
            (ByteBuffer{0b10110000, 0b01000000, 0b00000001, 0b10000000}));
  const Decoded decoded = DecodeThroughFile(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.rgb[0], 255) << "bit 1 is white";
  EXPECT_EQ(decoded.rgb[3], 0);
  EXPECT_EQ(decoded.rgb[3 * 9], 255) << "pixel 9 of row 0";
  EXPECT_EQ(decoded.rgb[3 * (10 + 7)], 255) << "pixel 7 of row 1";
}

// --- Empty, too large, files ----------------------------------------------------

TEST(TiffWriter, AnImageWithoutPixelsGivesAnEmptyFile) {
  ScratchDir dir;
  const std::string path = dir.File("empty.tif");
  // Saving an empty image must still replace these contents and leave a file of length 0.
  WriteFileOver(path);
  EXPECT_TRUE(EncodeTiff(CaptureBitmap()).empty());
  SaveToPath(path, [](OutputFile& f) { SaveTiffFile(f, CaptureBitmap()); });
  ASSERT_TRUE(Exists(path));
  EXPECT_EQ(ReadAll(path).size(), 0u);
}

TEST(TiffWriter, ASideAbove65535IsRefusedAndLeavesTheEarlierFile) {
  ScratchDir dir;
  const std::string path = dir.File("wide.tif");
  WriteFileOver(path);
  CaptureBitmap image;
  // Width and height are stored as 16-bit values, so a side one above the limit cannot be
  // expressed.
  image.Reset(kMaxTiffSide + 1, 1, 24);
  EXPECT_THROW(EncodeTiff(image), TiffError);
  EXPECT_THROW(SaveToPath(path, [&](OutputFile& f) { SaveTiffFile(f, image); }), TiffError);
  // The exception passes through SaveToPath, the old text survives, and no temporary file may stay
  // beside it.
  EXPECT_EQ(ReadAll(path), ByteBuffer({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"wide.tif"});
  // The limit itself is still accepted.
  image.Reset(kMaxTiffSide, 1, 24);
  EXPECT_EQ(EncodeTiff(image).size(), 229u + 3u * kMaxTiffSide);
}

TEST(TiffWriter, SaveWritesTheEncodedBytes) {
  ScratchDir dir;
  const CaptureBitmap image = MakeF();
  SaveToPath(dir.File("f.tif"), [&](OutputFile& f) { SaveTiffFile(f, image); });
  EXPECT_EQ(ReadAll(dir.File("f.tif")), EncodeTiff(image));
}

TEST(TiffWriter, FailedSavesLoseNothing) {
  ExpectFailedSavesLoseNothing(".tif", [](const std::string& path) {
    // 200 * 100 * 3 pixel bytes make a file of 60,229 bytes.
    SaveToPath(path, [](OutputFile& f) { SaveTiffFile(f, MakeNoise(200, 100, 5)); });
  });
}

}  // namespace
}  // namespace glim
