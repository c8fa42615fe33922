/*
 * Checks the bytes of saved GIF files, from the signature to the trailer. The tests build a
 * TGIFImage, mostly through AddFrame, save it and read fixed offsets: byte 10 for the screen
 * flags, byte 22 for the first frame's flags and byte 23 for the start of its colour table. The
 * last two hold only when no global table comes before the frame. SplitImageData takes the
 * compressed part apart, and giflib serves as an independent reader. The last group goes through
 * SaveToFile in a temporary directory, where Commit must follow a successful save.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gif/gif_exception.h"
#include "gif/gif_image.h"
#include "platform/platform_files.h"
#include "tests/gif/gif_test_support.h"

namespace glim {
namespace {

using gif_test::AddFrame;
using gif_test::DecodeWithGiflib;
using gif_test::Hex;
using gif_test::SomeColors;
using gif_test::SplitImageData;
using gif_test::WithCompression;

// The 256-entry table a Monochrome reduction gives: black, white, 254 black.
std::vector<RgbColor> MonochromeTable() {
  std::vector<RgbColor> table(256);
  table[1] = {255, 255, 255};
  return table;
}

// Starts from an empty buffer, so the signature is at offset 0 and the tests can index the file
// directly.
ByteBuffer Save(TGIFImage& image) {
  ByteBuffer out;
  image.SaveToStream(out);
  return out;
}

// The fixed part is 13 header bytes, 10 descriptor bytes and 256 * 3 table bytes, 791 together;
// the compressed pixel and the trailer add 8.
TEST(GifFileTest, OneBlackPixelIs799Bytes) {
  TGIFImage image(WithCompression(GifCompressionMethod::Lzw));
  AddFrame(image, 1, 1, {0}, MonochromeTable());
  ByteBuffer want = {'G',  'I',  'F',  '8',  '7',  'a',  0x01, 0x00, 0x01, 0x00,
                     0x77, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                     0x01, 0x00, 0x87, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  want.resize(want.size() + 254 * 3, 0x00);
  // Code size 8, a sub-block of 4 bytes, the terminator 00 and the trailer 3B. The 4 bytes hold
  // three 9-bit codes, low bits first: clear 256, pixel 0, end 257. Bit 8 of the clear code gives
  // 00 01; the end code starts at bit 18, so its two set bits land at 18 and 26 and give 04 04.
  for (uint8_t b : {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B}) want.push_back(b);
  ASSERT_EQ(want.size(), 799u);
  EXPECT_EQ(Hex(Save(image)), Hex(want));
}

TEST(GifFileTest, EmptyFrameGivesA14ByteFile) {
  TGIFImage image;
  // The frame has neither size nor pixels and adds no bytes: 6 signature bytes, 7 for the screen
  // and the trailer make 14. It still counts for the version, so this save works where one without
  // a frame fails.
  image.FrameList.Add(std::make_unique<TGIFSubImage>(image));
  EXPECT_EQ(Hex(Save(image)), "47 49 46 38 37 61 00 00 00 00 77 00 00 3B");
}

TEST(GifFileTest, NoFrameIsUnsupportedVersionAndWritesNothing) {
  TGIFImage image;
  // The byte AB shows that the version check comes before the first write: it must be the sole
  // content afterwards.
  ByteBuffer out = {0xAB};
  try {
    image.SaveToStream(out);
    FAIL() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Unsupported GIF version");
  }
  EXPECT_EQ(Hex(out), "AB");
}

TEST(GifFileTest, AppendsAtTheEndOfTheStream) {
  TGIFImage image;
  AddFrame(image, 1, 1, {0}, MonochromeTable());
  ByteBuffer out = {1, 2, 3};
  image.SaveToStream(out);
  ASSERT_EQ(out.size(), 3u + 799u);
  EXPECT_EQ(Hex(out.data(), 9), "01 02 03 47 49 46 38 37 61");
}

TEST(GifFileTest, LayoutOfEveryFileGlimWrites) {
  // 13 + 10 + 768 + 1 + D + 1 + 1 bytes, D the sub-blocks with their lengths.
  std::mt19937 rng(11);
  for (auto method : {GifCompressionMethod::Lzw, GifCompressionMethod::Rle}) {
    for (auto [w, h] : {std::pair{1, 1}, {6, 5}, {64, 3}, {200, 150}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) +
                   (method == GifCompressionMethod::Rle ? " RLE" : " LZW"));
      TGIFImage image(WithCompression(method));
      const std::vector<uint8_t> pixels =
          gif_test::RunImage(rng, static_cast<size_t>(w) * h, 20, 3.0);
      std::vector<RgbColor> table = SomeColors(20);
      table.resize(256);
      AddFrame(image, w, h, pixels, table);
      const ByteBuffer out = Save(image);
      ASSERT_GT(out.size(), 23u + 768u);
      EXPECT_EQ(out[10], 0x77);
      EXPECT_EQ(out[22], 0x87);
      // 791 = 13 + 10 + 768 is the offset of the code size byte; it holds because the table was
      // resized to all 256 entries.
      const auto data = SplitImageData(out.data() + 791, out.size() - 791);
      ASSERT_TRUE(data.WellFormed && data.Terminated);
      EXPECT_EQ(data.MinimumCodeSize, 8);
      size_t d = 0;
      for (size_t i = 0; i < data.BlockLengths.size(); ++i) {
        // A sub-block costs its length byte as well: lengths 255 and 1 give d = 256 + 2 = 258. The
        // terminator is not in BlockLengths and has its own + 1 in the size below.
        d += 1 + data.BlockLengths[i];
        // Only the last sub-block may be short; the others must be full.
        if (i + 1 < data.BlockLengths.size()) {
          EXPECT_EQ(data.BlockLengths[i], 255);
        }
      }
      EXPECT_EQ(out.size(), 13 + 10 + 768 + 1 + d + 1 + 1);
      EXPECT_EQ(out.back(), 0x3B);
    }
  }
}

TEST(GifFileTest, CodeBytesFillSubBlocksOf255) {
  // Alternating 0 and 1 with RLE at 8 bits: one 9-bit code per pixel, the
  // clear code in front and the end code behind (no forced clear before 254
  // codes). 224 pixels are 226 codes = 2034 bits = 255 bytes; 225 pixels
  // are 2043 bits = 256 bytes; 10 pixels are 108 bits = 14 bytes.
  struct Case {
    int Pixels;
    std::vector<int> Want;
  };
  for (const Case& c : {Case{224, {255}}, Case{225, {255, 1}}, Case{10, {14}}}) {
    SCOPED_TRACE(c.Pixels);
    std::vector<uint8_t> pixels(c.Pixels);
    // Neighbours always differ, so no run is longer than one pixel and the number of codes follows
    // from the width.
    for (int i = 0; i < c.Pixels; ++i) pixels[i] = static_cast<uint8_t>(i % 2);
    TGIFImage image(WithCompression(GifCompressionMethod::Rle));
    AddFrame(image, c.Pixels, 1, pixels, MonochromeTable());
    const ByteBuffer out = Save(image);
    const auto data = SplitImageData(out.data() + 791, out.size() - 791);
    ASSERT_TRUE(data.WellFormed && data.Terminated);
    EXPECT_EQ(data.BlockLengths, c.Want);
    // End counts from the code size byte at 791. For 10 pixels it is 1 + 15 + 1 = 17 in a file of
    // 809 bytes, which leaves one byte.
    EXPECT_EQ(data.End, out.size() - 791 - 1) << "only the trailer after the terminator";
  }
}

// One image layout and the screen flags it must give. A 0 in Locals is a frame with an empty
// table; with no table at all both size fields are 7, as for 256 entries.
struct FlagsCase {
  const char* Name;
  int Global;  // entries of the global table
  bool GlobalSorted;
  std::vector<int> Locals;  // entries of each frame's local table
  uint8_t WantScreen;
};

// Bit 7 global table, 6-4 colour resolution, 3 sorted, 2-0 size: the largest
// table of the image, bits - 1, also when only local tables exist.
const FlagsCase kFlagsCases[] = {
    {"Glim", 0, false, {256}, 0x77},         {"NoTablesAtAll", 0, false, {0}, 0x77},
    {"SmallLocal", 0, false, {3}, 0x11},     {"TwoColorsLocal", 0, false, {2}, 0x00},
    {"GlobalOnly", 2, false, {0}, 0x80},     {"GlobalSmallerThanLocal", 16, false, {100}, 0xE6},
    {"GlobalSorted", 20, true, {256}, 0xFF}, {"LargestOfSeveralFrames", 0, false, {4, 40, 9}, 0x55},
};

class ScreenFlagsTest : public testing::TestWithParam<FlagsCase> {};

// Byte 10 follows the 6 signature bytes and two 16-bit screen sizes. Example: of 16 global and 100
// local entries the larger table needs 7 bits, so both fields hold 6, and 80 + 60 + 06 in hex
// gives E6. The frames have no pixels; their tables alone must count.
TEST_P(ScreenFlagsTest, ByteTenOfTheFile) {
  const FlagsCase& c = GetParam();
  TGIFImage image;
  image.ScreenHeader.GlobalColors.Assign(SomeColors(c.Global).data(), c.Global);
  // Must come after Assign, which resets SortedByUse.
  image.ScreenHeader.GlobalColors.SortedByUse = c.GlobalSorted;
  for (int entries : c.Locals) {
    auto frame = std::make_unique<TGIFSubImage>(image);
    frame->LocalColors.Assign(SomeColors(entries).data(), entries);
    image.FrameList.Add(std::move(frame));
  }
  EXPECT_EQ(image.ScreenHeader.ComputeScreenFlags(), c.WantScreen);
  const ByteBuffer out = Save(image);
  EXPECT_EQ(out[10], c.WantScreen);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenFlagsTest, testing::ValuesIn(kFlagsCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GifFileTest, FrameFlagsAndTablePadding) {
  struct Case {
    int Entries;
    bool Sorted;
    uint8_t WantFlags;
    size_t WantTableBytes;
  };
  // Bit 7 local table, bit 5 sorted, 2-0 size; tables pad to a power of two.
  const Case cases[] = {{256, false, 0x87, 768}, {2, false, 0x80, 6},     {20, false, 0x84, 96},
                        {3, true, 0xA1, 12},     {129, false, 0x87, 768}, {1, false, 0x80, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Entries) + " entries");
    TGIFImage image;
    const auto colors = SomeColors(c.Entries);
    TGIFSubImage& frame = AddFrame(image, 2, 1, {0, 0}, colors);
    frame.LocalColors.SortedByUse = c.Sorted;
    const ByteBuffer out = Save(image);
    EXPECT_EQ(out[22], c.WantFlags);
    ASSERT_GT(out.size(), 23 + c.WantTableBytes);
    for (int i = 0; i < c.Entries; ++i) {
      EXPECT_EQ(out[23 + 3 * i], colors[i].Red);
      EXPECT_EQ(out[23 + 3 * i + 1], colors[i].Green);
      EXPECT_EQ(out[23 + 3 * i + 2], colors[i].Blue);
    }
    // Padding must be zero. With 20 entries the table takes 32 * 3 = 96 bytes: colours fill
    // offsets 23 to 82, zeros 83 to 118.
    for (size_t i = 23 + 3 * c.Entries; i < 23 + c.WantTableBytes; ++i) EXPECT_EQ(out[i], 0);
    const auto data =
        SplitImageData(out.data() + 23 + c.WantTableBytes, out.size() - 23 - c.WantTableBytes);
    EXPECT_TRUE(data.WellFormed && data.Terminated) << "image data right after the table";
    EXPECT_EQ(Hex(out.data(), 6), c.Sorted ? "47 49 46 38 39 61" : "47 49 46 38 37 61")
        << "a sorted table needs 89a";
    const auto decoded = DecodeWithGiflib(out);
    ASSERT_TRUE(decoded.Ok) << decoded.Error;
    // The reader sees the padded count: 32 for 20 entries, 2 for a single one.
    EXPECT_EQ(decoded.Frames.at(0).LocalMap.size(), c.WantTableBytes / 3);
  }
}

TEST(GifFileTest, VersionIsTheHighestAnyFrameNeeds) {
  TGIFImage image;
  AddFrame(image, 1, 1, {0}, SomeColors(2));
  // The sorted table needs version 2 (89a), the plain ones 1 (87a). It sits between two plain
  // frames, so taking the version of just the first or the last frame would fail.
  AddFrame(image, 1, 1, {0}, SomeColors(2)).LocalColors.SortedByUse = true;
  AddFrame(image, 1, 1, {0}, SomeColors(2));
  EXPECT_EQ(image.Version(), 2);
  EXPECT_EQ(Hex(Save(image).data(), 6), "47 49 46 38 39 61");
}

TEST(GifFileTest, AnyCompressionValueButRleMeansLzw) {
  std::vector<uint8_t> pixels(300);
  // Runs of 7 equal pixels that cycle through 0 to 4, so the two encoders produce different code
  // streams.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 7) % 5);
  auto save = [&](GifCompressionMethod m) {
    TGIFImage image(WithCompression(m));
    AddFrame(image, 30, 10, pixels, MonochromeTable() /* 256 entries */);
    return Save(image);
  };
  const ByteBuffer lzw = save(GifCompressionMethod::Lzw);
  const ByteBuffer rle = save(GifCompressionMethod::Rle);
  EXPECT_NE(Hex(lzw), Hex(rle));
  // Each of these values must give the same bytes as Lzw. A plain choice of RLE or else LZW keeps
  // that; a switch that rejects unknown values would not.
  for (int code : {2, 7, 255}) {
    EXPECT_EQ(Hex(save(static_cast<GifCompressionMethod>(code))), Hex(lzw)) << "code " << code;
  }
}

