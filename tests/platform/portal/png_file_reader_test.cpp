/*
 * Checks ReadPngFile from both sides: PNGs written on the spot with libpng must decode to the
 * expected 24-bit pixels, while broken, absent or oversized files must fail with a problem text
 * and leave the caller's bitmap as it was. WritePng makes the good files and ExpectPixels compares
 * what comes back. PngHeader builds by hand the start of a file that only claims a huge size. Both
 * tests run a table of cases inside a temporary folder.
 */
#include "platform/portal/png_file_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace glim {
namespace {

// Writes a PNG with libpng's own writer: `rows` hold the samples as the
// colour type and depth lay them out (16-bit samples big-endian).
void WritePng(const std::string& path, int width, int height, int color_type, int depth,
              bool interlaced, const std::vector<std::vector<uint8_t>>& rows,
              const std::vector<png_color>& palette = {}) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so the cleanup for all the calls below
  // sits here. FAIL returns from the function, which works only because it returns void.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    FAIL() << "libpng could not write " << path;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, depth, color_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes the chunks that precede the
  // pixels.
  if (!palette.empty()) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_write_info(png, info);
  // png_write_image takes one pointer per row and runs the Adam7 passes itself, so interlaced and
  // plain files are written from the same rows. The cast is needed because libpng's row pointers
  // are not const.
  std::vector<png_bytep> pointers;
  for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

struct Expected {
  int Width;
  int Height;
  std::vector<RgbColor> Pixels;  // rows from the top
};

// The size checks are ASSERTs because the loops index Pixels by the wanted size. A wrong pixel is
// only an EXPECT, so one run lists all that differ.
void ExpectPixels(const CaptureBitmap& image, const Expected& want) {
  ASSERT_EQ(image.Width(), want.Width);
  ASSERT_EQ(image.Height(), want.Height);
  ASSERT_EQ(image.BitsPerPixel(), 24);
  for (int y = 0; y < want.Height; ++y) {
    for (int x = 0; x < want.Width; ++x) {
      const RgbColor got = image.PixelAt(x, y);
      // Pixels is one flat list, row after row: with a width of 3, (1,1) is entry 1 * 3 + 1 = 4.
      const RgbColor& w = want.Pixels[static_cast<size_t>(y) * want.Width + x];
      EXPECT_TRUE(got.Red == w.Red && got.Green == w.Green && got.Blue == w.Blue)
          << "at (" << x << "," << y << ") got " << int(got.Red) << "," << int(got.Green) << ","
          << int(got.Blue);
    }
  }
}

TEST(ReadPngFile, EveryKindOfPngBecomesTheSameColours) {
  TempDir dir;
  const std::string path = dir.Path() + "/image.png";
  // Three columns, so 24-bit rows are padded (9 bytes stored in 12).
  const Expected colours{
      3, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {18, 52, 86}, {0, 0, 0}, {255, 255, 255}}};
  struct Case {
    const char* Name;
    int ColorType;
    int Depth;
    bool Interlaced;
    std::vector<std::vector<uint8_t>> Rows;
    std::vector<png_color> Palette;
    // Also gives WritePng the width and height, so Rows must match it.
    Expected Want;
  };
  // In the palette case each pixel takes two bits, highest first: 0b00011000 is entries 0, 1, 2
  // and two unused bits, and 0b11000000 is entries 3, 0, 0. In the RGBA case the pixel 200, 100,
  // 50 has alpha 0, so it must come out as the black that `colours` has at (1,1).
  const std::vector<Case> cases = {
      {"rgb 8",
       PNG_COLOR_TYPE_RGB,
       8,
       false,
       {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {18, 52, 86, 0, 0, 0, 255, 255, 255}},
       {},
       colours},
      {"rgb 8 interlaced",
       PNG_COLOR_TYPE_RGB,
       8,
       true,
       {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {18, 52, 86, 0, 0, 0, 255, 255, 255}},
       {},
       colours},
      // Samples whose high and low bytes are equal: 16 to 8 bits is exact.
      {"rgb 16",
       PNG_COLOR_TYPE_RGB,
       16,
       false,
       {{255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255},
        {18, 18, 52, 52, 86, 86, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}},
       {},
       colours},
      // Opaque pixels keep their colour; transparent ones are laid over black.
      {"rgba 8",
       PNG_COLOR_TYPE_RGB_ALPHA,
       8,
       false,
       {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255},
        {18, 52, 86, 255, 200, 100, 50, 0, 255, 255, 255, 255}},
       {},
       colours},
      {"palette 2 bits",
       PNG_COLOR_TYPE_PALETTE,
       2,
       false,
       {{0b00011000}, {0b11000000}},
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}},
       Expected{
           3, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}, {255, 0, 0}, {255, 0, 0}}}},
      {"grey 8",
       PNG_COLOR_TYPE_GRAY,
       8,
       false,
       {{0, 128, 255}, {7, 7, 7}},
       {},
       Expected{
           3, 2, {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WritePng(path, c.Want.Width, c.Want.Height, c.ColorType, c.Depth, c.Interlaced, c.Rows,
             c.Palette);
    // A new bitmap for each case, so pixels left by the previous one cannot make it pass.
    CaptureBitmap image;
    std::string problem;
    ASSERT_TRUE(ReadPngFile(path, image, &problem)) << problem;
    ExpectPixels(image, c.Want);
  }
}

// A PNG signature, an IHDR chunk of the given size and an empty IDAT chunk.
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string ihdr = "IHDR";
  // PNG stores integers with the high byte first: 30000 is 0x7530 and becomes 00 00 75 30.
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xff);
  }
  // The length is given because the literal contains zero bytes, at the first of which a plain
  // conversion would stop.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  // A chunk's CRC covers its type and data but not its length, so `ihdr` starts with the type and
  // the length is added only afterwards.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size());
  std::string out = "\x89PNG\r\n\x1a\n";
  // The length counts the data alone: 4 + 4 + 5 = 13 bytes, 0x0d.
  out += std::string("\x00\x00\x00\x0d", 4) + ihdr;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xff);
  const uLong idat_crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
  out += std::string("\x00\x00\x00\x00IDAT", 8);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((idat_crc >> shift) & 0xff);
  }
  return out;
}

