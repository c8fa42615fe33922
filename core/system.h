#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "core/output_file.h"

namespace glim {

// The process's standard channels.
enum class StandardChannel { Output, Error };

// What the program needs of the operating system besides the display: the
// pause between captures, failure reports, the standard channels, the clock,
// files and folders.
class System {
 public:
  virtual ~System() = default;

  virtual void Pause(int32_t milliseconds) = 0;
  // One line on the user's error channel (standard error): why a save failed,
  // why nothing was captured, a display problem. `line` comes without the
  // program's name and the line break, which are added here.
  void ReportFailure(std::string_view line);
  // ReportFailure the first time this system is given `line`; later the same
  // line is dropped (a missing service met by every capture of a series).
  void ReportFailureOnce(std::string_view line);
  // Standard output and error: whether a user's terminal reads them, and
  // their bytes as they stand. WriteStandard throws FileError when the bytes
  // cannot all be written (a closed pipe among the reasons).
  virtual bool IsTerminal(StandardChannel channel) = 0;
  virtual void WriteStandard(StandardChannel channel, std::string_view bytes) = 0;

  // Date and time, as text by the user's regional settings.
  virtual std::tm LocalNow() = 0;
  virtual std::string FormatShortDate(const std::tm& when) = 0;
  virtual std::string FormatLongTime(const std::tm& when) = 0;

  // Files and folders
  virtual bool IsExistingFile(const std::string& path) = 0;  // a folder does not count
  // Opens a script for reading: a file, or a pipe something writes to (a
  // shell's pipe into /dev/stdin, say). A device, a socket or a named pipe no
  // program writes to is refused at once, never waited on: nothing then, and
  // the reason in `problem`. The caller closes what it gets.
  virtual std::FILE* OpenScriptFile(const std::string& path, std::string* problem) = 0;
  // Absolute form of a folder path, "." and ".." resolved as the system
  // resolves them (a ".." after a symbolic link goes up from its target),
  // ending in the separator.
  virtual std::string FullFolderPath(const std::string& folder) = 0;
  // Creates the folder and every missing parent; false with the reason in `problem`.
  [[nodiscard]] virtual bool CreateFolderTree(const std::string& full_path,
                                              std::string* problem) = 0;
  // A new file for `path` (see OutputFile). Throws FileError when its
  // temporary file cannot be created (a NUL in the path among the reasons).
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) = 0;
  // The log (/log): created empty once, then appended to one line at a time,
  // opened and closed for each so that a line once written is never lost.
  // Both throw FileError with the reason.
  virtual void CreateLogFile(const std::string& path) = 0;
  virtual void AppendToLogFile(const std::string& path, std::string_view text) = 0;

 protected:
  // Writes one whole failure line ("glim: ..." without its line break) to
  // the error channel, as the system writes lines there.
  virtual void WriteFailureLine(std::string_view line) = 0;

 private:
  std::set<std::string, std::less<>> reported_once_;
};

}  // namespace glim
