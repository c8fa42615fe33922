#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/byte_buffer.h"

namespace glim {

// Cuts a byte stream into GIF data sub-blocks: a length byte n (1 to 255)
// followed by n bytes. Every sub-block but the last is full. Never writes an
// empty sub-block: the zero-length block terminator is the caller's.
class TGIFWriter {
 public:
  explicit TGIFWriter(ByteBuffer& target) : Target(target) {}
  // Emits the last partial sub-block if Close() was not called.
  ~TGIFWriter();
  TGIFWriter(const TGIFWriter&) = delete;
  TGIFWriter& operator=(const TGIFWriter&) = delete;

  size_t Write(const uint8_t* data, size_t count);
  void PutByte(uint8_t byte) {
    Pending = true;
    SubBlock[SubBlockFill++] = byte;
    if (SubBlockFill == kSubBlockSize) EmitSubBlock();
  }
  // Emits the last partial sub-block, if any data waits.
  void Close() {
    if (Pending) EmitSubBlock();
  }

 private:
  static constexpr int kSubBlockSize = 256;  // length byte + 255 data bytes

  void EmitSubBlock();

  ByteBuffer& Target;
  std::array<uint8_t, kSubBlockSize> SubBlock{};
  int SubBlockFill = 1;  // bytes in use, the length byte included
  bool Pending = false;  // data written since the last EmitSubBlock
};

}  // namespace glim
