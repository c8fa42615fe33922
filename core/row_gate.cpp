/*
 * Passes progress from a filling thread to waiting readers through an atomic row count and an
 * abandoned flag.
 */
#include "core/row_gate.h"

#include <algorithm>

namespace glim {

void RowGate::Publish(int32_t rows) {
  {
    // Without the lock, the store and its notification could fall between a waiter's check and its
    // sleep, and the wake-up would be lost.
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.store(std::max(rows, ready_.load(std::memory_order_relaxed)), std::memory_order_release);
  }
  changed_.notify_all();
}

void RowGate::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
}

void RowGate::Await(int32_t rows) const {
  // The common case, rows already there, takes no lock.
  if (ready_.load(std::memory_order_acquire) >= rows) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    return ready_.load(std::memory_order_acquire) >= rows ||
           abandoned_.load(std::memory_order_acquire);
  });
  // Published rows outrank abandonment: after Publish(50) and Abandon(), Await(40) returns and
  // Await(60) throws.
  if (ready_.load(std::memory_order_acquire) < rows) throw CaptureAborted();
}

}  // namespace glim
