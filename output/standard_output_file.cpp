/*
 * Gathers an output file in memory, where written bytes can still be overwritten, and passes the
 * whole to the system's standard output channel on commit.
 */
#include "output/standard_output_file.h"

#include <cstring>
#include <string>

namespace glim {

namespace {

class StandardOutputFile : public OutputFile {
 public:
  explicit StandardOutputFile(System& system) : system_(system) {}

  void Write(const void* data, size_t size) override {
    bytes_.append(static_cast<const char*>(data), size);
  }
  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    // Subtracting only after the first test avoids unsigned wraparound: with 10 bytes held, offset
    // 8 and size 4 fail because 4 exceeds 2.
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
      throw FileError("a write past the end of the image data");
    }
    std::memcpy(bytes_.data() + offset, data, size);
  }
  void Commit() override { system_.WriteStandard(StandardChannel::Output, bytes_); }

 private:
  System& system_;
  std::string bytes_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateStandardOutputFile(System& system) {
  return std::make_unique<StandardOutputFile>(system);
}

}  // namespace glim
