#include "output/bmp_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/fixed_palettes.h"
#include "core/pixel_rows.h"
#include "output/byte_sink.h"

// File layout (docs/formats/bmp.md has a 1x1 file byte by byte):
//
//   BITMAPFILEHEADER  14 bytes   "BM", bfSize, 0, 0, bfOffBits
//   BITMAPINFOHEADER  40 bytes   biSize 40 ... biClrImportant 0
//   bit masks         12 bytes   16-bit 5-6-5 only: red, green, blue
//   colour table       4 bytes per entry: blue, green, red, 0
//   pixel rows                   bottom row first, each padded to 4 bytes
//
// The working image keeps its rows top first with the same padding, so the
// file's rows are the image's rows in reverse order.

namespace glim {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kMaskBytes = 12;
constexpr uint32_t kBiRgb = 0;        // uncompressed
constexpr uint32_t kBiBitfields = 3;  // uncompressed, with the three masks
constexpr uint32_t kMask565Red = 0xF800;
constexpr uint32_t kMask565Green = 0x07E0;
constexpr uint32_t kMask565Blue = 0x001F;
// An 8-bit display's system palette has 256 entries; more never fit a table.
constexpr size_t kMaxTableEntries = 256;

// The 16 colours of /bpp=4, in table order (gray before silver).
const std::vector<RgbColor>& Standard16Colors() {
  // clang-format off
  static const std::vector<RgbColor> kTable = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},   {128, 128, 0},
      {0, 0, 128},     {128, 0, 128},   {0, 128, 128}, {128, 128, 128},
      {192, 192, 192}, {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
  };
  // clang-format on
  return kTable;
}

const std::vector<RgbColor>& BlackAndWhite() {
  static const std::vector<RgbColor> kTable = {{0, 0, 0}, {255, 255, 255}};
  return kTable;
}

const std::vector<RgbColor>& HalftoneColors() {
  static const std::vector<RgbColor> kTable(HalftonePalette().begin(), HalftonePalette().end());
  return kTable;
}

// Nearest colour of a table by squared distance in RGB, ties to the lower
// index. Screens hold a few thousand distinct colours, so a direct-mapped
// cache of recent answers turns nearly every pixel into one lookup.
class NearestColorIndex {
 public:
  explicit NearestColorIndex(const std::vector<RgbColor>& table)
      : table_(table), keys_(kCacheSize, 0), indices_(kCacheSize, 0) {}

  uint8_t operator()(uint8_t blue, uint8_t green, uint8_t red) {
    const uint32_t color = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    const uint32_t key = color | kFilled;
    const uint32_t slot = (color * 0x9E3779B1u) >> (32 - kCacheBits);
    if (keys_[slot] != key) {
      keys_[slot] = key;
      indices_[slot] = Search(red, green, blue);
    }
    return indices_[slot];
  }

 private:
  static constexpr int kCacheBits = 14;
  static constexpr size_t kCacheSize = size_t{1} << kCacheBits;
  static constexpr uint32_t kFilled = uint32_t{1} << 24;

  uint8_t Search(int red, int green, int blue) const {
    int best = 0;
    int best_distance = std::numeric_limits<int>::max();
    const int count = static_cast<int>(std::min(table_.size(), kMaxTableEntries));
    for (int i = 0; i < count; ++i) {
      const int dr = red - table_[i].Red;
      const int dg = green - table_[i].Green;
      const int db = blue - table_[i].Blue;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    return static_cast<uint8_t>(best);
  }

  const std::vector<RgbColor>& table_;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> indices_;
};

void BgrTo32(const uint8_t* in, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0;
  }
}

// 15 bits: 0RRRRRGG GGGBBBBB; 16 bits: RRRRRGGG GGGBBBBB; low byte first.
void BgrTo16(const uint8_t* in, uint8_t* out, int width, bool is565) {
  for (int x = 0; x < width; ++x, in += 3, out += 2) {
    const uint32_t blue = in[0] >> 3;
    const uint32_t red = in[2] >> 3;
    const uint32_t green = is565 ? in[1] >> 2 : in[1] >> 3;
    const uint32_t v =
        is565 ? (red << 11) | (green << 5) | blue : (red << 10) | (green << 5) | blue;
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
  }
}

