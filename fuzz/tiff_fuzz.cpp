// TIFF writer: an image of any depth through EncodeTiff, decoded from memory
// by libtiff; the pixels must be the image's exactly.

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_image.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/picked_depth.h"
#include "output/tiff_writer.h"

namespace glim::fuzz {
namespace {

// libtiff's client I/O over a file held in memory.
struct MemoryFile {
  const ByteBuffer* bytes;
  toff_t at = 0;
};

tsize_t Read(thandle_t h, tdata_t buffer, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->at >= f->bytes->size()) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(size), f->bytes->size() - f->at);
  std::memcpy(buffer, f->bytes->data() + f->at, n);
  f->at += n;
  return static_cast<tsize_t>(n);
}
tsize_t Write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t Seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  if (whence == SEEK_SET) f->at = offset;
  if (whence == SEEK_CUR) f->at += offset;
  if (whence == SEEK_END) f->at = f->bytes->size() + offset;
  return f->at;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes->size(); }
int Map(thandle_t, tdata_t*, toff_t*) { return 0; }
void Unmap(thandle_t, tdata_t, toff_t) {}

std::string last_error;
void OnError(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  last_error = std::string(module != nullptr ? module : "") + ": " + text;
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  CaptureBitmap image = MakeImage(in);
  ConvertToPickedDepth(in, image);
  const ByteBuffer file = EncodeTiff(image);
  // At 4 bits the writer drops the rightmost width mod 4 columns, as the TIFF
  // files glim follows always did; an image narrower than 4 pixels then gives
  // a file of width 0, which no reader opens.
  const int depth = image.BitsPerPixel();
  const int want_width = depth == 4 ? image.Width() & ~3 : image.Width();
  if (want_width == 0) return 0;

  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(OnError);
  last_error.clear();
  MemoryFile memory{&file};
  TIFF* tif = TIFFClientOpen("glim.tif", "rm", &memory, Read, Write, Seek, Close, Size, Map, Unmap);
  if (tif == nullptr) Finding("TIFF: libtiff cannot open it: %s", last_error.c_str());
  uint32_t w = 0, h = 0;
  uint16_t bits = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  if (static_cast<int>(w) != want_width || static_cast<int>(h) != image.Height())
    Finding("TIFF: %ux%u for a %dx%d image", w, h, image.Width(), image.Height());
  const uint16_t want_bits = depth <= 8 ? depth : 8;
  if (bits != want_bits) Finding("TIFF: %u bits per sample for a %d-bit image", bits, depth);
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
    Finding("TIFF: libtiff cannot read the pixels: %s", last_error.c_str());
  if (TIFFReadDirectory(tif)) Finding("TIFF: more than one directory");
  TIFFClose(tif);
  Rgb have;
  for (uint32_t p : raster) {
    have.insert(have.end(), {static_cast<uint8_t>(TIFFGetR(p)), static_cast<uint8_t>(TIFFGetG(p)),
                             static_cast<uint8_t>(TIFFGetB(p))});
  }
  // A 1-bit file is black-is-zero: index 0 black, 1 white, whatever the palette.
  Rgb want;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < want_width; ++x) {
      RgbColor c = ColorAt(image, x, y);
      if (depth == 1) c = IndexAt(image, x, y) ? RgbColor{255, 255, 255} : RgbColor{};
      want.insert(want.end(), {c.Red, c.Green, c.Blue});
    }
  }
  const long at = FirstDifference(have, want);
  if (at >= 0)
    Finding("TIFF: %d-bit %dx%d image, pixel %ld differs", depth, image.Width(), image.Height(),
            at);
  return 0;
}

}  // namespace glim::fuzz
