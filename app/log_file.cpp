#include "app/log_file.h"

#include "core/escaped_text.h"
#include "core/output_file.h"

namespace glim {

std::string DateTimeText(Desktop& desktop) {
  const std::tm now = desktop.LocalNow();
  std::string text = desktop.FormatShortDate(now);
  if (now.tm_hour != 0 || now.tm_min != 0 || now.tm_sec != 0) {
    text += ' ';
    text += desktop.FormatLongTime(now);
  }
  return text;
}

void LogFile::OpenLog(const OptionList& options) {
  settings_.LogFileName = options.ValueOf("/log");
  settings_.LogEnabled = false;
  if (settings_.LogFileName.empty()) return;
  try {
    CreateEmptyFile(settings_.LogFileName);
    settings_.LogEnabled = true;
  } catch (const FileError&) {
    // A log that cannot be created switches logging off for this line.
  }
}

void LogFile::WriteLog(std::string_view message) {
  if (!settings_.LogEnabled) return;
  std::string line = DateTimeText(desktop_);
  line.reserve(line.size() + 2 + message.size() + 2);
  line += "  ";
  // Names and titles in the message come from outside: a line break or an
  // escape sequence in them must not make or fake a line of the log.
  AppendEscaped(line, message);
  line += "\r\n";
  try {
    AppendToFile(settings_.LogFileName, line);
  } catch (const FileError&) {
    // The log went away after it was created (folder deleted, file locked):
    // the message is dropped and the run goes on.
  }
}

}  // namespace glim
