#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace glim {

// The rows of an image a writer was reading as they arrived will not all
// come: what it made of them is to be thrown away.
class CaptureAborted : public std::runtime_error {
 public:
  CaptureAborted() : std::runtime_error("the screen copy was abandoned") {}
};

// Rows of an image that are filled while another thread already reads them:
// the filling side publishes how many rows from the top are final, the
// reading side waits for the rows it needs. Lets a writer encode the top of
// a screen while the bottom is still being copied.
class RowGate {
 public:
  // Rows [0, rows) are final; never goes back.
  void Publish(int32_t rows);
  // No more rows will come.
  void Abandon();
  // Waits until rows [0, rows) are final; throws CaptureAborted when the
  // filling side gave up first.
  void Await(int32_t rows) const;

 private:
  std::atomic<int32_t> ready_{0};
  std::atomic<bool> abandoned_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

}  // namespace glim