// `out` starts zeroed (a fresh Reset); indices are packed leftmost pixel in
// the most significant bits.
void BgrToIndexed(const uint8_t* in, uint8_t* out, int width, int bits,
                  NearestColorIndex& nearest) {
  for (int x = 0; x < width; ++x, in += 3) {
    const uint8_t index = nearest(in[0], in[1], in[2]);
    if (bits == 8) {
      out[x] = index;
    } else if (bits == 4) {
      out[x >> 1] |= (x & 1) ? index : static_cast<uint8_t>(index << 4);
    } else {
      out[x >> 3] |= static_cast<uint8_t>(index << (7 - (x & 7)));
    }
  }
}

// The colour table a conversion to `bits` (8 or fewer) matches against.
std::vector<RgbColor> IndexedTable(BmpBitDepth depth, int bits, const CaptureBitmap& image) {
  if (depth == BmpBitDepth::Device && !image.Palette().empty()) {
    std::vector<RgbColor> own = image.Palette();
    own.resize(std::min(own.size(), size_t{1} << bits));
    return own;
  }
  switch (bits) {
    case 1:
      return BlackAndWhite();
    case 4:
      return Standard16Colors();
    default:
      return HalftoneColors();
  }
}

}  // namespace

int BmpTargetBits(BmpBitDepth depth, int display_bits_per_pixel) {
  switch (depth) {
    case BmpBitDepth::Bits1:
      return 1;
    case BmpBitDepth::Bits4:
      return 4;
    case BmpBitDepth::Bits8:
      return 8;
    case BmpBitDepth::Bits15:
      return 15;
    case BmpBitDepth::Bits16:
      return 16;
    case BmpBitDepth::Bits24:
      return 24;
    case BmpBitDepth::Bits32:
      return 32;
    case BmpBitDepth::Device:
      break;
  }
  switch (display_bits_per_pixel) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      return display_bits_per_pixel;
    case 15:
    case 16:
      return 15;  // a 16-bit display writes the 5-5-5 layout without masks
    default:
      return 24;  // no display at hand: keep the capture as it is
  }
}

void ConvertBmpDepth(CaptureBitmap& image, BmpBitDepth depth, int display_bits_per_pixel) {
  const int bits = BmpTargetBits(depth, display_bits_per_pixel);
  if (bits == image.BitsPerPixel()) return;

  const std::vector<RgbColor> table =
      bits <= 8 ? IndexedTable(depth, bits, image) : image.Palette();
  CaptureBitmap source = std::exchange(image, CaptureBitmap());
  image.Reset(source.Width(), source.Height(), bits);
  image.SetPalette(table);  // > 8 bits: a palette display's palette, written as a table

  const int width = source.Width();
  std::vector<uint8_t> scratch(source.BitsPerPixel() == 24 ? 0 : static_cast<size_t>(width) * 3);
  std::optional<NearestColorIndex> nearest;
  if (bits <= 8) nearest.emplace(image.Palette());
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* in = RowAsBgr(source, y, scratch.data());
    uint8_t* out = image.Row(y);
    switch (bits) {
      case 32:
        BgrTo32(in, out, width);
        break;
      case 24:
        std::memcpy(out, in, static_cast<size_t>(width) * 3);
        break;
      case 16:
        BgrTo16(in, out, width, true);
        break;
      case 15:
        BgrTo16(in, out, width, false);
        break;
      default:
        BgrToIndexed(in, out, width, bits, *nearest);
        break;
    }
  }
}

