#pragma once

#include <string_view>

namespace glim {

// Where every part of the program reports what it did; the run's log file.
class MessageLog {
 public:
  virtual ~MessageLog() = default;
  virtual void WriteLog(std::string_view message) = 0;
};

}  // namespace glim