TEST(ReadPngFile, FailuresNameTheFileAndKeepTheImage) {
  TempDir dir;
  const std::string good = dir.Path() + "/good.png";
  WritePng(good, 2, 1, PNG_COLOR_TYPE_RGB, 8, false, {{1, 2, 3, 4, 5, 6}});
  const std::string whole = ReadFileBytes(good);
  struct Case {
    const char* Name;
    std::string Bytes;  // the file's content; "-" for no file at all
    const char* Says;   // part of the problem text
  };
  // Cutting 20 bytes removes the 12-byte IEND chunk, the CRC of the IDAT chunk and the last 4
  // bytes of its data, so the header is intact and the damage shows only later.
  const Case cases[] = {
      {"missing", "-", "cannot read the image"},
      {"not a png", "BM this is no PNG file", "cannot read the image"},
      {"empty", "", "cannot read the image"},
      {"cut short", whole.substr(0, whole.size() - 20), "cannot read the image"},
      // 30000 x 30000 pixels: more than a bitmap may hold, refused unread.
      {"too large", PngHeader(30000, 30000), "is too large (30000x30000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.Path() + "/" + c.Name + ".png";
    if (c.Bytes != "-") WriteFileBytes(path, c.Bytes);
    CaptureBitmap image;
    // A known 1x1 image goes in, so the checks at the end can tell whether a failed read touched
    // it.
    image.Reset(1, 1, 24);
    image.SetPixel(0, 0, RgbColor{10, 20, 30});
    std::string problem;
    EXPECT_FALSE(ReadPngFile(path, image, &problem));
    EXPECT_NE(problem.find(c.Says), std::string::npos) << problem;
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    ASSERT_EQ(image.Width(), 1);
    EXPECT_EQ(image.PixelAt(0, 0).Green, 20);
  }
}

}  // namespace
}  // namespace glim
