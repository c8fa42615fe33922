// Every wl_shm pixel format the backend reads, turned into B,G,R: one pixel
// with distinct channels, written byte by byte as the format lays it out.
#include "platform/wayland/wayland_pixels.h"

#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <vector>

namespace glim {
namespace {

// Checks the backend's pixel conversion without a compositor: each case is a two-pixel row given
// as raw bytes, together with the B,G,R bytes it must become. The values at the end of the suite
// flow through one parameterised test, which asks for the pixel size first and converts only if
// that size fits the row. A separate test covers formats with no conversion and the names given to
// formats. Nothing is shared between cases but constants, so they can run in any order.
struct FormatCase {
  const char* Name;
  uint32_t Format;
  std::vector<uint8_t> Bytes;  // two pixels: (R,G,B) = (0x12,0x34,0x56), then (0xff,0x00,0x80)
  std::vector<uint8_t> Bgr;    // what they become
};

// 10-bit channels: the top 8 bits of 0x12<<2|3, 0x34<<2, 0x56<<2|1 are 0x12, 0x34, 0x56.
constexpr uint32_t kRgb10 =
    (0x3u << 30) | ((0x12u << 2 | 3) << 20) | ((0x34u << 2) << 10) | (0x56u << 2 | 1);
// The same colour with red and blue swapped: blue sits in bits 20 to 29, red in the lowest ten.
constexpr uint32_t kBgr10 =
    (0x3u << 30) | ((0x56u << 2 | 1) << 20) | ((0x34u << 2) << 10) | (0x12u << 2 | 3);
// 0x3ff >> 2 is 0xff and 0x202 >> 2 is 0x80. The top two bits are clear here but set in the first
// pixel, so a conversion that let them into a channel would fail.
constexpr uint32_t kRgb10b = (0x3ffu << 20) | (0x202u);  // (0xff, 0x00, 0x80)
constexpr uint32_t kBgr10b = (0x202u << 20) | (0x3ffu);

// Shifts fix the byte order as little-endian, as wl_shm defines its formats, whatever the host's
// own order: kRgb10b, 0x3ff00202, becomes 02 02 f0 3f.
std::vector<uint8_t> Le32(uint32_t a, uint32_t b) {
  return {static_cast<uint8_t>(a),       static_cast<uint8_t>(a >> 8),
          static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 24),
          static_cast<uint8_t>(b),       static_cast<uint8_t>(b >> 8),
          static_cast<uint8_t>(b >> 16), static_cast<uint8_t>(b >> 24)};
}

// Both pixels in B,G,R order, for the formats that keep at least 8 bits of each channel.
const std::vector<uint8_t> kExact = {0x56, 0x34, 0x12, 0x80, 0x00, 0xff};

class ShmFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ShmFormatTest, ConvertsToBlueGreenRed) {
  const FormatCase& c = GetParam();
  const int bytes = ShmBytesPerPixel(c.Format);
  ASSERT_GT(bytes, 0);
  // The conversion gets a bare pointer and a pixel count, so a row too short for two pixels has to
  // stop the test here.
  ASSERT_EQ(c.Bytes.size(), static_cast<size_t>(bytes) * 2);
  // 0xee occurs in no expected output, so a byte left unwritten shows up as well.
  std::vector<uint8_t> out(6 + 1, 0xee);  // one guard byte past the row
  ConvertShmRow(c.Format, c.Bytes.data(), 2, out.data());
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), c.Bgr);
  EXPECT_EQ(out[6], 0xee) << "wrote past the row";
}

