#include "output/byte_sink.h"

#include <cerrno>
#include <cstring>

#include "core/file_io.h"

namespace glim {

uint8_t* BufferSink::Claim(size_t size) {
  const size_t at = out_.size();
  out_.resize(at + size);
  return out_.data() + at;
}

void BufferSink::PatchU32Le(uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

FileSink::FileSink(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) Fail("cannot open ", errno);
  // The sink does its own buffering; stdio's would only copy the bytes again.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  staging_.resize(kStagingSize);
}

FileSink::~FileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileSink::Fail(const char* what, int error) const {
  throw FileError(what + path_ + ": " + std::strerror(error));
}

void FileSink::WriteOut(const void* data, size_t size) {
  if (size == 0) return;
  errno = 0;
  if (std::fwrite(data, 1, size, file_) != size) Fail("cannot write ", errno != 0 ? errno : EIO);
  flushed_ += size;
}

void FileSink::Flush() {
  WriteOut(staging_.data(), staged_);
  staged_ = 0;
}

void FileSink::Put(const void* data, size_t size) {
  if (size == 0) return;  // `data` may be null then
  if (staged_ + size <= staging_.size()) {
    std::memcpy(staging_.data() + staged_, data, size);
    staged_ += size;
    return;
  }
  Flush();
  if (size >= staging_.size()) {
    WriteOut(data, size);  // large blocks go straight to the file
  } else {
    std::memcpy(staging_.data(), data, size);
    staged_ = size;
  }
}

uint8_t* FileSink::Claim(size_t size) {
  if (staged_ + size > staging_.size()) {
    Flush();
    if (size > staging_.size()) staging_.resize(size);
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
  Flush();
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) Fail("cannot write ", errno);
  errno = 0;
  if (std::fwrite(bytes, 1, 4, file_) != 4) Fail("cannot write ", errno != 0 ? errno : EIO);
  if (std::fseek(file_, 0, SEEK_END) != 0) Fail("cannot write ", errno);
}

void FileSink::Close() {
  if (file_ == nullptr) return;
  Flush();
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) Fail("cannot write ", errno);
}

}  // namespace glim
