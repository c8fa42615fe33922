// The log's file services on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform_files.h"
#include "platform/posix/posix_output_file.h"

namespace glim {

// Created as every file glim writes: an empty file takes the name in one
// step, so a symbolic link at the name is replaced, never followed (the file
// it leads to keeps its bytes), and a device, pipe, socket or folder there is
// refused without being opened.
void PlatformCreateLogFile(const std::string& path) { CreatePosixOutputFile(path)->Commit(); }

// Lines go to a regular file at the name only: no symbolic link put there
// since is followed, and opening never waits (a FIFO with no reader would
// block a plain open() forever; here it fails with ENXIO).
void PlatformAppendToLogFile(const std::string& path, std::string_view text) {
  RefuseNulInPath(path);
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) throw FileError(std::strerror(errno));
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw FileError("not a regular file");
  }
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      close(fd);
      throw FileError(std::strerror(error));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  // close() is where some file systems (NFS) report a failed write.
  if (close(fd) != 0) throw FileError(std::strerror(errno));
}

}  // namespace glim
