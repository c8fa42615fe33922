#pragma once

#include <cstdint>
#include <string>

#include "core/system.h"

namespace glim {

// One updating line on a terminal's standard error while a series runs:
// "glim: shot 2 of 10, shots/a002.png, next in 1.0 s". Silent for a single
// capture and when standard error is not a terminal (a log, a pipe).
class SeriesProgress {
 public:
  SeriesProgress(System& system, int32_t count);

  // Capture `number` (from 1) is done and went to `where` (empty: nowhere);
  // the next follows after `next_ms`, unless it was the last.
  void Shot(int32_t number, const std::string& where, int32_t next_ms);

 private:
  System& system_;
  int32_t count_;
  bool shown_;
};

}  // namespace glim
