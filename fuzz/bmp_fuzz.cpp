// BMP writer: a depth conversion and EncodeBmp, read back field by field.
// Deep colours must come back as the source's colours cut to the file's
// precision; indexed ones as a nearest colour of the file's own table.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_image.h"
#include "fuzz/fuzz_target.h"
#include "output/bmp_output.h"

namespace glim::fuzz {
namespace {

// Reads low byte first and does no bounds check, so the caller must know that at + 1 lies in the
// buffer. In CheckBmp the test for 54 bytes covers the fixed header fields, the last of which ends
// at offset 49.
uint32_t U16(const ByteBuffer& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t U32(const ByteBuffer& b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// Squared distance is enough because results are only compared with each other. The largest, black
// to white, is 3 * 255 * 255 = 195075, well within an int.
int Distance(RgbColor a, RgbColor b) {
  const int dr = a.Red - b.Red, dg = a.Green - b.Green, db = a.Blue - b.Blue;
  return dr * dr + dg * dg + db * db;
}

// The colour a file of `bits` must hold for a source colour kept at 15 bits
// or more.
RgbColor DeepColor(RgbColor c, int bits) {
  // Cut, then widened the way the reader widens: 200 >> 3 is 25, and Widen5(25) is 200 | 6 = 206,
  // so 206 is the value expected back, not 200.
  if (bits == 15) return RgbColor{Widen5(c.Red >> 3), Widen5(c.Green >> 3), Widen5(c.Blue >> 3)};
  // Green keeps six bits here: 200 >> 2 is 50, which widens to 200 | 3 = 203.
  if (bits == 16) return RgbColor{Widen5(c.Red >> 3), Widen6(c.Green >> 2), Widen5(c.Blue >> 3)};
  return c;
}

// Compared position by position with the file's table, so the order of the entries matters as much
// as their values.
const RgbColor kStandard16[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                  {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// Expected colours come from `source`, the picture before conversion; `image` supplies only the
// depth and size. Finding never returns, so each step may rely on the checks above it: header
// fields first, then the table's place and length, then the pixels read through both.
void CheckBmp(const CaptureBitmap& source, const CaptureBitmap& image, bool own_palette,
              const ByteBuffer& file) {
  const int bits = image.BitsPerPixel();
  const int w = image.Width(), h = image.Height();
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') Finding("BMP: no header");
  if (U32(file, 2) != file.size()) Finding("BMP: bfSize %u, file %zu", U32(file, 2), file.size());
  if (U32(file, 6) != 0) Finding("BMP: reserved fields not 0");
  const uint32_t off_bits = U32(file, 10);
  if (U32(file, 14) != 40) Finding("BMP: biSize %u", U32(file, 14));
  // Read as signed, and the height must equal the positive image height, so a file marked top-down
  // by a negative height is a finding. The row arithmetic in the pixel loop depends on this.
  if (static_cast<int32_t>(U32(file, 18)) != w || static_cast<int32_t>(U32(file, 22)) != h)
    Finding("BMP: size %dx%d, image %dx%d", U32(file, 18), U32(file, 22), w, h);
  const uint32_t bit_count = U16(file, 28);
  const uint32_t compression = U32(file, 30);
  if (U16(file, 26) != 1) Finding("BMP: biPlanes %u", U16(file, 26));
  // A 15-bit image is stored under a bit count of 16. The compression field tells the two apart: 0
  // for 5-5-5, 3 for 5-6-5 with explicit masks.
  if (bit_count != static_cast<uint32_t>(bits == 15 ? 16 : bits))
    Finding("BMP: biBitCount %u for a %d-bit image", bit_count, bits);
  if (compression != (bits == 16 ? 3u : 0u)) Finding("BMP: biCompression %u", compression);
  // Rows are rounded up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 units, so 16 bytes of which 15 hold pixels.
  const size_t stride = ((static_cast<size_t>(w) * bit_count + 31) / 32) * 4;
  if (U32(file, 34) != stride * h) Finding("BMP: biSizeImage %u", U32(file, 34));
  const uint32_t clr_used = U32(file, 46);
  size_t table_at = 54;
  if (compression == 3) {
    if (U32(file, 54) != 0xF800 || U32(file, 58) != 0x07E0 || U32(file, 62) != 0x001F)
      Finding("BMP: 5-6-5 masks wrong");
    // The three masks stand between the header and the colour table, which moves the table from
    // offset 54 to 66.
    table_at += 12;
  }
  // An indexed file needs at least one entry, since the nearest-colour search below starts from
  // table[0].
  if (bits <= 8 && (clr_used == 0 || clr_used > (1u << bits)))
    Finding("BMP: %u colours for %d bits", clr_used, bits);
  if (bits > 8 && clr_used > 256) Finding("BMP: %u table entries", clr_used);
  // Pixels must follow the table without a gap: a 4-bit file with 16 entries starts them at 54 + 4
  // * 16 = 118. Together with the length check below, this keeps the table and row reads inside
  // the file.
  if (off_bits != table_at + 4 * clr_used) Finding("BMP: bfOffBits %u", off_bits);
  if (off_bits + stride * h != file.size()) Finding("BMP: pixel data of the wrong length");

  std::vector<RgbColor> table(clr_used);
  for (uint32_t i = 0; i < clr_used; ++i) {
    const uint8_t* q = file.data() + table_at + 4 * i;
    if (q[3] != 0) Finding("BMP: table entry %u has reserved byte %u", i, q[3]);
    // Entries are stored blue, green, red, then the reserved byte.
    table[i] = RgbColor{q[2], q[1], q[0]};
  }
  // With a palette supplied by the input the table has no fixed contents to compare, so only the
  // per-pixel nearest test judges it.
  if (bits <= 8 && !own_palette) {
    if (bits == 1 &&
        (clr_used != 2 || table[0] != RgbColor{0, 0, 0} || table[1] != RgbColor{255, 255, 255}))
      Finding("BMP: 1-bit table is not black and white");
    if (bits == 4) {
      if (clr_used != 16) Finding("BMP: 4-bit table of %u colours", clr_used);
      for (int i = 0; i < 16; ++i)
        if (table[i] != kStandard16[i]) Finding("BMP: 4-bit table entry %d wrong", i);
    }
    if (bits == 8 && clr_used != 256) Finding("BMP: 8-bit table of %u colours", clr_used);
  }

  std::unordered_map<uint32_t, int> nearest;  // a colour's distance to its nearest entry
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom first: in an image of height 3, row 0 starts two strides into the
    // pixel data.
    const uint8_t* row = file.data() + off_bits + stride * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const RgbColor want = ColorAt(source, x, y);
      if (bits > 8) {
        RgbColor have;
        if (bit_count == 16) {
          const uint32_t v = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
          if (bits == 15 && (v & 0x8000)) Finding("BMP: top bit set at (%d,%d)", x, y);
          have = bits == 16
                     ? RgbColor{Widen5(v >> 11), Widen6((v >> 5) & 63), Widen5(v & 31)}
                     : RgbColor{Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31)};
        } else {
          const uint8_t* p = row + static_cast<size_t>(x) * (bit_count / 8);
          if (bit_count == 32 && p[3] != 0) Finding("BMP: 32-bit pad byte set at (%d,%d)", x, y);
          have = RgbColor{p[2], p[1], p[0]};
        }
        if (have != DeepColor(want, bits))
          Finding("BMP %d bits: pixel (%d,%d) is %06x, want %06x", bits, x, y, Packed(have),
                  Packed(DeepColor(want, bits)));
        continue;
      }
      uint32_t index;
      if (bits == 8) {
        index = row[x];
      } else if (bits == 4) {
        // The left pixel of a pair is in the high four bits.
        index = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
      } else {
        // The leftmost pixel is the top bit: x = 10 is in byte 1, shifted down by 5.
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      }
      // Has to come before table[index] is read, because a table may be shorter than the depth
      // allows.
      if (index >= clr_used) Finding("BMP: index %u beyond %u colours", index, clr_used);
      // A scan of the table per colour, not per pixel: images of few colours are the common
      // case, and the scan dominated the run time.
      auto [known, fresh] = nearest.try_emplace(Packed(want), 0);
      if (fresh) {
        int best = Distance(want, table[0]);
        for (const RgbColor& c : table) best = std::min(best, Distance(want, c));
        known->second = best;
      }
      const int best = known->second;
      // Distances are compared, not indices, so a tie or a duplicate entry is accepted whichever
      // one the converter took.
      if (Distance(want, table[index]) != best)
        Finding("BMP %d bits: pixel (%d,%d) %06x took entry %u (%06x), not a nearest", bits, x, y,
                Packed(want), index, Packed(table[index]));
    }
    // Row padding is zero, so equal images give equal files.
    const size_t used = (static_cast<size_t>(w) * bit_count + 7) / 8;
    for (size_t i = used; i < stride; ++i)
      if (row[i] != 0) Finding("BMP: row %d padding byte %zu not zero", y, i);
  }
}

}  // namespace

// The input is consumed in a fixed order: the choice byte, the image, then the palette if there is
// one. Changing that order gives every saved input a different meaning.
int FuzzOne(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const uint8_t choice = in.Next();
  CaptureBitmap image = MakeImage(in);
  // Copied before the conversion, which changes `image` in place. A pick of 0 converts nothing, so
  // the 24-bit image is written as it is.
  const CaptureBitmap source = image;
  // The seven /bpp depths, or the display's own depth with the display's palette.
  const int pick = choice % 9;
  bool own_palette = false;
  if (pick >= 1 && pick <= 7) {
    ConvertBmpDepth(image, static_cast<BmpBitDepth>(pick), 32);
  } else if (pick == 8) {
    static const int kDisplayBits[] = {1, 4, 8, 15, 16, 24, 32, 0};
    // The quotient picks the display depth independently of the remainder: a choice of 17 gives
    // pick 8 and entry 1, a 4-bit display.
    const int display_bits = kDisplayBits[(choice / 9) % 8];
    // Holds 0 to 255 colours. An input that has run out yields a count of 0, hence no palette of
    // its own.
    std::vector<RgbColor> palette(in.Next());
    for (auto& c : palette) c = RgbColor{in.Next(), in.Next(), in.Next()};
    // Must be noted before the palette is moved away on the next line.
    own_palette = !palette.empty();
    image.SetPalette(std::move(palette));
    ConvertBmpDepth(image, BmpBitDepth::Device, display_bits);
  }
  const ByteBuffer file = EncodeBmp(image);
  CheckBmp(source, image, own_palette, file);
  return 0;
}

}  // namespace glim::fuzz
