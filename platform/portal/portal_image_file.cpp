/*
 * Opens the image a portal answer names, hands out its bytes and decides whether the file may be
 * deleted. Open comes first and keeps two descriptors, one for the folder and one for the file,
 * which the later steps work on, so a path renamed or replaced in between does not change what is
 * read. The tick from FileClockTickStart has to be taken before the request, since WhyKept
 * compares the file's birth time with it. Remove checks only that the name still leads to the
 * opened file, so WhyKept has to be asked before it.
 */
#include "platform/portal/portal_image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace glim {
namespace {

// The coarse clock ticks every 1 to 10 ms (HZ 1000 to 100); the wait for the
// next tick looks this often and gives up after this many looks.
constexpr long kTickLookNs = 250 * 1000;
constexpr int kTickLooks = 100;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool Before(const statx_timestamp& t, const timespec& asked) {
  if (t.tv_sec != asked.tv_sec) return t.tv_sec < asked.tv_sec;
  // An equal time is not before: a file born in the very tick that was waited for counts as new.
  return t.tv_nsec < static_cast<uint32_t>(asked.tv_nsec);
}

}  // namespace

timespec FileClockTickStart() {
  timespec start{};
  clock_gettime(CLOCK_REALTIME_COARSE, &start);
  timespec now = start;
  for (int look = 0; look < kTickLooks; ++look) {
    const timespec pause{0, kTickLookNs};
    nanosleep(&pause, nullptr);
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec != start.tv_sec || now.tv_nsec != start.tv_nsec) return now;
  }
  // A clock that did not tick: only files born after its reading count.
  if (++start.tv_nsec == 1000000000) {
    // A reading of 5 s and 999999999 ns becomes 6 s and 0 ns, as tv_nsec must stay below one
    // second.
    start.tv_nsec = 0;
    ++start.tv_sec;
  }
  return start;
}

PortalImageFile::~PortalImageFile() {
  if (fd_ >= 0) close(fd_);
  if (folder_fd_ >= 0) close(folder_fd_);
}

bool PortalImageFile::Open(const std::string& path, std::string* problem) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) {
    *problem = "the desktop portal's image " + path + " is not a file";
    return false;
  }
  folder_ = slash == 0 ? "/" : path.substr(0, slash);
  name_ = path.substr(slash + 1);
  folder_fd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ >= 0) {
    fd_ = openat(folder_fd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && errno == ELOOP) {
      link_ = true;  // read what it names, without waiting on it either
      fd_ = openat(folder_fd_, name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
  }
  if (fd_ < 0) {
    *problem = "cannot read the image " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat opened{};
  if (fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    *problem = "the desktop portal's image " + path + " is not a regular file";
    return false;
  }
  return true;
}

std::FILE* PortalImageFile::Stream() const {
  // Closing the stream closes its descriptor, so it gets a duplicate: fd_ must stay open for
  // WhyKept and Remove. Duplicates share one offset, hence the rewind.
  const int copy = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  if (lseek(copy, 0, SEEK_SET) != 0) {
    close(copy);
    return nullptr;
  }
  std::FILE* stream = fdopen(copy, "rb");
  if (!stream) close(copy);
  return stream;
}

std::string PortalImageFile::WhyKept(const timespec& asked,
                                     const std::set<FileIdentity>& written) const {
  if (link_) return "it is a symbolic link";
  // The folder as the path spells it must be the folder itself: a symbolic
  // link on the way could lead anywhere the user keeps files.
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(folder_.c_str(), nullptr),
                                                         &std::free);
  struct stat folder{};
  struct stat resolved{};
  // Equal spelling is not enough: the folder may have been swapped since Open, so the descriptor
  // held is compared with what the path leads to now.
  if (!real || folder_ != real.get() || fstat(folder_fd_, &folder) != 0 ||
      stat(real.get(), &resolved) != 0 || !SameFile(folder, resolved)) {
    return "its folder is reached through a symbolic link, \".\" or \"..\"";
  }
  struct stat opened{};
  if (fstat(fd_, &opened) != 0)
    return std::string("cannot tell what it is: ") + std::strerror(errno);
  if (written.count({opened.st_dev, opened.st_ino}) != 0) return "glim saved it in this run";
  struct statx born{};
  // statx can succeed without a birth time; only the bit in stx_mask tells that stx_btime was
  // filled in.
  if (statx(fd_, "", AT_EMPTY_PATH, STATX_BTIME, &born) != 0 || !(born.stx_mask & STATX_BTIME)) {
    return "its file system gives no birth time, so a new file cannot be told from an older one";
  }
  if (Before(born.stx_btime, asked)) return "it is older than the screenshot request";
  return "";
}

std::string PortalImageFile::Remove() {
  struct stat opened{};
  struct stat named{};
  // The name itself is looked at, so a link put there since, even one to the same file, does not
  // match.
  if (fstat(fd_, &opened) != 0 ||
      fstatat(folder_fd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(opened, named)) {
    return "its path no longer names the file read";
  }
  if (unlinkat(folder_fd_, name_.c_str(), 0) != 0) {
    return std::string("cannot remove it: ") + std::strerror(errno);
  }
  return "";
}

}  // namespace glim
