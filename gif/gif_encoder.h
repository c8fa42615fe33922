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
  // colour indices, rows from the top; each must be below `color_count`, or
  // GIFException "Color not in color table" is thrown, after the sub-blocks
  // collected so far have been written (the terminator is not). A width or
  // height 0 gives an image holding only the end code.
  void EncodeImage(ByteBuffer& out, int bits_per_pixel, int width, int height,
                   const uint8_t* pixels, int color_count);

 protected:
  static constexpr int kMaxCodeSize = 12;
  static constexpr int kMaxCode = 4095;

  // Appends one code at the current code size.
  virtual void EmitCode(int code) { PackCode(code); }
  // Sets clear_pending_ and emits the clear code.
  virtual void EmitClear();
  // Reads every pixel and emits the codes between the first clear code and
  // the end code.
  virtual void EncodePixels() = 0;

  // The bit packing shared by all encoders: oldest bits lowest, each byte
  // filled from its lowest bit up; the end code also flushes the last byte.
  void PackCode(int code) {
    bit_buffer_ |= static_cast<uint32_t>(code) << bit_count_;
    bit_count_ += code_size_;
    while (bit_count_ >= 8) {
      writer_->PutByte(static_cast<uint8_t>(bit_buffer_));
      bit_buffer_ >>= 8;
      bit_count_ -= 8;
    }
    if (code == end_code_) FlushBits();
  }

  // The pixel feed: hands out the next pixel, checked against the colour count.
  int64_t PixelsLeft() const { return pixels_remaining_; }
  int NextPixel() {
    const int pixel = *pixel_position_++;
    --pixels_remaining_;
    if (pixel >= color_count_) ThrowColorNotInTable();
    return pixel;
  }
  [[noreturn]] static void ThrowColorNotInTable();
  // The same feed for a subclass that walks the pixels itself: the pixels
  // not yet handed out, which it then takes all at once.
  const uint8_t* RemainingPixels() const { return pixel_position_; }
  void TakeAllPixels() {
    pixel_position_ += pixels_remaining_;
    pixels_remaining_ = 0;
  }

  int color_count_ = 0;
  int minimum_code_size_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool clear_pending_ = false;
  int code_size_ = 0;
  int initial_code_size_ = 0;
  int code_limit_ = 0;  // largest code of the current size; 4096 at 12 bits
  int clear_code_ = 0;
  int end_code_ = 0;
  int first_free_code_ = 0;

 private:
  void FlushBits();

  TGIFWriter* writer_ = nullptr;
  uint32_t bit_buffer_ = 0;  // bits above bit_count_ are always 0
  int bit_count_ = 0;
  const uint8_t* pixel_position_ = nullptr;
  int64_t pixels_remaining_ = 0;
};

}  // namespace glim
