#include "gif/gif_encoder.h"

#include <string>

#include "gif/gif_exception.h"

namespace glim {

void TGIFEncoder::EncodeImage(ByteBuffer& out, int bits_per_pixel, int width, int height,
                              const uint8_t* pixels, int color_count) {
  // Pixels are bytes; wider codes would also pass the 12-bit code limit.
  if (bits_per_pixel > 8) {
    throw GIFException("Unsupported bits per pixel " + std::to_string(bits_per_pixel));
  }
  // A code size of 1 would leave no room for the clear and end codes beside
  // two colours, so GIF raises it to 2.
  minimum_code_size_ = bits_per_pixel < 2 ? 2 : bits_per_pixel;
  PutU8(out, static_cast<uint8_t>(minimum_code_size_));

  color_count_ = color_count;
  width_ = width;
  height_ = height;
  initial_code_size_ = minimum_code_size_ + 1;
  code_size_ = initial_code_size_;
  code_limit_ = (1 << code_size_) - 1;
  clear_code_ = 1 << minimum_code_size_;
  end_code_ = clear_code_ + 1;
  first_free_code_ = clear_code_ + 2;
  clear_pending_ = false;
  bit_buffer_ = 0;
  bit_count_ = 0;
  pixel_position_ = pixels;
  pixels_remaining_ = width > 0 && height > 0 ? int64_t{width} * height : 0;

  TGIFWriter writer(out);
  writer_ = &writer;
  try {
    if (pixels != nullptr && pixels_remaining_ > 0) EncodePixels();
    EmitCode(end_code_);
  } catch (...) {
    // What the sub-blocks hold so far goes out; the terminator does not.
    writer.Close();
    writer_ = nullptr;
    throw;
  }
  writer.Close();
  writer_ = nullptr;
  PutU8(out, 0);  // block terminator
}

void TGIFEncoder::EmitClear() {
  clear_pending_ = true;
  EmitCode(clear_code_);
}

void TGIFEncoder::FlushBits() {
  while (bit_count_ > 0) {
    writer_->PutByte(static_cast<uint8_t>(bit_buffer_));
    bit_buffer_ >>= 8;
    bit_count_ -= 8;
  }
  bit_count_ = 0;
}

void TGIFEncoder::ThrowColorNotInTable() { throw GIFException("Color not in color table"); }

}  // namespace glim
