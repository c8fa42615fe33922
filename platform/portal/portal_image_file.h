#pragma once

#include <sys/types.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <utility>

namespace glim {

// A file's identity: its device and inode numbers.
using FileIdentity = std::pair<dev_t, ino_t>;

// The start of the file-system clock's next tick, waited for (a few
// milliseconds at most). New files are stamped with the kernel's coarse
// real-time clock, so a file born before this call has an earlier birth
// time, and one born after it a later or equal one, with no slack.
timespec FileClockTickStart();

// The image file a desktop portal's answer names. It is opened without
// following a final symbolic link and without blocking (a FIFO or a device
// is refused, never waited on), read from the descriptor opened, and
// removed only when glim can tell that the portal wrote it for the request:
// anything else is left where it is.
class PortalImageFile {
 public:
  PortalImageFile() = default;
  PortalImageFile(const PortalImageFile&) = delete;
  PortalImageFile& operator=(const PortalImageFile&) = delete;
  ~PortalImageFile();

  // Opens the file at the absolute `path`. A final symbolic link is followed
  // for reading only. False with `problem` when it cannot be opened or is
  // not a regular file.
  [[nodiscard]] bool Open(const std::string& path, std::string* problem);

  // A stream of the file's bytes from the start, closed by the caller;
  // nullptr when none can be made.
  std::FILE* Stream() const;

  // Empty when the file may be removed: it is no symbolic link, its folder's
  // path is the folder's own (no symbolic link, "." or ".." on the way), it
  // is none of `written`, and its file system gives a birth time no earlier
  // than `asked`. Otherwise why it stays.
  std::string WhyKept(const timespec& asked, const std::set<FileIdentity>& written) const;

  // Removes the file if its path still names the file opened; otherwise,
  // or when the removal fails, why it stays. Empty when removed.
  std::string Remove();

 private:
  std::string folder_;
  std::string name_;
  int folder_fd_ = -1;
  int fd_ = -1;
  bool link_ = false;
};

}  // namespace glim
