/*
 * Creates or extends a file in one open, write and close, refusing a path with a NUL first and
 * throwing the system's bare reason for the step that failed.
 */
#include "core/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace glim {

void RefuseNulInPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) throw FileError(kNulInPath);
}

namespace {

void WriteWith(const char* mode, const std::string& path, std::string_view text) {
  RefuseNulInPath(path);
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) throw FileError(std::strerror(errno));
  // Cleared so that a value left by an earlier call is not taken for the write's reason; a short
  // write that sets none is reported as EIO.
  errno = 0;
  const size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), f);
  const int write_errno = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(f) == 0;
  if (written != text.size()) throw FileError(std::strerror(write_errno));
  if (!closed) throw FileError(std::strerror(errno));
}

}  // namespace

void CreateEmptyFile(const std::string& path) { WriteWith("wb", path, {}); }

void AppendToFile(const std::string& path, std::string_view text) { WriteWith("ab", path, text); }

}  // namespace glim
