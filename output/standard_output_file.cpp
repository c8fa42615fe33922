#include "output/standard_output_file.h"

#include <cstring>
#include <string>

namespace glim {

namespace {

class StandardOutputFile : public OutputFile {
 public:
  explicit StandardOutputFile(Desktop& desktop) : desktop_(desktop) {}

  void Write(const void* data, size_t size) override {
    bytes_.append(static_cast<const char*>(data), size);
  }
  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
      throw FileError("a write past the end of the image data");
    }
    std::memcpy(bytes_.data() + offset, data, size);
  }
  void Commit() override { desktop_.WriteStandard(StandardChannel::Output, bytes_); }

 private:
  Desktop& desktop_;
  std::string bytes_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateStandardOutputFile(Desktop& desktop) {
  return std::make_unique<StandardOutputFile>(desktop);
}

}  // namespace glim
