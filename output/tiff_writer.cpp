#include "output/tiff_writer.h"

#include <cstring>
#include <string>

#include "core/pixel_rows.h"
#include "core/product.h"

// One pass, IFD last (docs/formats/tiff.md walks a 1x1 file byte by byte):
//
//   A  1 bit:       header | rows @8 | XRes | YRes | Software | IFD (14 entries)
//   B  4 or 8 bits: header | ColorMap @8 | XRes | YRes | Software | rows | IFD (15)
//   C  24/32 bits:  header | XRes @8 | YRes @16 | 8,8,8 @24 | Software @30 | rows @43 | IFD (15)
//
// The header's IFD offset is written as 8 and patched at the end. Nothing is
// padded, so blocks may start at odd offsets.

namespace glim {

namespace {

// TIFF 6.0 field types.
constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;

// Tags, in the ascending order every directory lists them.
constexpr uint16_t kNewSubfileType = 254;
constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kBitsPerSample = 258;
constexpr uint16_t kCompression = 259;
constexpr uint16_t kPhotometric = 262;
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kSamplesPerPixel = 277;
constexpr uint16_t kRowsPerStrip = 278;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kXResolution = 282;
constexpr uint16_t kYResolution = 283;
constexpr uint16_t kPlanarConfiguration = 284;
constexpr uint16_t kResolutionUnit = 296;
constexpr uint16_t kSoftware = 305;
constexpr uint16_t kColorMap = 320;

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kIfdOffsetField = 4;  // where the header holds the IFD's offset
constexpr uint32_t kNoCompression = 1;
constexpr uint32_t kBlackIsZero = 1;
constexpr uint32_t kPaletteColor = 3;
constexpr uint32_t kRgb = 2;
constexpr uint32_t kChunky = 1;
constexpr uint32_t kInch = 2;
constexpr uint32_t kDotsPerInch = 96;
// The software name is written without a terminating zero: count 13, not 14.
constexpr uint32_t kSoftwareCount = sizeof kProductName - 1;
static_assert(kSoftwareCount == 13, "the Software entry holds 13 bytes");

struct IfdEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // the value itself, or the offset of the values
};

void PutHeader(ByteSink& sink) {
  ByteBuffer out;
  PutText(out, "II");          // little-endian byte order
  PutU16Le(out, 42);           // the TIFF magic number
  PutU32Le(out, kHeaderSize);  // IFD offset, patched once the IFD is written
  sink.Put(out);
}

// What the directory says of one file; the three layouts differ only in these.
struct Directory {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits_per_sample = 0;  // the value; or, with three samples, where the three lie
  uint32_t photometric = 0;
  uint32_t samples_per_pixel = 1;
  uint32_t strip = 0;
  uint32_t strip_bytes = 0;
  uint32_t x_resolution = 0;
  uint32_t y_resolution = 0;
  uint32_t software = 0;
  bool planar_configuration = false;  // written (as chunky) by the RGB layout only
  uint32_t color_map_entries = 0;     // 0: no ColorMap
  uint32_t color_map = 0;
};

// Writes the directory at the end of the stream, its entries in ascending tag
// order, and points the header at it.
void PutDirectory(ByteSink& sink, const Directory& d) {
  const IfdEntry all[] = {
      {kNewSubfileType, kLong, 1, 0},
      {kImageWidth, kShort, 1, d.width},
      {kImageLength, kShort, 1, d.height},
      {kBitsPerSample, kShort, d.samples_per_pixel, d.bits_per_sample},
      {kCompression, kShort, 1, kNoCompression},
      {kPhotometric, kShort, 1, d.photometric},
      {kStripOffsets, kLong, 1, d.strip},
      {kSamplesPerPixel, kShort, 1, d.samples_per_pixel},
      {kRowsPerStrip, kLong, 1, d.height},
      {kStripByteCounts, kLong, 1, d.strip_bytes},
      {kXResolution, kRational, 1, d.x_resolution},
      {kYResolution, kRational, 1, d.y_resolution},
      {kPlanarConfiguration, kShort, 1, kChunky},
      {kResolutionUnit, kShort, 1, kInch},
      {kSoftware, kAscii, kSoftwareCount, d.software},
      {kColorMap, kShort, 3 * d.color_map_entries, d.color_map},
  };
  const auto written = [&](const IfdEntry& e) {
    if (e.tag == kPlanarConfiguration) return d.planar_configuration;
    if (e.tag == kColorMap) return d.color_map_entries > 0;
    return true;
  };
  uint16_t count = 0;
  for (const IfdEntry& e : all) count = static_cast<uint16_t>(count + (written(e) ? 1 : 0));
  const auto ifd_offset = static_cast<uint32_t>(sink.Position());
  ByteBuffer out;
  PutU16Le(out, count);
  for (const IfdEntry& e : all) {
    if (!written(e)) continue;
    PutU16Le(out, e.tag);
    PutU16Le(out, e.type);
    PutU32Le(out, e.count);
    if (e.type == kShort && e.count == 1) {
      PutU16Le(out, static_cast<uint16_t>(e.value));  // left-justified in the field
      PutU16Le(out, 0);
    } else {
      PutU32Le(out, e.value);
    }
  }
  PutU32Le(out, 0);  // no next IFD
  sink.Put(out);
  sink.PatchU32Le(kIfdOffsetField, ifd_offset);
}

uint32_t PutRational96(ByteSink& sink) {
  const auto at = static_cast<uint32_t>(sink.Position());
  ByteBuffer out;
  PutU32Le(out, kDotsPerInch);  // numerator
  PutU32Le(out, 1);             // denominator
  sink.Put(out);
  return at;
}

uint32_t PutSoftware(ByteSink& sink) {
  const auto at = static_cast<uint32_t>(sink.Position());
  sink.Put(kProductName, kSoftwareCount);
  return at;
}

uint32_t Position(const ByteSink& sink) { return static_cast<uint32_t>(sink.Position()); }

// Layout A: 1 bit per pixel, the bits as the image stores them, 0 = black.
void WriteBilevel(ByteSink& sink, const CaptureBitmap& image) {
  const uint32_t width = static_cast<uint32_t>(image.Width());
  const uint32_t height = static_cast<uint32_t>(image.Height());
  const uint32_t row_bytes = (width + 7) / 8;
  PutHeader(sink);
  const uint32_t strip = Position(sink);
  for (int y = 0; y < image.Height(); ++y) sink.Put(image.Row(y), row_bytes);
  const uint32_t x_resolution = PutRational96(sink);
  const uint32_t y_resolution = PutRational96(sink);
  const uint32_t software = PutSoftware(sink);
  Directory d;
  d.width = width;
  d.height = height;
  d.bits_per_sample = 1;
  d.photometric = kBlackIsZero;
  d.strip = strip;
  d.strip_bytes = height * row_bytes;
  d.x_resolution = x_resolution;
  d.y_resolution = y_resolution;
  d.software = software;
  PutDirectory(sink, d);
}

// Layout B: 4 or 8 bits of palette index. At 4 bits the rightmost width mod 4
// columns are dropped, kept for compatibility with the files written before.
void WritePalette(ByteSink& sink, const CaptureBitmap& image) {
  const int bits = image.BitsPerPixel();
  const uint32_t entries = 1u << bits;
  const uint32_t width = static_cast<uint32_t>(bits == 4 ? image.Width() & ~3 : image.Width());
  const uint32_t height = static_cast<uint32_t>(image.Height());
  const uint32_t row_bytes = bits == 4 ? width / 2 : width;
  PutHeader(sink);
  // ColorMap: all reds, then all greens, then all blues; c is stored as c * 256.
  const auto& palette = image.Palette();
  const uint32_t color_map = Position(sink);
  ByteBuffer map;
  for (int channel = 0; channel < 3; ++channel) {
    for (uint32_t i = 0; i < entries; ++i) {
      const RgbColor c = i < palette.size() ? palette[i] : RgbColor{};
      const uint8_t v = channel == 0 ? c.Red : channel == 1 ? c.Green : c.Blue;
      PutU16Le(map, static_cast<uint16_t>(v << 8));
    }
  }
  sink.Put(map);
  const uint32_t x_resolution = PutRational96(sink);
  const uint32_t y_resolution = PutRational96(sink);
  const uint32_t software = PutSoftware(sink);
  const uint32_t strip = Position(sink);
  for (int y = 0; y < image.Height(); ++y) sink.Put(image.Row(y), row_bytes);
  Directory d;
  d.width = width;
  d.height = height;
  d.bits_per_sample = static_cast<uint32_t>(bits);
  d.photometric = kPaletteColor;
  d.strip = strip;
  d.strip_bytes = height * row_bytes;
  d.x_resolution = x_resolution;
  d.y_resolution = y_resolution;
  d.software = software;
  d.color_map_entries = entries;
  d.color_map = color_map;
  PutDirectory(sink, d);
}

// Layout C: 3-byte red, green, blue samples; every offset before the IFD is fixed.
void WriteRgb(ByteSink& sink, const CaptureBitmap& image) {
  const uint32_t width = static_cast<uint32_t>(image.Width());
  const uint32_t height = static_cast<uint32_t>(image.Height());
  const size_t row_bytes = size_t{width} * 3;
  PutHeader(sink);
  const uint32_t x_resolution = PutRational96(sink);  // 8
  const uint32_t y_resolution = PutRational96(sink);  // 16
  const uint32_t bits_per_sample = Position(sink);    // 24
  ByteBuffer triple;
  PutU16Le(triple, 8);
  PutU16Le(triple, 8);
  PutU16Le(triple, 8);
  sink.Put(triple);
  const uint32_t software = PutSoftware(sink);  // 30
  const uint32_t strip = Position(sink);        // 43
  // Each row is swapped straight into the sink's buffer: no copy of the image.
  for (int y = 0; y < image.Height(); ++y) {
    image.AwaitRows(y + 1);  // a screen copy may still be filling the rows below
    RowToRgb(image, y, sink.Claim(row_bytes));
  }
  Directory d;
  d.width = width;
  d.height = height;
  d.bits_per_sample = bits_per_sample;
  d.photometric = kRgb;
  d.samples_per_pixel = 3;
  d.strip = strip;
  d.strip_bytes = static_cast<uint32_t>(row_bytes * height);
  d.x_resolution = x_resolution;
  d.y_resolution = y_resolution;
  d.software = software;
  d.planar_configuration = true;
  PutDirectory(sink, d);
}

// The whole file's size, for reserving memory: 229 + 3wh for layout C.
size_t TiffFileSize(const CaptureBitmap& image) {
  const size_t w = static_cast<size_t>(image.Width());
  const size_t h = static_cast<size_t>(image.Height());
  switch (image.BitsPerPixel()) {
    case 1:
      return 8 + (w + 7) / 8 * h + 16 + kSoftwareCount + 174;
    case 4:
      return 8 + 96 + 16 + kSoftwareCount + (w & ~size_t{3}) / 2 * h + 186;
    case 8:
      return 8 + 1536 + 16 + kSoftwareCount + w * h + 186;
    default:
      return 8 + 16 + 6 + kSoftwareCount + 3 * w * h + 186;
  }
}

}  // namespace

