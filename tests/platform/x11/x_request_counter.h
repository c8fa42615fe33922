#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace glim::test {

// An X display of the tests' own on the loopback (127.0.0.1:N, a free N) that
// passes every byte between its clients and a real X server and counts the
// requests the clients send: how much a program asked the server, seen from
// outside the program.
class XRequestCounter {
 public:
  XRequestCounter() = default;
  XRequestCounter(const XRequestCounter&) = delete;
  XRequestCounter& operator=(const XRequestCounter&) = delete;
  ~XRequestCounter() { Stop(); }

  // Listens on a free display number and passes its clients on to the local
  // server of display number `server_number`. False with `problem` when no
  // port could be had.
  bool Start(int server_number, std::string* problem);
  void Stop();

  // The name to put in DISPLAY.
  const std::string& Display() const { return display_; }
  // Requests sent by every client so far (the connection setup is none).
  uint64_t Requests() const { return requests_.load(); }

 private:
  void Run();

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int server_number_ = -1;
  std::string display_;
  std::thread thread_;
  std::atomic<uint64_t> requests_{0};
};

}  // namespace glim::test
