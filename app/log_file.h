#pragma once

#include <string>
#include <string_view>

#include "app/option_list.h"
#include "core/job_settings.h"
#include "core/message_log.h"
#include "core/system.h"

namespace glim {

// The run's optional log: one line per message, "<date time>  <message>\r\n".
// The file is opened for each line and closed again, so a line once written
// is never lost. Its state lives in JobSettings (LogFileName, LogEnabled).
class LogFile : public MessageLog {
 public:
  LogFile(System& system, JobSettings& settings) : system_(system), settings_(settings) {}

  // Takes "/log" from the options and creates or empties the file; logging
  // is off when no name is given or the file cannot be created. A log that
  // cannot be created or written is said once on standard error ("glim:
  // cannot write log FILE: REASON"); the exit status stays the saves'.
  void OpenLog(const OptionList& options);
  void WriteLog(std::string_view message) override;

 private:
  void SayFailure(const std::string& reason);

  System& system_;
  JobSettings& settings_;
  std::string said_failure_of_;  // the log whose failure was said last
};

// The date in the short format, a blank and the time in the long format; the
// time is left out at exactly midnight.
std::string DateTimeText(System& system);

}  // namespace glim
