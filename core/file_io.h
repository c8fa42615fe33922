#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace glim {

// A file could not be created or written; the message names the path and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates or truncates `path` and writes `size` bytes; throws FileError.
// A partly written file stays on the disk.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// Appends to `path`, creating it when missing; throws FileError.
void AppendToFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace glim