namespace {

// The headers, masks and colour table: everything before the pixel rows.
struct BmpLayout {
  ByteBuffer head;
  uint64_t size_image;
  uint64_t file_size;
};

BmpLayout LayoutOf(const CaptureBitmap& image) {
  const int bits = image.BitsPerPixel();
  const uint16_t bit_count = static_cast<uint16_t>(bits == 15 ? 16 : bits);
  const uint32_t compression = bits == 16 ? kBiBitfields : kBiRgb;
  const uint32_t mask_bytes = bits == 16 ? kMaskBytes : 0;
  const size_t table_limit = bits <= 8 ? size_t{1} << bits : kMaxTableEntries;
  const auto& palette = image.Palette();
  // An indexed image without a palette still needs its table: black entries.
  const size_t entries =
      bits <= 8 && palette.empty() ? table_limit : std::min(palette.size(), table_limit);

  const uint64_t stride = image.Stride();
  const uint64_t size_image = stride * static_cast<uint64_t>(image.Height());
  const uint64_t off_bits = kFileHeaderSize + kInfoHeaderSize + mask_bytes + 4 * entries;
  const uint64_t file_size = off_bits + size_image;
  if (file_size > std::numeric_limits<uint32_t>::max()) {
    throw BmpError("a " + std::to_string(image.Width()) + "x" + std::to_string(image.Height()) +
                   " image exceeds 4 GiB");
  }

  ByteBuffer out;
  out.reserve(static_cast<size_t>(off_bits));
  // BITMAPFILEHEADER
  PutText(out, "BM");                               // bfType
  PutU32Le(out, static_cast<uint32_t>(file_size));  // bfSize
  PutU16Le(out, 0);                                 // bfReserved1
  PutU16Le(out, 0);                                 // bfReserved2
  PutU32Le(out, static_cast<uint32_t>(off_bits));   // bfOffBits
  // BITMAPINFOHEADER
  PutU32Le(out, kInfoHeaderSize);                        // biSize
  PutU32Le(out, static_cast<uint32_t>(image.Width()));   // biWidth
  PutU32Le(out, static_cast<uint32_t>(image.Height()));  // biHeight > 0: bottom-up
  PutU16Le(out, 1);                                      // biPlanes
  PutU16Le(out, bit_count);                              // biBitCount
  PutU32Le(out, compression);                            // biCompression
  PutU32Le(out, static_cast<uint32_t>(size_image));      // biSizeImage
  PutU32Le(out, 0);                                      // biXPelsPerMeter
  PutU32Le(out, 0);                                      // biYPelsPerMeter
  PutU32Le(out, static_cast<uint32_t>(entries));         // biClrUsed
  PutU32Le(out, 0);                                      // biClrImportant
  if (mask_bytes != 0) {
    PutU32Le(out, kMask565Red);
    PutU32Le(out, kMask565Green);
    PutU32Le(out, kMask565Blue);
  }
  for (size_t i = 0; i < entries; ++i) {
    const RgbColor c = i < palette.size() ? palette[i] : RgbColor{};
    const uint8_t quad[4] = {c.Blue, c.Green, c.Red, 0};
    PutBytes(out, quad, sizeof quad);
  }
  return {std::move(out), size_image, file_size};
}

}  // namespace

void WriteBmp(const CaptureBitmap& image, ByteSink& sink) {
  if (image.Empty()) return;
  const BmpLayout layout = LayoutOf(image);
  sink.Put(layout.head);
  for (int y = image.Height() - 1; y >= 0; --y) sink.Put(image.Row(y), image.Stride());
}

ByteBuffer EncodeBmp(const CaptureBitmap& image) {
  ByteBuffer out;
  if (image.Empty()) return out;
  out.reserve(static_cast<size_t>(LayoutOf(image).file_size));
  BufferSink sink(out);
  WriteBmp(image, sink);
  return out;
}

void SaveBmpFile(OutputFile& file, CaptureBitmap& image, BmpBitDepth depth,
                 int display_bits_per_pixel) {
  ConvertBmpDepth(image, depth, display_bits_per_pixel);
  FileSink sink(file);
  WriteBmp(image, sink);
  sink.Close();
}

}  // namespace glim
