// PNG writer: an image of any depth through EncodePng, decoded by libpng;
// the pixels must be the image's exactly.

#include <png.h>

#include <cstdint>
#include <string>

#include "fuzz/byte_reader.h"
#include "fuzz/deflate_memory.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_image.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/picked_depth.h"
#include "output/png_writer.h"

namespace glim::fuzz {
namespace {

// Big-endian, as PNG stores its numbers: bytes 0, 0, 0, 13 give 13. Nothing is bounds-checked
// here, so the caller must have four bytes left at that offset.
uint32_t U32Be(const ByteBuffer& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

// Signature, then chunks that fill the file exactly and end with IEND.
void CheckChunkLayout(const ByteBuffer& file) {
  static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin()))
    Finding("PNG: no signature");
  size_t at = 8;
  std::string last;
  while (at < file.size()) {
    // Length, type and CRC take 12 bytes even in an empty chunk. Checking this first keeps the
    // header reads in bounds and the subtraction below from wrapping.
    if (file.size() - at < 12) Finding("PNG: chunk header cut at %zu", at);
    const uint32_t length = U32Be(file, at);
    if (length > file.size() - at - 12) Finding("PNG: chunk at %zu longer than the file", at);
    last.assign(file.begin() + at + 4, file.begin() + at + 8);
    if (at == 8 && last != "IHDR") Finding("PNG: first chunk %s", last.c_str());
    // A 13-byte IHDR at 8 moves on to 33, the next chunk's length field.
    at += 12 + length;
    // Stopping at the first IEND leaves any bytes after it uncounted, so the size comparison below
    // catches them.
    if (last == "IEND") break;
  }
  if (last != "IEND" || at != file.size()) Finding("PNG: does not end with IEND at the end");
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  DeflateMemory::InstallOnce();
  ByteReader in(data, size);
  // The image is taken from the input before the depth; swapping the two would change what every
  // saved input means.
  CaptureBitmap image = MakeImage(in);
  ConvertToPickedDepth(in, image);
  const ByteBuffer file = EncodePng(image);
  CheckChunkLayout(file);

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size()))
    Finding("PNG: libpng: %s", png.message);
  if (static_cast<int>(png.width) != image.Width() ||
      static_cast<int>(png.height) != image.Height())
    Finding("PNG: %ux%u for a %dx%d image", png.width, png.height, image.Width(), image.Height());
  // Read before the format is overwritten below, while it still describes the file.
  const bool indexed = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  if (indexed != (image.BitsPerPixel() <= 8))
    Finding("PNG: colour map %d for a %d-bit image", indexed, image.BitsPerPixel());
  if (indexed && png.colormap_entries > (1u << image.BitsPerPixel()))
    Finding("PNG: %u palette entries for %d bits", png.colormap_entries, image.BitsPerPixel());
  // Has libpng expand palette and grey pixels to three bytes each. It must precede PNG_IMAGE_SIZE,
  // which depends on the format: 5x2 pixels need 30 bytes.
  png.format = PNG_FORMAT_RGB;
  Rgb have(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, have.data(), 0, nullptr))
    Finding("PNG: libpng: %s", png.message);
  const Rgb want = ExpectedRgb(image);
  const long at = FirstDifference(have, want);
  if (at >= 0)
    Finding("PNG: %d-bit %dx%d image, pixel %ld differs", image.BitsPerPixel(), image.Width(),
            image.Height(), at);
  return 0;
}

}  // namespace glim::fuzz
