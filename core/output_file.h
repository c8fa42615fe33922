#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace glim {

// A file could not be created or written. The message is the reason alone
// ("No space left on device"); the caller names the file.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reason given for a path that holds a NUL byte: the system would cut the
// name there and write another file than the one asked for.
inline constexpr char kNulInPath[] = "the file name holds a NUL byte";

// Throws FileError(kNulInPath) when `path` holds a NUL byte.
void RefuseNulInPath(std::string_view path);

// A file written in full before it takes the place of the one at its path.
// Its bytes go to a temporary file created exclusively in the target's folder;
// Commit() renames that over the target. Destroyed without a successful
// Commit(), the temporary file is removed and whatever was at the target path
// (a file, a symlink, nothing) is left exactly as it was. A symlink at the
// target is replaced by the new file, never written through.
// Backends create it (System::CreateOutputFile); every writer ends in one.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends; throws FileError.
  virtual void Write(const void* data, size_t size) = 0;
  // Overwrites bytes already written at `offset`; throws FileError.
  virtual void WriteAt(uint64_t offset, const void* data, size_t size) = 0;
  // Puts the written bytes at the target path; throws FileError, after which
  // the target path is as it was before.
  virtual void Commit() = 0;
};

// A log file through the C runtime (the Windows backend's log): created or
// emptied once, then appended one line at a time, opened and closed for each
// so that a line once written is never lost. Both throw FileError (a NUL in
// the path included).
void CreateEmptyFile(const std::string& path);
void AppendToFile(const std::string& path, std::string_view text);

}  // namespace glim
