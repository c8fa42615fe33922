#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace glim::test {

// A stand-in for sway's IPC socket that misbehaves in one chosen way, for
// what no real sway does. A thread of the test process serves it, one
// connection after the other, until Stop.
class HostileSwayIpc {
 public:
  enum class Way {
    Answer,       // the whole reply at once, then the connection held open
    Drip,         // the reply one byte at a time, kDripGap apart
    NeverAccept,  // listening, its queue filled by connections of its own; accepts none
  };
  // Each byte of a dripped reply comes this long after the one before: well
  // within a read's wait, so only a deadline on the whole reply ends it.
  static constexpr std::chrono::milliseconds kDripGap{100};

  // What the socket answers: the JSON for GET_TREE and GET_WORKSPACES (any
  // other request gets "[]"), and the length its header announces, when
  // that is to differ from the JSON's.
  struct Replies {
    std::string Tree;
    std::string Workspaces;
    std::optional<uint32_t> Announced;
  };

  HostileSwayIpc() = default;
  HostileSwayIpc(const HostileSwayIpc&) = delete;
  HostileSwayIpc& operator=(const HostileSwayIpc&) = delete;
  ~HostileSwayIpc() { Stop(); }

  // Listens on a fresh socket (Path()). False with `problem` when it cannot.
  bool Start(Way way, Replies replies, std::string* problem);
  void Stop();

  const std::string& Path() const { return path_; }
  // Connections accepted so far.
  int Accepted() const { return accepted_; }

 private:
  void Serve();
  void Handle(int fd);
  // Waits up to `wait` for the stop signal; true when it came.
  bool Stopping(std::chrono::milliseconds wait) const;

  Way way_ = Way::Answer;
  Replies replies_;
  std::string folder_;
  std::string path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::vector<int> queued_;  // NeverAccept's own connections
  std::thread thread_;
  std::atomic<int> accepted_{0};
};

}  // namespace glim::test
