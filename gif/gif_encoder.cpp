#include "gif/gif_encoder.h"

#include <string>

#include "gif/gif_exception.h"

namespace glim {

void TGIFEncoder::EncodeImage(ByteBuffer& out, int bitsPerPixel, int width, int height,
                              const uint8_t* pixels, int colorCount) {
  // Pixels are bytes; wider codes would also pass the 12-bit code limit.
  if (bitsPerPixel > 8) {
    throw GIFException("Unsupported bits per pixel " + std::to_string(bitsPerPixel));
  }
  // A code size of 1 would leave no room for the clear and end codes beside
  // two colours, so GIF raises it to 2.
  MinimumCodeSize = bitsPerPixel < 2 ? 2 : bitsPerPixel;
  PutU8(out, static_cast<uint8_t>(MinimumCodeSize));

  ColorCount = colorCount;
  Width = width;
  Height = height;
  InitialCodeSize = MinimumCodeSize + 1;
  CodeSize = InitialCodeSize;
  CodeLimit = (1 << CodeSize) - 1;
  ClearCode = 1 << MinimumCodeSize;
  EndCode = ClearCode + 1;
  FirstFreeCode = ClearCode + 2;
  ClearPending = false;
  BitBuffer = 0;
  BitCount = 0;
  PixelPosition = pixels;
  PixelsRemaining = width > 0 && height > 0 ? int64_t{width} * height : 0;

  TGIFWriter writer(out);
  Writer = &writer;
  try {
    if (pixels != nullptr && PixelsRemaining > 0) EncodePixels();
    EmitCode(EndCode);
  } catch (...) {
    // What the sub-blocks hold so far goes out; the terminator does not.
    writer.Close();
    Writer = nullptr;
    throw;
  }
  writer.Close();
  Writer = nullptr;
  PutU8(out, 0);  // block terminator
}

void TGIFEncoder::EmitClear() {
  ClearPending = true;
  EmitCode(ClearCode);
}

void TGIFEncoder::FlushBits() {
  while (BitCount > 0) {
    Writer->PutByte(static_cast<uint8_t>(BitBuffer));
    BitBuffer >>= 8;
    BitCount -= 8;
  }
  BitCount = 0;
}

void TGIFEncoder::ThrowColorNotInTable() { throw GIFException("Color not in color table"); }

}  // namespace glim
