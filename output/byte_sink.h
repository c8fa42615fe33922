#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/output_file.h"

namespace glim {

// Where a writer puts its bytes: memory (BufferSink, for tests and the
// clipboard) or an output file (FileSink, for the Save...File wrappers). A file sink
// streams through one reused buffer, so saving an image never builds the whole
// file in memory: fresh pages are what a large save pays for most.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Put(const void* data, size_t size) = 0;
  // Room for exactly `size` bytes at the end of the stream, which the caller
  // fills completely before the next call on the sink.
  [[nodiscard]] virtual uint8_t* Claim(size_t size) = 0;
  // Overwrites four bytes already written at `offset` with `value`, little-endian.
  virtual void PatchU32Le(uint64_t offset, uint32_t value) = 0;
  // Bytes written so far.
  virtual uint64_t Position() const = 0;

  void Put(const ByteBuffer& bytes) { Put(bytes.data(), bytes.size()); }
};

// Appends to a ByteBuffer.
class BufferSink final : public ByteSink {
 public:
  explicit BufferSink(ByteBuffer& out) : out_(out) {}
  using ByteSink::Put;
  void Put(const void* data, size_t size) override {
    if (size > 0) PutBytes(out_, data, size);  // `data` may be null then
  }
  [[nodiscard]] uint8_t* Claim(size_t size) override;
  void PatchU32Le(uint64_t offset, uint32_t value) override;
  uint64_t Position() const override { return out_.size(); }

 private:
  ByteBuffer& out_;
};

// Writes an OutputFile through a staging buffer of kStagingSize bytes. Every
// failure throws FileError. Close() writes what is staged; the file is then
// complete but not yet committed.
class FileSink final : public ByteSink {
 public:
  static constexpr size_t kStagingSize = size_t{256} * 1024;
  static constexpr size_t kFirstStagingSize = size_t{4} * 1024;

  explicit FileSink(OutputFile& file);
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  using ByteSink::Put;

  void Put(const void* data, size_t size) override;
  [[nodiscard]] uint8_t* Claim(size_t size) override;
  void PatchU32Le(uint64_t offset, uint32_t value) override;
  uint64_t Position() const override { return flushed_ + staged_; }
  void Close() { Flush(); }

 private:
  // Grows the staging buffer so that `size` more bytes fit, within
  // kStagingSize; false when they would not fit even then.
  [[nodiscard]] bool MakeRoom(size_t size);
  void Flush();
  void WriteOut(const void* data, size_t size);

  OutputFile& file_;
  std::vector<uint8_t> staging_;
  size_t staged_ = 0;
  uint64_t flushed_ = 0;
};

}  // namespace glim
