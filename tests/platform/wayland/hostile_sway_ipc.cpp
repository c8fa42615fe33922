/*
 * Serves scripted replies to i3-ipc requests on a Unix socket, from one thread that takes clients
 * one at a time. Start makes the socket and a stop pipe, then launches Serve or, for NeverAccept,
 * only fills the listen queue and runs no thread. Serve passes each accepted client to Handle,
 * which answers one request and then waits for the client to leave. Every poll in the thread also
 * watches the stop pipe, so Stop need not wait for a client. The mode and replies are set before
 * the thread starts and stay unchanged until it is joined, so they need no lock.
 */
#include "tests/platform/wayland/hostile_sway_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace glim::test {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr size_t kHeaderSize = kMagicSize + 8;
constexpr uint32_t kGetWorkspaces = 1;
constexpr uint32_t kGetTree = 4;
constexpr int kMaxQueued = 64;

}  // namespace

bool HostileSwayIpc::Start(Way way, Replies replies, std::string* problem) {
  Stop();
  way_ = way;
  replies_ = std::move(replies);
  folder_ = MakeFreshFolder("/tmp/glim-hostile-sway");
  if (folder_.empty()) {
    *problem = "cannot make a folder for the socket";
    return false;
  }
  path_ = folder_ + "/ipc.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most size minus one bytes are copied into a zeroed struct, so the path stays
  // NUL-terminated.
  path_.copy(address.sun_path, sizeof address.sun_path - 1);
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A queue of one: NeverAccept fills it with a connection of its own.
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, way == Way::NeverAccept ? 0 : 8) != 0 || pipe2(stop_, O_CLOEXEC) != 0) {
    *problem = std::string("cannot listen on ") + path_ + ": " + std::strerror(errno);
    Stop();
    return false;
  }
  if (way == Way::NeverAccept) {
    for (int i = 0; i < kMaxQueued; ++i) {
      // Non-blocking, since connect on a full queue would otherwise wait for room instead of
      // failing with EAGAIN. Sockets that got in stay open to hold their places until Stop.
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) break;
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        if (errno == EAGAIN) return true;  // full: the next connect finds no room
        break;
      }
      queued_.push_back(fd);
    }
    *problem = "the listener's queue did not fill";
    Stop();
    return false;
  }
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void HostileSwayIpc::Stop() {
  // The byte is never read, so the pipe stays readable and whichever poll the thread reaches next
  // sees it.
  if (stop_[1] >= 0) {
    const char byte = 0;
    (void)!write(stop_[1], &byte, 1);
  }
  // Joined before the descriptors are closed: the thread still polls them, and a closed number
  // could be reused elsewhere in the process.
  if (thread_.joinable()) thread_.join();
  for (int fd : queued_) close(fd);
  queued_.clear();
  for (int* fd : {&listener_, &stop_[0], &stop_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  folder_.clear();
  path_.clear();
}

// Sleeps in poll, so a stop cuts the wait short; a timeout makes poll return 0, hence false.
bool HostileSwayIpc::Stopping(std::chrono::milliseconds wait) const {
  pollfd p{stop_[0], POLLIN, 0};
  return poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

void HostileSwayIpc::Serve() {
  for (;;) {
    pollfd p[2] = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[0].revents) return;
    if (!p[1].revents) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    Handle(fd);
    close(fd);
  }
}

void HostileSwayIpc::Handle(int fd) {
  // The request: its header, then a payload glim never sends.
  char header[kHeaderSize];
  size_t have = 0;
  // A stream may deliver the 14 header bytes in pieces. A client that closes before the last of
  // them gets no reply.
  while (have < sizeof header) {
    pollfd p[2] = {{stop_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0 || p[0].revents) return;
    const ssize_t n = read(fd, header + have, sizeof header - have);
    if (n <= 0) return;
    have += static_cast<size_t>(n);
  }
  uint32_t type = 0;
  // The type follows 6 bytes of magic and 4 of length, so it is read at offset 10, in host byte
  // order.
  std::memcpy(&type, header + kMagicSize + 4, sizeof type);
  const std::string& json = type == kGetTree         ? replies_.Tree
                            : type == kGetWorkspaces ? replies_.Workspaces
                                                     : std::string("[]");
  std::string reply(kMagic, kMagicSize);
  // Announced changes the header alone: with 100 announced and "{}" as the JSON, the header says
  // 100 and 2 bytes follow.
  const uint32_t fields[2] = {replies_.Announced.value_or(static_cast<uint32_t>(json.size())),
                              type};
  reply.append(reinterpret_cast<const char*>(fields), sizeof fields);
  reply += json;

  const size_t step = way_ == Way::Drip ? 1 : reply.size();
  for (size_t sent = 0; sent < reply.size();) {
    // The first byte goes at once and the gap comes before each later one: a 16-byte reply takes
    // 15 gaps, about 1.5 s.
    if (way_ == Way::Drip && sent > 0 && Stopping(kDripGap)) return;
    pollfd p[2] = {{stop_[0], POLLIN, 0}, {fd, POLLOUT, 0}};
    if (poll(p, 2, -1) < 0 || p[0].revents || (p[1].revents & (POLLERR | POLLHUP))) return;
    // MSG_NOSIGNAL keeps a departed client from killing the test process with SIGPIPE;
    // MSG_DONTWAIT keeps the thread out of a blocking send, where it could not see the stop pipe.
    const ssize_t n = send(fd, reply.data() + sent, std::min(step, reply.size() - sent),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
  // Held open until the client goes: a reply shorter than its header says
  // is then cut short only by the client's own deadline.
  for (;;) {
    pollfd p[2] = {{stop_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0 || p[0].revents) return;
    char sink[256];
    if (read(fd, sink, sizeof sink) <= 0) return;
  }
}

}  // namespace glim::test
