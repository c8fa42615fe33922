/*
 * Relays bytes between X clients and a local X server through a loopback TCP display and counts
 * the clients' requests on the way. Start binds the listener, opens the stop pipe and starts the
 * thread, whose Run loop polls the pipe, the listener and both ends of each link. Bytes from a
 * client pass through that link's parser before they are forwarded; bytes from the server are only
 * forwarded. Stop wakes the loop through the pipe and joins the thread before it closes the
 * descriptors the loop polls. The links belong to Run alone, while the atomic requests_ is what
 * other threads may read meanwhile.
 */
#include "tests/platform/x11/x_request_counter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace glim::test {

namespace {

// Display numbers tried for the listener: TCP port 6000 + N on 127.0.0.1.
constexpr int kFirstNumber = 300;
constexpr int kLastNumber = 999;

// Counts the requests in a client's byte stream (X11 protocol, "Connection
// Setup" and "Request Format"): first the setup, 12 bytes then the
// authorization name and data, each padded to 4 bytes; then requests whose
// bytes 2-3 are their length in 4-byte units, or 0 followed by a 32-bit
// length (BIG-REQUESTS).
class RequestParser {
 public:
  // State is kept between calls, so a header split over two reads is still counted once, at the
  // byte that completes it; the body may arrive later. For example, a little-endian header with
  // bytes 2-3 of 02 00 means 2 * 4 = 8 bytes: 4 are in head_, so skip_ becomes 4.
  uint64_t Feed(const uint8_t* bytes, size_t size) {
    uint64_t requests = 0;
    while (size > 0) {
      if (skip_ > 0) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(skip_, size));
        skip_ -= take;
        bytes += take;
        size -= take;
        continue;
      }
      head_.push_back(*bytes++);
      --size;
      if (!setup_done_) {
        if (head_.size() < 12) continue;
        // The first byte sets the byte order for the whole connection, so it must be read before
        // the U16 calls below.
        lsb_first_ = head_[0] == 'l';
        // An 18-byte name and 16 bytes of data give 20 + 16 = 36 bytes to pass over.
        skip_ = Padded(U16(6)) + Padded(U16(8));
        setup_done_ = true;
        head_.clear();
        continue;
      }
      if (head_.size() < 4) continue;
      uint64_t length = uint64_t{U16(2)} * 4;
      if (length == 0) {
        if (head_.size() < 8) continue;
        length = uint64_t{U32(4)} * 4;
      }
      ++requests;
      // The length includes the header already read. One shorter than that would wrap round in the
      // unsigned subtraction, so it skips nothing.
      skip_ = length > head_.size() ? length - head_.size() : 0;
      head_.clear();
    }
    return requests;
  }

 private:
  static uint64_t Padded(uint64_t n) { return (n + 3) / 4 * 4; }
  uint32_t U16(size_t at) const {
    return lsb_first_ ? head_[at] | (head_[at + 1] << 8) : (head_[at] << 8) | head_[at + 1];
  }
  uint32_t U32(size_t at) const {
    return lsb_first_ ? U16(at) | (U16(at + 2) << 16) : (U16(at) << 16) | U16(at + 2);
  }

  bool setup_done_ = false;
  bool lsb_first_ = true;
  uint64_t skip_ = 0;
  std::vector<uint8_t> head_;
};

// Owns both sockets: erasing a link hangs up on both sides. Run holds links by unique_ptr, so
// growing or erasing the vector moves pointers and closes no live socket.
struct Link {
  int Client = -1;
  int Server = -1;
  RequestParser Parser;
  ~Link() {
    close(Client);
    close(Server);
  }
};

// A socket may take only part of the data, so this goes on until all is written or an error ends
// it.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int ConnectToServer(int number) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool XRequestCounter::Start(int server_number, std::string* problem) {
  Stop();
  server_number_ = server_number;
  // Display 300 is port 6300; a port that cannot be bound moves the search on to the next number.
  for (int number = kFirstNumber; number <= kLastNumber && listener_ < 0; ++number) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, 8) == 0) {
      listener_ = fd;
      display_ = "127.0.0.1:" + std::to_string(number);
    } else {
      close(fd);
    }
  }
  if (listener_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) {
    *problem = "no loopback port for an X display";
    Stop();
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void XRequestCounter::Stop() {
  if (thread_.joinable()) {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
  }
  for (int* fd : {&listener_, &stop_[0], &stop_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  display_.clear();
}

void XRequestCounter::Run() {
  std::vector<std::unique_ptr<Link>> links;
  std::vector<uint8_t> buffer(size_t{1} << 16);
  for (;;) {
    std::vector<pollfd> watched = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& link : links) {
      watched.push_back({link->Client, POLLIN, 0});
      watched.push_back({link->Server, POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Leaving the loop destroys `links`, which closes the remaining connections.
    if (watched[0].revents != 0) return;
    if (watched[1].revents & POLLIN) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? ConnectToServer(server_number_) : -1;
      if (server >= 0) {
        auto link = std::make_unique<Link>();
        link->Client = client;
        link->Server = server;
        links.push_back(std::move(link));
      } else if (client >= 0) {
        close(client);
      }
    }
    // Links are only added above, so watched[2 + 2i] still belongs to links[i].
    std::vector<size_t> ended;
    for (size_t i = 0; i + 2 < watched.size(); i += 2) {
      Link& link = *links[i / 2];
      bool open = true;
      for (const bool from_client : {true, false}) {
        // Nonzero revents covers hang-ups and errors too; the read below then reports them as n <=
        // 0.
        if (!open || watched[2 + i + (from_client ? 0 : 1)].revents == 0) continue;
        const int from = from_client ? link.Client : link.Server;
        const int to = from_client ? link.Server : link.Client;
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n <= 0) {
          open = n < 0 && errno == EINTR;
          continue;
        }
        // Counted before forwarding, so a client that has its reply finds the request already in
        // Requests().
        if (from_client) requests_ += link.Parser.Feed(buffer.data(), static_cast<size_t>(n));
        open = WriteAll(to, buffer.data(), static_cast<size_t>(n));
      }
      if (!open) ended.push_back(i / 2);
    }
    // Erased from the back: with 0 and 2 ended, removing 2 first leaves index 0 valid.
    for (auto it = ended.rbegin(); it != ended.rend(); ++it) links.erase(links.begin() + *it);
  }
}

}  // namespace glim::test
