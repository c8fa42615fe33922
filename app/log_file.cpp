#include "app/log_file.h"

#include <string>

#include "app/option_table.h"
#include "core/escaped_text.h"
#include "core/output_file.h"
#include "core/quoted_name.h"

namespace glim {

std::string DateTimeText(System& system) {
  const std::tm now = system.LocalNow();
  std::string text = system.FormatShortDate(now);
  if (now.tm_hour != 0 || now.tm_min != 0 || now.tm_sec != 0) {
    text += ' ';
    text += system.FormatLongTime(now);
  }
  return text;
}

void LogFile::OpenLog(const OptionList& options) {
  settings_.LogFileName = ValueGiven(options, OptionId::Log);
  settings_.LogEnabled = false;
  if (settings_.LogFileName.empty()) return;
  try {
    system_.CreateLogFile(settings_.LogFileName);
    settings_.LogEnabled = true;
    said_failure_of_.clear();
  } catch (const FileError& error) {
    // A log that cannot be created switches logging off for this line.
    SayFailure(error.what());
  }
}

void LogFile::SayFailure(const std::string& reason) {
  // Once for a log, not for every line that names it or every message.
  if (said_failure_of_ == settings_.LogFileName) return;
  said_failure_of_ = settings_.LogFileName;
  system_.ReportFailure("cannot write log " + QuotedName(settings_.LogFileName) + ": " + reason);
}

void LogFile::WriteLog(std::string_view message) {
  if (!settings_.LogEnabled) return;
  std::string line = DateTimeText(system_);
  line.reserve(line.size() + 2 + message.size() + 2);
  line += "  ";
  // Names and titles in the message come from outside: a line break or an
  // escape sequence in them must not make or fake a line of the log.
  AppendEscaped(line, message);
  line += "\r\n";
  try {
    system_.AppendToLogFile(settings_.LogFileName, line);
  } catch (const FileError& error) {
    // The log went away after it was created (folder deleted, file locked,
    // disk full): the message is dropped and the run goes on.
    SayFailure(error.what());
  }
}

}  // namespace glim
