/*
 * Gathers the names that come and go in watched folders from inotify's queue. The constructor
 * registers a watch per folder, the kernel queues events from then on, and Collect drains the
 * queue into two lists, which keep growing over calls.
 */
#include "tests/platform/portal/desktops/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace glim::test {

FolderWatch::FolderWatch(const std::vector<std::string>& folders) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    problem_ = std::string("inotify: ") + std::strerror(errno);
    return;
  }
  for (const auto& folder : folders) {
    const int wd =
        inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
    if (wd < 0) {
      problem_ = "cannot watch " + folder + ": " + std::strerror(errno);
      return;
    }
    watches_.emplace_back(wd, folder);
  }
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatch::Collect() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // A record is a fixed header followed by len bytes of padded name, so a 16-byte header with
      // len 16 puts the next one 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      std::string folder;
      for (const auto& watch : watches_) {
        if (watch.first == event->wd) folder = watch.second;
      }
      // Events without a name concern the folder itself.
      if (folder.empty() || event->len == 0) continue;
      const std::string path = folder + "/" + event->name;
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) appeared_.push_back(path);
      if (event->mask & (IN_DELETE | IN_MOVED_FROM)) went_.push_back(path);
    }
  }
}

}  // namespace glim::test
