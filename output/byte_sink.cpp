#include "output/byte_sink.h"

#include <algorithm>
#include <cstring>

namespace glim {

uint8_t* BufferSink::Claim(size_t size) {
  const size_t at = out_.size();
  out_.resize(at + size);
  return out_.data() + at;
}

void BufferSink::PatchU32Le(uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

FileSink::FileSink(OutputFile& file) : file_(file) {}

// The staging buffer grows with what is staged, up to kStagingSize: a small
// file never pays for (and never touches) the whole buffer.
bool FileSink::MakeRoom(size_t size) {
  const size_t need = staged_ + size;
  if (need <= staging_.size()) return true;
  if (need > kStagingSize) return false;
  staging_.resize(
      std::max(need, std::min(kStagingSize, std::max(kFirstStagingSize, staging_.size() * 2))));
  return true;
}

void FileSink::WriteOut(const void* data, size_t size) {
  if (size == 0) return;
  file_.Write(data, size);
  flushed_ += size;
}

void FileSink::Flush() {
  WriteOut(staging_.data(), staged_);
  staged_ = 0;
}

void FileSink::Put(const void* data, size_t size) {
  if (size == 0) return;  // `data` may be null then
  if (!MakeRoom(size)) {
    Flush();
    if (size >= kStagingSize) {
      WriteOut(data, size);  // large blocks go straight to the file
      return;
    }
    (void)MakeRoom(size);
  }
  std::memcpy(staging_.data() + staged_, data, size);
  staged_ += size;
}

uint8_t* FileSink::Claim(size_t size) {
  if (!MakeRoom(size)) {
    Flush();
    if (!MakeRoom(size)) staging_.resize(size);  // one block larger than the buffer
  }
  uint8_t* room = staging_.data() + staged_;
  staged_ += size;
  return room;
}

void FileSink::PatchU32Le(uint64_t offset, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  if (offset >= flushed_) {  // still in the staging buffer
    std::memcpy(staging_.data() + (offset - flushed_), bytes, 4);
    return;
  }
  file_.WriteAt(offset, bytes, 4);
}

}  // namespace glim
