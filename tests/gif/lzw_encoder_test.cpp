#include "gif/lzw_encoder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gif/gif_exception.h"
#include "tests/gif/gif_test_support.h"

namespace glim {
namespace {

using gif_test::Code;
using gif_test::Hex;
using gif_test::ReadCodes;
using gif_test::SplitImageData;

ByteBuffer EncodeLzw(int bits, int w, int h, const std::vector<uint8_t>& pixels, int colors) {
  ByteBuffer out;
  TLZWEncoder().EncodeImage(out, bits, w, h, pixels.empty() ? nullptr : pixels.data(), colors);
  return out;
}

struct BytesCase {
  const char* Name;
  int Bits, Width, Height;
  std::vector<uint8_t> Pixels;
  int Colors;
  std::vector<uint8_t> Want;
};

// Each expectation was worked out by hand from the GIF89a code packing
// (codes least significant bit first, bytes filled from bit 0 up).
const BytesCase kBytesCases[] = {
    // clear 256, 0, end 257 at 9 bits = 27 bits in 4 bytes.
    {"OnePixel8Bit", 8, 1, 1, {0}, 256, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
    // Minimum code size 2 for a 2-colour table: 4, 0, 5 at 3 bits.
    {"OnePixel2Colors", 1, 1, 1, {0}, 2, {0x02, 0x02, 0x44, 0x01, 0x00}},
    // 256, 0, 258, 259, 260, 257: the strings 0, 00, 000, 0000.
    {"TenZeros",
     8,
     10,
     1,
     std::vector<uint8_t>(10, 0),
     256,
     {0x08, 0x07, 0x00, 0x01, 0x08, 0x1C, 0x48, 0x30, 0x20, 0x00}},
    // No pixels: the end code alone, 257 at 9 bits.
    {"ZeroWidth", 8, 0, 5, {}, 256, {0x08, 0x02, 0x01, 0x01, 0x00}},
    {"ZeroHeight", 8, 5, 0, {}, 256, {0x08, 0x02, 0x01, 0x01, 0x00}},
    // 3 bits per pixel, pixels 1 2 1 2: 8, 1, 2, 10 (the string 12), 11 (end).
    // 8=000|1, 1=0001, 2=0010, 10=1010, 9=1001 at 4 bits.
    // The ten-pixel frame of docs/formats/lzw.md: 4 1 1 2 at 3 bits, then
    // 2 6 8 6 5 at 4 bits, 32 bits in all.
    {"TenPixels2Bits",
     2,
     10,
     1,
     {1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
     4,
     {0x02, 0x04, 0x4C, 0x24, 0x86, 0x56, 0x00}},
    {"Repeat3Bits", 3, 4, 1, {1, 2, 1, 2}, 8, {0x03, 0x03, 0x18, 0xA2, 0x09, 0x00}},
};

class LzwBytesTest : public testing::TestWithParam<BytesCase> {};

TEST_P(LzwBytesTest, WritesTheseBytes) {
  const BytesCase& c = GetParam();
  const ByteBuffer have = EncodeLzw(c.Bits, c.Width, c.Height, c.Pixels, c.Colors);
  EXPECT_EQ(Hex(have), Hex(c.Want));
}

INSTANTIATE_TEST_SUITE_P(Examples, LzwBytesTest, testing::ValuesIn(kBytesCases),
                         [](const auto& info) { return std::string(info.param.Name); });

std::vector<uint8_t> RandomPixels(size_t n, int colors, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, colors - 1);
  std::vector<uint8_t> pixels(n);
  for (auto& p : pixels) p = static_cast<uint8_t>(pick(rng));
  return pixels;
}

// Between two clear codes the encoder assigns codes clear + 2 to 4094, one
// after each code it writes, and writes one more code before the clear:
// 4094 - 2^bits codes. The widths follow the decoder's table, so the code
// written while the next free code is 512 (the 255th) is still 9 bits.
TEST(LzwEncoderTest, ClearsAfterCode4094AndWidensAtTheDecodersPace) {
  for (int bits = 2; bits <= 8; ++bits) {
    SCOPED_TRACE("bits " + std::to_string(bits));
    const auto pixels = RandomPixels(200000, 1 << bits, 7u + bits);
    const ByteBuffer out = EncodeLzw(bits, 1000, 200, pixels, 1 << bits);
    const auto data = SplitImageData(out.data(), out.size());
    ASSERT_TRUE(data.WellFormed && data.Terminated);
    const auto codes = ReadCodes(bits, data.Codes);
    const int clear = 1 << bits;
    ASSERT_GT(codes.size(), 5000u);
    ASSERT_EQ(codes[0], (Code{clear, bits + 1}));

    size_t second = 1;
    while (second < codes.size() && codes[second].Value != clear) ++second;
    ASSERT_LT(second, codes.size());
    EXPECT_EQ(second - 1, static_cast<size_t>(4094 - clear)) << "codes between the clears";
    EXPECT_EQ(codes[second].Width, 12) << "the clear code keeps the width before it";
    EXPECT_EQ(codes[second + 1].Width, bits + 1) << "the width falls back after a clear";

    int maxCode = 0;
    for (const Code& c : codes) maxCode = std::max(maxCode, c.Value);
    EXPECT_LE(maxCode, 4094);
    if (bits == 8) {
      EXPECT_EQ(codes[255].Width, 9) << "the code written while the next free code is 512";
      EXPECT_EQ(codes[256].Width, 10);
    }
  }
}

// Textbook LZW over a std::map, with glim's one rule of its own: when the
// next free code reaches 4095, write a clear code instead of assigning it.
std::vector<int> ReferenceCodes(const std::vector<uint8_t>& pixels, int minimumCodeSize) {
  const int clear = 1 << minimumCodeSize;
  std::map<std::pair<int, int>, int> table;
  int nextFree = clear + 2;
  std::vector<int> codes = {clear};
  int prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const auto found = table.find({prefix, pixels[i]});
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    codes.push_back(prefix);
    if (nextFree < 4095) {
      table[{prefix, pixels[i]}] = nextFree++;
    } else {
      codes.push_back(clear);
      table.clear();
      nextFree = clear + 2;
    }
    prefix = pixels[i];
  }
  codes.push_back(prefix);
  codes.push_back(clear + 1);
  return codes;
}

TEST(LzwEncoderTest, SameCodesAsTextbookLzw) {
  std::mt19937 rng(17);
  for (int bits : {1, 2, 3, 5, 8}) {
    for (double meanRun : {1.0, 3.0, 50.0, 2000.0}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + ", runs of " + std::to_string(meanRun));
      const int colors = 1 << bits;
      const auto pixels = gif_test::RunImage(rng, 120000, colors, meanRun);
      const ByteBuffer out = EncodeLzw(bits, 400, 300, pixels, colors);
      const auto data = SplitImageData(out.data(), out.size());
      ASSERT_TRUE(data.WellFormed && data.Terminated);
      const auto have = gif_test::Values(ReadCodes(data.MinimumCodeSize, data.Codes));
      const auto want = ReferenceCodes(pixels, data.MinimumCodeSize);
      ASSERT_EQ(have.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(have[i], want[i]) << "code " << i;
    }
  }
}

struct BadCase {
  const char* Name;
  int Bits, Colors;
  size_t BadAt;  // index of the pixel equal to the colour count
  size_t Count;
};

const BadCase kBadCases[] = {
    {"FirstPixel", 8, 200, 0, 50},    {"SecondPixel", 8, 200, 1, 50}, {"Middle", 2, 3, 700, 2000},
    {"LastPixel", 4, 16, 1999, 2000}, {"TwoColors", 1, 2, 10, 20},
};

class LzwBadPixelTest : public testing::TestWithParam<BadCase> {};

TEST_P(LzwBadPixelTest, StopsWithColorNotInColorTable) {
  const BadCase& c = GetParam();
  auto pixels = RandomPixels(c.Count, c.Colors, 3);
  pixels[c.BadAt] = static_cast<uint8_t>(c.Colors);
  ByteBuffer out;
  try {
    TLZWEncoder().EncodeImage(out, c.Bits, static_cast<int>(c.Count), 1, pixels.data(), c.Colors);
    FAIL() << "no error for pixel " << c.Colors << " in a table of " << c.Colors;
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Color not in color table");
  }
  // What the sub-block writer held is out; the terminator is not.
  const auto data = SplitImageData(out.data(), out.size());
  EXPECT_TRUE(data.WellFormed) << Hex(out);
  EXPECT_FALSE(data.Terminated) << Hex(out);
  EXPECT_EQ(data.End, out.size());

  // One below the colour count is accepted.
  pixels[c.BadAt] = static_cast<uint8_t>(c.Colors - 1);
  ByteBuffer good;
  EXPECT_NO_THROW(TLZWEncoder().EncodeImage(good, c.Bits, static_cast<int>(c.Count), 1,
                                            pixels.data(), c.Colors));
}

INSTANTIATE_TEST_SUITE_P(Cases, LzwBadPixelTest, testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LzwEncoderTest, BadFirstPixelLeavesTheClearCodesFullByte) {
  // Clear 256 at 9 bits puts one whole byte (0x00) into the writer.
  const std::vector<uint8_t> pixels = {9};
  ByteBuffer out;
  EXPECT_THROW(TLZWEncoder().EncodeImage(out, 3, 1, 1, pixels.data(), 5), GIFException);
  // Minimum code size 3: clear 8 at 4 bits is half a byte, so nothing is out.
  EXPECT_EQ(Hex(out), "03");
  out.clear();
  EXPECT_THROW(TLZWEncoder().EncodeImage(out, 8, 1, 1, pixels.data(), 9), GIFException);
  EXPECT_EQ(Hex(out), "08 01 00");
}

TEST(LzwEncoderTest, MoreThan8BitsPerPixelIsRefused) {
  // Byte pixels never need more; 9 bits would need codes past 4095.
  const std::vector<uint8_t> pixels = {0};
  ByteBuffer out;
  EXPECT_THROW(TLZWEncoder().EncodeImage(out, 9, 1, 1, pixels.data(), 512), GIFException);
  EXPECT_TRUE(out.empty());
}

TEST(HashTableTest, FindsWhatWasAddedAndNothingElse) {
  // Keys chosen to share home slots force long probe sequences.
  THashTable table;
  std::vector<uint32_t> keys;
  for (uint32_t k = 0; keys.size() < 4000; k += 8009) {
    if (k % (1u << 20) != 0xFFFFF) keys.push_back(k % (1u << 20));
  }
  std::set<uint32_t> unique(keys.begin(), keys.end());
  keys.assign(unique.begin(), unique.end());
  for (size_t i = 0; i < keys.size(); ++i) table.Add(keys[i], static_cast<int>(i % 4095));
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(table.Find(keys[i]), static_cast<int>(i % 4095)) << "key " << keys[i];
  }
  EXPECT_EQ(table.Find(1), -1);
  EXPECT_EQ(table.Find((1u << 20) - 2), -1);
  table.Reset();
  EXPECT_EQ(table.Find(keys[0]), -1);
}

TEST(HashTableTest, HomeSlot) {
  // (key XOR key >> 4) mod 8009
  EXPECT_EQ(THashTable::HomeSlot(0), 0);
  EXPECT_EQ(THashTable::HomeSlot(0x10), (0x10 ^ 0x1) % 8009);
  EXPECT_EQ(THashTable::HomeSlot(1048319), (1048319 ^ (1048319 >> 4)) % 8009);
}

}  // namespace
}  // namespace glim