void WriteTiffImage(ByteSink& sink, const CaptureBitmap& image) {
  if (image.Empty()) return;
  if (image.Width() > kMaxTiffSide || image.Height() > kMaxTiffSide) {
    throw TiffError("a " + std::to_string(image.Width()) + "x" + std::to_string(image.Height()) +
                    " image has a side above " + std::to_string(kMaxTiffSide) + " pixels");
  }
  // Largest file: kMaxPixels pixels of 3 bytes plus 229 bytes, below 4 GiB.
  static_assert(CaptureBitmap::kMaxPixels * 3 + 229 < (int64_t{1} << 32),
                "every offset fits a LONG");
  switch (image.BitsPerPixel()) {
    case 1:
      WriteBilevel(sink, image);
      return;
    case 4:
    case 8:
      WritePalette(sink, image);
      return;
    default:  // 15, 16, 24, 32
      WriteRgb(sink, image);
      return;
  }
}

ByteBuffer EncodeTiff(const CaptureBitmap& image) {
  ByteBuffer out;
  if (image.Empty()) return out;
  out.reserve(TiffFileSize(image));
  BufferSink sink(out);
  WriteTiffImage(sink, image);
  return out;
}

void SaveTiffFile(OutputFile& file, const CaptureBitmap& image) {
  FileSink sink(file);
  WriteTiffImage(sink, image);
  sink.Close();
}

}  // namespace glim