TEST(GifFileTest, FrameWhosePixelsDoNotMatchItsSizeIsRefused) {
  TGIFImage image;
  // 15 indices for 16 pixels. AddFrame accepts them; the mismatch is caught by the save.
  AddFrame(image, 4, 4, std::vector<uint8_t>(15, 0), SomeColors(4));
  ByteBuffer out;
  EXPECT_THROW(image.SaveToStream(out), GIFException);
}

// ---- SaveToFile

class GifSaveToFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("glim_gif_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Reads raw characters, so whitespace and line ends survive. A file that cannot be opened gives
  // an empty buffer, not an error.
  static ByteBuffer ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), {});
  }

  // Writes `image` to `path` and commits the file, as the program does.
  static void SaveTo(TGIFImage& image, const std::string& path) {
    // If SaveToFile throws, Commit is not reached and the output object goes away uncommitted. The
    // failure tests below depend on this order.
    const auto file = PlatformCreateOutputFile(path);
    image.SaveToFile(*file);
    file->Commit();
  }

  std::filesystem::path dir_;
};

TEST_F(GifSaveToFileTest, WritesWhatSaveToStreamGivesAndReplacesAnOlderFile) {
  const std::string path = (dir_ / "shot.gif").string();
  {
    TGIFImage big;
    // The first file is longer than the second, so bytes left over from it would show in the
    // comparison.
    AddFrame(big, 50, 40, std::vector<uint8_t>(2000, 7), MonochromeTable());
    SaveTo(big, path);
  }
  TGIFImage image;
  AddFrame(image, 1, 1, {0}, MonochromeTable());
  SaveTo(image, path);
  EXPECT_EQ(Hex(ReadFile(path)), Hex(Save(image)));
}

