#include "platform/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace glim {

namespace {

constexpr char kMagic[] = "i3-ipc";  // sway speaks i3's IPC framing
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr size_t kHeaderSize = kMagicSize + 8;
constexpr int kTimeoutMs = 2000;  // sway answers at once; a hung one must not hang glim

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0) return false;
    const ssize_t n = read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> AskSway(const std::string& socket_path, SwayRequest request) {
  sockaddr_un address{};
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> reply;
  char header[kHeaderSize];
  std::memcpy(header, kMagic, kMagicSize);
  const uint32_t fields[2] = {0, static_cast<uint32_t>(request)};  // payload length, type
  std::memcpy(header + kMagicSize, fields, sizeof fields);         // in the host's byte order
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      WriteAll(fd, header, sizeof header) && ReadAll(fd, header, sizeof header) &&
      std::memcmp(header, kMagic, kMagicSize) == 0) {
    uint32_t answer[2];
    std::memcpy(answer, header + kMagicSize, sizeof answer);
    std::string body(answer[0], '\0');
    if (ReadAll(fd, body.data(), body.size())) reply = std::move(body);
  }
  close(fd);
  return reply;
}

}  // namespace glim
