/*
 * Writes a block of bytes to a named file in one open, write and close; the fopen mode alone
 * decides between replacing and appending.
 */
#include "core/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace glim {

namespace {

void WriteWith(const char* mode, const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) {
    throw FileError("cannot open " + path + ": " + std::strerror(errno));
  }
  const size_t written = size == 0 ? 0 : std::fwrite(data, 1, size, f);
  // Saved at once, because fclose may overwrite errno.
  const int write_errno = errno;
  // Buffered bytes may leave the process only here, so a full disk can surface as a failed close
  // after a complete fwrite.
  const bool closed = std::fclose(f) == 0;
  if (written != size) {
    throw FileError("cannot write " + path + ": " + std::strerror(write_errno));
  }
  if (!closed) {
    throw FileError("cannot write " + path + ": " + std::strerror(errno));
  }
}

}  // namespace

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  WriteWith("wb", path, data, size);
}

void AppendToFile(const std::string& path, const uint8_t* data, size_t size) {
  WriteWith("ab", path, data, size);
}

}  // namespace glim
