/*
 * Encodes bitmaps to JPEG, in memory and through files, and checks the results at three levels.
 * Segments splits a stream into marker segments, so that headers, tables and the number of scans
 * can be compared with fixed values; DecodeJpeg turns a stream back into pixels to bound the loss;
 * whole buffers are compared where two inputs must give the same output. The error tests catch
 * JpegError and look at its libjpeg message code. The file tests hand SaveJpegFile to SaveToPath
 * inside a callback and then look at the disk.
 */
#include "output/jpeg_output.h"

#include <gtest/gtest.h>

// clang-format off
#include "tests/output/writer_fixtures.h"  // jpeglib.h first: jerror.h needs its types
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cmath>

namespace glim {
namespace {

using namespace testing_writers;

struct Segment {
  uint8_t marker;
  ByteBuffer data;  // without the length field
};

// The marker segments of a JPEG stream, entropy-coded data skipped.
std::vector<Segment> Segments(const ByteBuffer& jpeg) {
  std::vector<Segment> segments;
  size_t at = 2;  // after SOI
  // Four bytes are the FF, the marker code and the two length bytes. An EOI at the very end has
  // only two, so this bound ends the walk there; the D9 test matters when bytes follow the EOI.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xD9) break;
    // The length is big-endian and counts its own two bytes but not the marker. The JFIF segment
    // has length 16, for example: 14 data bytes are copied and the position moves on by 18.
    const size_t length = (size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    segments.push_back({marker, ByteBuffer(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length)});
    at += 2 + length;
    if (marker == 0xDA) {  // skip the scan's data: up to a marker that is not 00 or RSTn
      // An FF byte in scan data is followed by a stuffed 00. RST0 to RST7 are D0 to D7, which the
      // mask F8 turns into D0; D9 becomes D8, so EOI stops the skip, as do the tables or the next
      // scan of a progressive stream.
      while (at + 1 < jpeg.size() &&
             !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] & 0xF8) != 0xD0)) {
        ++at;
      }
    }
  }
  return segments;
}

size_t CountMarker(const std::vector<Segment>& segments, uint8_t marker) {
  size_t n = 0;
  for (const Segment& s : segments) n += s.marker == marker;
  return n;
}

