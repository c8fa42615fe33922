#include "platform/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/quoted_name.h"

namespace glim {

namespace {

using Clock = std::chrono::steady_clock;

// sway speaks i3's IPC framing: the magic, the payload's length and the
// message type, both 32 bits in the host's byte order, then the payload.
//   "i3-ipc" | length u32 | type u32 | payload (length bytes of JSON)
constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr size_t kHeaderSize = kMagicSize + 8;
// A listener whose queue is full refuses at once (EAGAIN); sway's queue is
// short, so glim tries again this often until the deadline.
constexpr int kConnectRetryMs = 10;
constexpr size_t kReadChunk = 64 * 1024;

std::string NoAnswer() {
  return "no answer within " + std::to_string(kSwayIpcDeadline.count() / 1000) + " s";
}

// Milliseconds left until `deadline`, rounded up; 0 once it has passed.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until `fd` is ready for `events`; false at the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const int ms = MsLeft(deadline);
    if (ms == 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, ms);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool Connect(int fd, const sockaddr_un& address, Clock::time_point deadline, std::string* problem) {
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno == EAGAIN) {
      // The listener's queue is full: it may be busy, or it may never accept.
      const int ms = std::min(MsLeft(deadline), kConnectRetryMs);
      if (ms == 0) break;
      poll(nullptr, 0, ms);
      continue;
    }
    if (errno == EINPROGRESS || errno == EINTR) {
      int error = 0;
      socklen_t size = sizeof error;
      if (!WaitFor(fd, POLLOUT, deadline)) break;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (error == 0) return true;
      *problem = std::strerror(error);
      return false;
    }
    *problem = std::strerror(errno);
    return false;
  }
  *problem = NoAnswer();
  return false;
}

bool SendAll(int fd, const char* data, size_t size, Clock::time_point deadline,
             std::string* problem) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (WaitFor(fd, POLLOUT, deadline)) continue;
      *problem = NoAnswer();
      return false;
    }
    *problem = std::string("cannot send the request: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Appends what arrives to `into` until it holds `size` bytes.
bool ReceiveUpTo(int fd, std::string& into, size_t size, Clock::time_point deadline,
                 std::string* problem) {
  char chunk[kReadChunk];
  while (into.size() < size) {
    const ssize_t n = read(fd, chunk, std::min(size - into.size(), sizeof chunk));
    if (n > 0) {
      into.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      *problem = "the connection closed before the whole reply";
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      *problem = std::string("cannot read the reply: ") + std::strerror(errno);
      return false;
    }
    if (!WaitFor(fd, POLLIN, deadline)) {
      *problem = NoAnswer();
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadSwayReply(int fd, Clock::time_point deadline, std::string* problem) {
  std::string header;
  if (!ReceiveUpTo(fd, header, kHeaderSize, deadline, problem)) return std::nullopt;
  if (header.compare(0, kMagicSize, kMagic) != 0) {
    *problem = "the reply is not framed as sway's (no \"i3-ipc\")";
    return std::nullopt;
  }
  uint32_t length = 0;
  std::memcpy(&length, header.data() + kMagicSize, sizeof length);
  if (length > kMaxSwayReply) {
    *problem = "the reply announces " + std::to_string(length) + " bytes, more than the " +
               std::to_string(kMaxSwayReply) + " glim reads";
    return std::nullopt;
  }
  // Read as it comes: the string grows with what has arrived, never to the
  // announced length up front.
  std::string body;
  if (!ReceiveUpTo(fd, body, length, deadline, problem)) return std::nullopt;
  return body;
}

std::optional<std::string> AskSway(const std::string& socket_path, SwayRequest request,
                                   std::string* problem) {
  const Clock::time_point deadline = Clock::now() + kSwayIpcDeadline;
  const std::string where = "sway's IPC socket " + QuotedName(socket_path) + ": ";
  sockaddr_un address{};
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) {
    *problem = where + "not a socket path";
    return std::nullopt;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *problem = where + std::strerror(errno);
    return std::nullopt;
  }
  char header[kHeaderSize];
  std::memcpy(header, kMagic, kMagicSize);
  const uint32_t fields[2] = {0, static_cast<uint32_t>(request)};  // payload length, type
  std::memcpy(header + kMagicSize, fields, sizeof fields);
  std::optional<std::string> reply;
  std::string why;
  if (Connect(fd, address, deadline, &why) && SendAll(fd, header, sizeof header, deadline, &why)) {
    reply = ReadSwayReply(fd, deadline, &why);
  }
  close(fd);
  if (!reply) *problem = where + why;
  return reply;
}

}  // namespace glim