// An image that cannot be encoded writes nothing: the earlier file stays and
// no partial file is left anywhere.
TEST_F(GifSaveToFileTest, EncoderFailureKeepsTheEarlierFile) {
  std::mt19937 rng(5);
  std::vector<uint8_t> pixels(3000);
  // Random indices compress poorly, so a good deal of code data exists before the bad pixel at
  // 2500 stops the encoder.
  for (auto& p : pixels) p = static_cast<uint8_t>(rng() % 4);
  pixels[2500] = 4;  // not in the 4-entry table
  TGIFImage image;
  AddFrame(image, 100, 30, pixels, SomeColors(4));
  const std::string path = (dir_ / "broken.gif").string();
  // The temporary stream closes at the end of this statement, so the old content is written out
  // before SaveTo runs.
  std::ofstream(path, std::ios::binary) << "earlier";
  try {
    SaveTo(image, path);
    FAIL() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Color not in color table");
  }
  EXPECT_EQ(ReadFile(path), (ByteBuffer{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  // Counts directory entries: a temporary file left beside the target would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(GifSaveToFileTest, NoFrameCreatesNoFile) {
  TGIFImage image;
  const std::string path = (dir_ / "none.gif").string();
  // SaveTo creates the output object before the save fails, and even that must not leave a file at
  // the path.
  EXPECT_THROW(SaveTo(image, path), GIFException);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace glim