// The fourth byte varies between cases (0x00, 0x7f, 0xaa, 0xff) while the result stays the same:
// alpha neither scales nor replaces a colour. In RGB565 the first pixel is 0x11aa; its blue,
// 01010, widens to 01010010, or 0x52.
INSTANTIATE_TEST_SUITE_P(
    Formats, ShmFormatTest,
    ::testing::Values(
        FormatCase{"ARGB8888",
                   WL_SHM_FORMAT_ARGB8888,
                   {0x56, 0x34, 0x12, 0x00, 0x80, 0x00, 0xff, 0x7f},
                   kExact},
        FormatCase{"XRGB8888",
                   WL_SHM_FORMAT_XRGB8888,
                   {0x56, 0x34, 0x12, 0xaa, 0x80, 0x00, 0xff, 0xaa},
                   kExact},
        FormatCase{"ABGR8888",
                   WL_SHM_FORMAT_ABGR8888,
                   {0x12, 0x34, 0x56, 0xff, 0xff, 0x00, 0x80, 0xff},
                   kExact},
        FormatCase{"XBGR8888",
                   WL_SHM_FORMAT_XBGR8888,
                   {0x12, 0x34, 0x56, 0x00, 0xff, 0x00, 0x80, 0x00},
                   kExact},
        FormatCase{"RGBA8888",
                   WL_SHM_FORMAT_RGBA8888,
                   {0xff, 0x56, 0x34, 0x12, 0xff, 0x80, 0x00, 0xff},
                   kExact},
        FormatCase{"RGBX8888",
                   WL_SHM_FORMAT_RGBX8888,
                   {0x00, 0x56, 0x34, 0x12, 0x00, 0x80, 0x00, 0xff},
                   kExact},
        FormatCase{"BGRA8888",
                   WL_SHM_FORMAT_BGRA8888,
                   {0xff, 0x12, 0x34, 0x56, 0xff, 0xff, 0x00, 0x80},
                   kExact},
        FormatCase{"BGRX8888",
                   WL_SHM_FORMAT_BGRX8888,
                   {0x00, 0x12, 0x34, 0x56, 0x00, 0xff, 0x00, 0x80},
                   kExact},
        FormatCase{"RGB888", WL_SHM_FORMAT_RGB888, {0x56, 0x34, 0x12, 0x80, 0x00, 0xff}, kExact},
        FormatCase{"BGR888", WL_SHM_FORMAT_BGR888, {0x12, 0x34, 0x56, 0xff, 0x00, 0x80}, kExact},
        // 5-6-5: (0x12,0x34,0x56) keeps its top bits (0x10,0x34,0x50) widened
        // with their own top bits; pure colours stay pure.
        FormatCase{"RGB565",
                   WL_SHM_FORMAT_RGB565,
                   {static_cast<uint8_t>((0x34 >> 2 & 7) << 5 | 0x56 >> 3),
                    static_cast<uint8_t>((0x12 >> 3) << 3 | (0x34 >> 2) >> 3),
                    static_cast<uint8_t>(0x80 >> 3), static_cast<uint8_t>(0x1f << 3)},
                   {0x52, 0x34, 0x10, 0x84, 0x00, 0xff}},
        FormatCase{"XRGB2101010", WL_SHM_FORMAT_XRGB2101010, Le32(kRgb10, kRgb10b), kExact},
        FormatCase{"ARGB2101010", WL_SHM_FORMAT_ARGB2101010, Le32(kRgb10, kRgb10b), kExact},
        FormatCase{"XBGR2101010", WL_SHM_FORMAT_XBGR2101010, Le32(kBgr10, kBgr10b), kExact},
        FormatCase{"ABGR2101010", WL_SHM_FORMAT_ABGR2101010, Le32(kBgr10, kBgr10b), kExact}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.Name); });

TEST(ShmFormatNames, UnknownFormatsAreRefusedAndNamed) {
  // YUV and 16-bit-per-channel buffers are not screen formats glim reads.
  EXPECT_EQ(ShmBytesPerPixel(WL_SHM_FORMAT_NV12), 0);
  EXPECT_EQ(ShmBytesPerPixel(WL_SHM_FORMAT_XRGB16161616F), 0);
  EXPECT_EQ(ShmFormatName(WL_SHM_FORMAT_XRGB8888), "XRGB8888");
  EXPECT_EQ(ShmFormatName(WL_SHM_FORMAT_NV12), "fourcc 'NV12'");
  // The low bytes 0x02 and 0x01 are not printable characters, so the name falls back to eight hex
  // digits instead of a fourcc.
  EXPECT_EQ(ShmFormatName(0x00000102u), "0x00000102");
}

}  // namespace
}  // namespace glim
