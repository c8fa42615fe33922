#pragma once

#include <cstdint>

#include "core/byte_buffer.h"
#include "gif/gif_writer.h"

namespace glim {

// Produces a frame's table-based image data: the LZW minimum code size byte,
// the codes packed least significant bit first into data sub-blocks, and the
// zero-length block terminator. Subclasses choose the codes (EncodePixels);
// this base packs them and feeds the pixels. One instance encodes one frame.
class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;

  // Appends the frame's image data to `out`. `pixels` holds width * height
  // colour indices, rows from the top; each must be below `colorCount`, or
  // GIFException "Color not in color table" is thrown, after the sub-blocks
  // collected so far have been written (the terminator is not). Width or
  // height 0 gives an image holding only the end code.
  void EncodeImage(ByteBuffer& out, int bitsPerPixel, int width, int height,
                   const uint8_t* pixels, int colorCount);

 protected:
  static constexpr int kMaxCodeSize = 12;
  static constexpr int kMaxCode = 4095;

  // Appends one code at the current code size.
  virtual void EmitCode(int code) { PackCode(code); }
  // Sets ClearPending and emits the clear code.
  virtual void EmitClear();
  // Reads every pixel and emits the codes between the first clear code and
  // the end code.
  virtual void EncodePixels() = 0;

  // The bit packing shared by all encoders: oldest bits lowest, each byte
  // filled from its lowest bit up; the end code also flushes the last byte.
  void PackCode(int code) {
    BitBuffer |= static_cast<uint32_t>(code) << BitCount;
    BitCount += CodeSize;
    while (BitCount >= 8) {
      Writer->PutByte(static_cast<uint8_t>(BitBuffer));
      BitBuffer >>= 8;
      BitCount -= 8;
    }
    if (code == EndCode) FlushBits();
  }

  // The pixel feed: hands out the next pixel, checked against the colour count.
  int64_t PixelsLeft() const { return PixelsRemaining; }
  int NextPixel() {
    const int pixel = *PixelPosition++;
    --PixelsRemaining;
    if (pixel >= ColorCount) ThrowColorNotInTable();
    return pixel;
  }
  [[noreturn]] static void ThrowColorNotInTable();
  // The same feed for a subclass that walks the pixels itself: the pixels
  // not yet handed out, which it then takes all at once.
  const uint8_t* RemainingPixels() const { return PixelPosition; }
  void TakeAllPixels() {
    PixelPosition += PixelsRemaining;
    PixelsRemaining = 0;
  }

  int ColorCount = 0;
  int MinimumCodeSize = 0;
  int Width = 0;
  int Height = 0;
  bool ClearPending = false;
  int CodeSize = 0;
  int InitialCodeSize = 0;
  int CodeLimit = 0;  // largest code of the current size; 4096 at 12 bits
  int ClearCode = 0;
  int EndCode = 0;
  int FirstFreeCode = 0;

 private:
  void FlushBits();

  TGIFWriter* Writer = nullptr;
  uint32_t BitBuffer = 0;  // bits above BitCount are always 0
  int BitCount = 0;
  const uint8_t* PixelPosition = nullptr;
  int64_t PixelsRemaining = 0;
};

}  // namespace glim
