#pragma once

#include <string>
#include <vector>

#include "core/message_log.h"

namespace glim {

// Keeps every message for the test to read.
class RecordingLog : public MessageLog {
 public:
  void WriteLog(std::string_view message) override { Messages.emplace_back(message); }
  std::vector<std::string> Messages;
};

}  // namespace glim
