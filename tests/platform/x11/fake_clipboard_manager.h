#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace glim::test {

// A minimal clipboard manager on a thread of its own: it owns
// CLIPBOARD_MANAGER and answers SAVE_TARGETS by reading image/bmp from the
// CLIPBOARD owner, taking CLIPBOARD over and serving the saved bytes (Accept),
// by reporting failure (Refuse), or not at all (Silent, a hung manager).
class FakeClipboardManager {
 public:
  enum class Mode { Accept, Refuse, Silent };
  FakeClipboardManager(const std::string& display, Mode mode);
  ~FakeClipboardManager();

  bool Ready() const { return ready_; }
  std::string Saved();
  int SaveRequests() const { return save_requests_; }
  uint32_t Window() const { return window_; }

 private:
  void Run(std::string display);

  Mode mode_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> save_requests_{0};
  std::atomic<uint32_t> window_{0};
  std::mutex mutex_;
  std::string saved_;
  std::thread thread_;
};

}  // namespace glim::test