TEST(JpegOutput, StartsWithSoiAndJfif101AndEndsWithEoi) {
  const ByteBuffer jpeg = EncodeJpeg(MakeF(), 75, false);
  ASSERT_GT(jpeg.size(), 20u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  const auto segments = Segments(jpeg);
  ASSERT_FALSE(segments.empty());
  ASSERT_EQ(segments[0].marker, 0xE0) << "APP0 first";
  // "JFIF\0", version 1.01, density unit 0, density 1:1, no thumbnail
  EXPECT_EQ(segments[0].data, (ByteBuffer{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
}

// Neither 40 nor 24 is a multiple of 16, the block size that 2x2 sampling gives, so the header
// must hold the true size and not a padded one. The last of each component's three bytes picks the
// quantization table: 0 for Y, 1 for both Cb and Cr.
TEST(JpegOutput, BaselineHasOneSequentialScanWithTheStandardTables) {
  const auto segments = Segments(EncodeJpeg(MakeGradient(40, 24), 75, false));
  EXPECT_EQ(CountMarker(segments, 0xC0), 1u) << "SOF0";
  EXPECT_EQ(CountMarker(segments, 0xC2), 0u);
  EXPECT_EQ(CountMarker(segments, 0xDA), 1u) << "one scan";
  EXPECT_EQ(CountMarker(segments, 0xDD), 0u) << "no restart interval";
  for (const Segment& s : segments) {
    if (s.marker != 0xC0) continue;
    // precision 8, height 24, width 40, 3 components: Y 2x2, Cb 1x1, Cr 1x1
    EXPECT_EQ(s.data, (ByteBuffer{8, 0, 24, 0, 40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
  }
}

// Each scan begins with its own SOS, so the DA segments count the scans. This works only because
// Segments resumes after the data of each scan.
TEST(JpegOutput, ProgressiveFollowsTheSimpleProgression) {
  const auto segments = Segments(EncodeJpeg(MakeGradient(40, 24), 75, true));
  EXPECT_EQ(CountMarker(segments, 0xC2), 1u) << "SOF2";
  EXPECT_EQ(CountMarker(segments, 0xC0), 0u);
  EXPECT_EQ(CountMarker(segments, 0xDA), 10u) << "jpeg_simple_progression's YCbCr script";
}

// Below 50, libjpeg scales its standard tables by 5000 / quality percent, with 0 raised to 1. The
// last check shows that quality still matters down here: the luminance entry 10 becomes 250 at
// quality 2, but 500, cut to 255, at quality 1.
TEST(JpegOutput, QualityZeroIsQualityOne) {
  const CaptureBitmap image = MakeGradient(20, 20);
  EXPECT_EQ(EncodeJpeg(image, 0, false), EncodeJpeg(image, 1, false));
  EXPECT_NE(EncodeJpeg(image, 1, false), EncodeJpeg(image, 2, false));
}

// The scale at quality 100 is 0 percent, so the entries come out as 0 and are raised to 1, the
// smallest legal quantizer.
TEST(JpegOutput, QualityOneHundredHasQuantizersOfAllOnes) {
  const auto segments = Segments(EncodeJpeg(MakeGradient(16, 16), 100, false));
  size_t tables = 0;
  for (const Segment& s : segments) {
    if (s.marker != 0xDB) continue;
    // A DQT segment may hold several tables, each one id byte and 64 entries, hence the step of
    // 65. The precision is asserted first because a table of 16-bit entries would take 129 bytes
    // and throw the step off.
    for (size_t at = 0; at < s.data.size(); at += 65) {
      ASSERT_EQ(s.data[at] >> 4, 0) << "8-bit precision";
      for (size_t i = 1; i <= 64; ++i) ASSERT_EQ(s.data[at + i], 1) << "entry " << i;
      ++tables;
    }
  }
  EXPECT_EQ(tables, 2u);
}

// At 5000 percent a table entry of 16 would become 800, which needs 16-bit entries. Baseline JPEG
// allows only 8-bit ones, so the precision nibble has to stay 0.
TEST(JpegOutput, QualityOneStaysBaselineAt255) {
  const auto segments = Segments(EncodeJpeg(MakeGradient(16, 16), 1, false));
  for (const Segment& s : segments) {
    if (s.marker != 0xDB) continue;
    for (size_t at = 0; at < s.data.size(); at += 65) {
      EXPECT_EQ(s.data[at] >> 4, 0) << "force_baseline keeps 8-bit tables";
      for (size_t i = 1; i <= 64; ++i) EXPECT_LE(s.data[at + i], 255);
    }
  }
}

struct ColourCase {
  const char* name;
  RgbColor color;
};

class JpegColourTest : public ::testing::TestWithParam<ColourCase> {};

// A flat colour has no detail to lose to shared chroma, so mostly rounding remains and a tolerance
// of 8 is enough. Swapped channels would still show: Olive's red of 128 and blue of 0 would each
// be off by 128.
TEST_P(JpegColourTest, DecodesAsTheSameColour) {
  const RgbColor c = GetParam().color;
  for (bool progressive : {false, true}) {
    const Decoded decoded = DecodeJpeg(EncodeJpeg(MakeFilled(16, 8, c), 75, progressive));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    for (size_t i = 0; i < decoded.rgb.size(); i += 3) {
      ASSERT_NEAR(decoded.rgb[i], c.Red, 8) << "pixel " << i / 3;
      ASSERT_NEAR(decoded.rgb[i + 1], c.Green, 8) << "pixel " << i / 3;
      ASSERT_NEAR(decoded.rgb[i + 2], c.Blue, 8) << "pixel " << i / 3;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Colours, JpegColourTest,
                         ::testing::Values(ColourCase{"Red", kRed}, ColourCase{"Blue", kBlue},
                                           ColourCase{"Olive", {128, 128, 0}},
                                           ColourCase{"White", kWhite}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
  int width;
  int height;
};

class JpegSizeTest : public ::testing::TestWithParam<SizeCase> {};

// A smooth ramp, red across and green down, gentle even on tiny images.
CaptureBitmap MakeRamp(int w, int h) {
  // Dividing by at least 64 limits the step between neighbours: with w = 2 the second column is
  // 255 / 64 = 3, where dividing by w would give 127.
  CaptureBitmap image;
  image.Reset(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.SetPixel(x, y,
                     RgbColor{static_cast<uint8_t>(x * 255 / std::max(w, 64)),
                              static_cast<uint8_t>(y * 255 / std::max(h, 64)), 128});
  return image;
}

TEST_P(JpegSizeTest, EverySizeCompressesAndDecodesClose) {
  const auto [w, h] = GetParam();
  const CaptureBitmap image = MakeRamp(w, h);
  for (bool progressive : {false, true}) {
    const Decoded decoded = DecodeJpeg(EncodeJpeg(image, 95, progressive));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, w);
    EXPECT_EQ(decoded.height, h);
    const RgbPixels want = RgbOf(image);
    double error = 0;
    for (size_t i = 0; i < want.size(); ++i) error += std::abs(int{decoded.rgb[i]} - int{want[i]});
    EXPECT_LT(error / static_cast<double>(want.size()), 4.0) << "mean error per sample";
  }
}

// The sizes probe the 16-pixel block: 16 fits exactly, 17 and 33 spill one pixel into another
// block, and the tiny ones leave most of a block to be padded.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegSizeTest,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{1, 17}, SizeCase{17, 1},
                                           SizeCase{2, 2}, SizeCase{16, 16}, SizeCase{33, 7},
                                           SizeCase{101, 60}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(JpegOutput, TheFKeepsItsShape) {
  const Decoded decoded = DecodeJpeg(EncodeJpeg(MakeF(), 100, false));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  const RgbPixels want = RgbOf(MakeF());
  // Luma tells red (76) from blue (29) even where the chroma is shared.
  for (size_t i = 0; i < want.size(); i += 3) {
    const bool red = want[i] == 255;
    // Pure red gives 299 * 255 / 1000 = 76 and pure blue 114 * 255 / 1000 = 29. The limit of 52
    // lies midway, which leaves about 23 levels for compression loss on either side.
    const int luma =
        (299 * decoded.rgb[i] + 587 * decoded.rgb[i + 1] + 114 * decoded.rgb[i + 2]) / 1000;
    EXPECT_EQ(luma > 52, red) << "pixel " << i / 3 << " luma " << luma;
  }
}

TEST(JpegOutput, AnyDepthReachesLibjpegAsTheSameRgb) {
  const CaptureBitmap image = MakeGradient(9, 9);
  CaptureBitmap wide;
  wide.Reset(9, 9, 32);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const RgbColor c = image.PixelAt(x, y);
      uint8_t* p = wide.Row(y) + 4 * x;
      // The fourth byte is not colour. It gets a value other than zero so that reading it as a
      // sample could change the stream.
      p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red, p[3] = 0x55;
    }
  EXPECT_EQ(EncodeJpeg(wide, 75, false), EncodeJpeg(image, 75, false));
}

TEST(JpegOutput, TheWorkingImageIsNotChanged) {
  const CaptureBitmap image = MakeNoise(30, 20, 1);
  const CaptureBitmap before = image;
  EncodeJpeg(image, 50, true);
  EXPECT_EQ(RgbOf(image), RgbOf(before));
}

// --- libjpeg errors ---------------------------------------------------------------------

TEST(JpegOutput, ALibjpegErrorRaisesItsMessageCode) {
  CaptureBitmap image;
  image.Reset(70000, 1, 24);  // above JPEG_MAX_DIMENSION
  try {
    EncodeJpeg(image, 75, false);
    ADD_FAILURE() << "no error";
  } catch (const JpegError& e) {
    EXPECT_EQ(e.MessageCode(), JERR_IMAGE_TOO_BIG);
    EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
  }
}

TEST(JpegOutput, AFailedWriteToMemoryIsTheFileWriteError) {
  const CaptureBitmap image = MakeNoise(128, 128, 2);
  // The largest limit below is 6000, so the baseline stream is known to overrun each of them.
  ASSERT_GT(EncodeJpeg(image, 90, false).size(), 6000u);
  for (size_t limit : {size_t{0}, size_t{100}, size_t{4096}, size_t{6000}}) {
    for (bool progressive : {false, true}) {
      try {
        EncodeJpegLimited(image, 90, progressive, limit);
        ADD_FAILURE() << "limit " << limit << ": no error";
      } catch (const JpegError& e) {
        EXPECT_EQ(e.MessageCode(), JERR_FILE_WRITE) << "limit " << limit;
        EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(JERR_FILE_WRITE));
      }
    }
  }
  // Exactly enough room succeeds.
  const size_t size = EncodeJpeg(image, 90, false).size();
  EXPECT_EQ(EncodeJpegLimited(image, 90, false, size).size(), size);
}

// The number is part of the exception text, here "JPEG error #37". jerror.h numbers its codes by
// their place in a list, so a header with another list could shift it.
TEST(JpegOutput, TheFileWriteErrorIsMessage37OfThe6bTable) { EXPECT_EQ(JERR_FILE_WRITE, 37); }

TEST(JpegOutput, AFailedCompressionCreatesNoFile) {
  ScratchDir dir;
  CaptureBitmap image;
  image.Reset(70000, 1, 24);
  EXPECT_THROW(
      SaveToPath(dir.File("big.jpg"), [&](OutputFile& f) { SaveJpegFile(f, image, 75, false); }),
      JpegError);
  EXPECT_FALSE(Exists(dir.File("big.jpg")));
}

// --- Files --------------------------------------------------------------------------

TEST(JpegOutput, AnImageWithoutPixelsGivesAnEmptyFile) {
  ScratchDir dir;
  const std::string path = dir.File("empty.jpg");
  WriteFileOver(path);
  // Having no pixels is not an error: the encoder returns an empty buffer and the save succeeds
  // with zero bytes.
  EXPECT_TRUE(EncodeJpeg(CaptureBitmap(), 75, false).empty());
  SaveToPath(path, [](OutputFile& f) { SaveJpegFile(f, CaptureBitmap(), 75, false); });
  ASSERT_TRUE(Exists(path));
  EXPECT_EQ(ReadAll(path).size(), 0u);
}

TEST(JpegOutput, TheFileHoldsExactlyTheCompressedData) {
  ScratchDir dir;
  const CaptureBitmap image = MakeF();
  SaveToPath(dir.File("f.jpg"), [&](OutputFile& f) { SaveJpegFile(f, image, 80, true); });
  // The same image and settings give the same bytes each time, so a second encoding serves as the
  // expected content.
  EXPECT_EQ(ReadAll(dir.File("f.jpg")), EncodeJpeg(image, 80, true));
}

TEST(JpegOutput, FailedSavesLoseNothing) {
  ExpectFailedSavesLoseNothing(".jpg", [](const std::string& path) {
    SaveToPath(path, [](OutputFile& f) { SaveJpegFile(f, MakeNoise(200, 100, 7), 95, false); });
  });
}

}  // namespace
}  // namespace glim
