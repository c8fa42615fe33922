#include "gif/color_quantizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/capture_bitmap.h"
#include "gif/color_dib.h"
#include "gif/gif_exception.h"

namespace glim {
namespace {

std::string Str(const std::vector<RgbColor>& colors) {
  std::string s = "{";
  for (const RgbColor& c : colors) {
    s += "(" + std::to_string(c.Red) + "," + std::to_string(c.Green) + "," +
         std::to_string(c.Blue) + ")";
  }
  return s + "}";
}

CaptureBitmap MakeImage(int width, const std::vector<RgbColor>& pixels) {
  const int height = static_cast<int>(pixels.size()) / width;
  CaptureBitmap image;
  image.Reset(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetPixel(x, y, pixels[static_cast<size_t>(y * width + x)]);
  return image;
}

// Interleaved bits of red, green and blue, bit 7 first: the order of the
// octree's leaves.
uint32_t InterleavedKey(RgbColor c) {
  uint32_t key = 0;
  for (int bit = 7; bit >= 0; --bit) {
    key = (key << 3) | (((c.Red >> bit) & 1u) << 2) | (((c.Green >> bit) & 1u) << 1) |
          ((c.Blue >> bit) & 1u);
  }
  return key;
}

constexpr RgbColor A{0, 0, 0};
constexpr RgbColor B{0, 0, 1};
constexpr RgbColor C{0, 0, 2};
constexpr RgbColor D{0, 0, 3};
constexpr RgbColor E4{0, 0, 4};
constexpr RgbColor E6{0, 0, 6};
constexpr RgbColor W{255, 255, 255};

std::vector<RgbColor> Repeat(RgbColor c, int n) {
  return std::vector<RgbColor>(static_cast<size_t>(n), c);
}
std::vector<RgbColor> Cat(std::vector<std::vector<RgbColor>> parts) {
  std::vector<RgbColor> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each case was worked out by hand from the folding rule (the newest unfolded
// inner node of the deepest level that has one) and checked against a
// separate Python model of the tree.
struct OctreeCase {
  const char* name;
  int limit;
  int width;  // pixels form an image this wide, scanned row by row
  std::vector<RgbColor> pixels;
  std::vector<RgbColor> want;
};

const OctreeCase kOctreeCases[] = {
    {"OneColourOneEntry", 8, 5, Repeat({10, 20, 30}, 5), {{10, 20, 30}}},
    // Never folded: each colour exact, in interleaved-bit order.
    {"FewColoursExactInPathOrder",
     8,
     5,
     {W, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, A},
     {A, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, W}},
    // Differ only in bit 0: one level-7 parent. (11*2+10)/3 = 10.67 -> 10.
    {"Bit0SiblingsAverageRoundedDown",
     1,
     3,
     {{11, 21, 31}, {10, 20, 30}, {11, 21, 31}},
     {{10, 20, 30}}},
    // A,B share level-7 node P; C,D share Q, created after P. At D the tree
    // has 4 leaves: Q folds (C x5 + D -> 13/6 = 2). Oldest-first or
    // fewest-pixels-first would fold P instead and give {0, 2, 3}.
    {"NewestNodeOfLevelFoldsFirst", 3, 8, Cat({{A, B}, Repeat(C, 5), {D}}), {A, B, C}},
    // E4 and E6 sit under a level-6 node newer than A,B's level-7 node; their
    // own single-leaf level-7 nodes fold without gain, then A,B's (deeper)
    // folds, not the newer level-6 node (which would give (0,0,5)).
    {"DeeperLevelBeforeNewerShallowerNode", 3, 4, {A, B, E4, E6}, {A, E4, E6}},
    // B's leaf is freed by the fold at the second pixel: the later B's must
    // reach the root leaf: (0 + 4 x 255) / 5 = 204.
    {"PixelsAfterFoldReachFoldedLeaf", 1, 5, Cat({{A}, Repeat({0, 0, 255}, 4)}), {{0, 0, 204}}},
    // Row 1 scanned left to right: C's level-7 node is newer than A's, so it
    // folds. Right to left (serpentine) would fold A,B and give {0, 2, 3, W}.
    {"ScanIsRowMajorNotSerpentine", 4, 4, {W, W, W, W, A, C, B, D}, {A, B, C, W}},
};

void PrintTo(const OctreeCase& c, std::ostream* os) { *os << c.name; }

class OctreeTest : public testing::TestWithParam<OctreeCase> {};

TEST_P(OctreeTest, ScanImage) {
  const OctreeCase& c = GetParam();
  const CaptureBitmap image = MakeImage(c.width, c.pixels);
  TColorQuantizer quantizer(c.limit, 8);
  quantizer.ScanImage(TDIBReader(image));
  const std::vector<RgbColor> have = quantizer.ReadPalette();
  EXPECT_EQ(have, c.want) << "have " << Str(have) << " want " << Str(c.want);
}

TEST_P(OctreeTest, AddColorOneByOne) {
  const OctreeCase& c = GetParam();
  TColorQuantizer quantizer(c.limit, 8);
  for (const RgbColor& p : c.pixels) quantizer.AddColor(p.Red, p.Green, p.Blue);
  const std::vector<RgbColor> have = quantizer.ReadPalette();
  EXPECT_EQ(have, c.want) << "have " << Str(have) << " want " << Str(c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, OctreeTest, testing::ValuesIn(kOctreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A 16x16 image spread over the whole colour range; expected palettes from
// the Python model. Limit 3 folds all the way to the root: the eight level-1
// leaves exceed it, and folding the root is the only way down.
TEST(Octree, FullRangeImageFoldsUpward) {
  std::vector<RgbColor> px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      px.push_back({uint8_t((x * 37 + y * 11) & 255), uint8_t((x * y * 7 + 5) & 255),
                    uint8_t((x * x + y * 3) & 255)});
  const CaptureBitmap image = MakeImage(16, px);
  struct Case {
    int limit;
    std::vector<RgbColor> want;
  } cases[] = {
      {8,
       {{67, 38, 41},
        {53, 61, 197},
        {69, 189, 67},
        {62, 194, 192},
        {177, 66, 56},
        {201, 57, 172},
        {193, 186, 63},
        {202, 194, 176}}},
      {16,
       {{26, 19, 27},
        {45, 33, 65},
        {32, 87, 54},
        {62, 117, 70},
        {97, 25, 17},
        {100, 21, 80},
        {65, 127, 63},
        {103, 80, 83},
        {53, 61, 197},
        {69, 189, 67},
        {62, 194, 192},
        {177, 66, 56},
        {201, 57, 172},
        {193, 186, 63},
        {202, 194, 176}}},
      {3, {{124, 108, 95}}},
  };
  for (const auto& c : cases) {
    TColorQuantizer quantizer(c.limit, 8);
    quantizer.ScanImage(TDIBReader(image));
    const std::vector<RgbColor> have = quantizer.ReadPalette();
    EXPECT_EQ(have, c.want) << "limit " << c.limit << " have " << Str(have);
  }
}

// Random images: at most ColorLimit colours, strictly ascending in path
// order, and the scan (which skips the descent for repeated colours) agrees
// with filing each pixel on its own.
TEST(Octree, RandomImagesKeepLimitOrderAndAgreeWithPerPixelFiling) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 64; ++round) {
    const bool large = round % 16 == 15;
    const int limit = large ? 236 : 1 + static_cast<int>(rng() % 256);
    const int width = large ? 320 : 1 + static_cast<int>(rng() % 40);
    const int height = large ? 200 : 1 + static_cast<int>(rng() % 40);
    // Runs of repeated colours, from a small or a large set; the large images
    // come back to the same colours often between folds.
    const int distinct = large ? 400 + round * 20 : round % 2 == 0 ? 12 : 5000;
    std::vector<RgbColor> set(static_cast<size_t>(distinct));
    for (auto& s : set) s = RgbColor{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    std::vector<RgbColor> px;
    while (px.size() < static_cast<size_t>(width * height)) {
      const RgbColor c = set[rng() % set.size()];
      for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) px.push_back(c);
    }
    px.resize(static_cast<size_t>(width * height));
    const CaptureBitmap image = MakeImage(width, px);

    TColorQuantizer scanned(limit, 8);
    scanned.ScanImage(TDIBReader(image));
    TColorQuantizer filed(limit, 8);
    for (const RgbColor& p : px) filed.AddColor(p.Red, p.Green, p.Blue);

    const std::vector<RgbColor> have = scanned.ReadPalette();
    const std::string where = "round " + std::to_string(round) + " limit " + std::to_string(limit) +
                              " " + std::to_string(width) + "x" + std::to_string(height);
    ASSERT_EQ(have, filed.ReadPalette()) << where;
    ASSERT_FALSE(have.empty()) << where;
    ASSERT_LE(have.size(), static_cast<size_t>(limit)) << where;
    ASSERT_EQ(static_cast<int>(have.size()), scanned.LeafTotal()) << where;
    for (size_t i = 1; i < have.size(); ++i) {
      ASSERT_LT(InterleavedKey(have[i - 1]), InterleavedKey(have[i])) << where << " entry " << i;
    }
  }
}

TEST(Octree, NoPixelsNoColours) {
  TColorQuantizer quantizer(8, 8);
  EXPECT_TRUE(quantizer.ReadPalette().empty());
  EXPECT_EQ(quantizer.LeafTotal(), 0);
}

TEST(Octree, RejectsLimitsOutOfRange) {
  const std::pair<int, int> bad[] = {{0, 8}, {-1, 8}, {257, 8}, {8, 0}, {8, 9}};
  for (const auto& [limit, depth] : bad) {
    EXPECT_THROW(TColorQuantizer(limit, depth), GIFException) << limit << " " << depth;
  }
  EXPECT_NO_THROW(TColorQuantizer(256, 8));
  EXPECT_NO_THROW(TColorQuantizer(1, 1));
}

}  // namespace
}  // namespace glim
