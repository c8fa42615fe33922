#include "app/program.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "app/job_runner.h"
#include "core/quoted_name.h"

namespace glim {

namespace {

constexpr char kCtrlZ = 26;  // ends a script file

// Reads the script line by line: a line ends at LF, a CR is never part of a
// line, Ctrl-Z ends the file. Stops after a line that ends the run. A line
// the memory cannot hold is skipped with one line on standard error, and
// `skipped` set; the run goes on with the next line.
// Returns false when the file could not be read.
bool RunScript(std::FILE* file, std::string_view name, JobRunner& runner, Desktop& desktop,
               bool* skipped) {
  std::string line;
  bool skipping = false;  // through the rest of a line that could not be held
  uint64_t number = 1;    // of the line being read, for the message
  char buffer[1 << 16];
  bool ended = false;
  while (!ended) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      // Take the run of ordinary characters up to the next break in one piece.
      size_t j = i;
      while (j < n && buffer[j] != '\n' && buffer[j] != '\r' && buffer[j] != kCtrlZ) ++j;
      if (!skipping) {
        try {
          line.append(buffer + i, j - i);
        } catch (const std::bad_alloc&) {
          std::string().swap(line);
          skipping = true;
          *skipped = true;
          desktop.ReportFailure("out of memory while reading line " + std::to_string(number) +
                                " of script " + QuotedName(name) + "; the line is skipped");
        }
      }
      if (j == n) break;
      i = j;
      const char c = buffer[i];
      if (c == '\n') {
        // The runner takes the line, and lets it go before the job runs.
        if (!skipping && runner.RunLine(std::move(line))) return true;
        line.clear();
        skipping = false;
        ++number;
      } else if (c == kCtrlZ) {
        ended = true;
        break;
      }
    }
  }
  if (std::ferror(file)) return false;
  // The last line needs no line break.
  if (!skipping && !line.empty()) runner.RunLine(std::move(line));
  return true;
}

}  // namespace

int RunProgram(Desktop& desktop, const ProcessCommandLine& command_line) {
  JobRunner runner(desktop);
  const bool script_mode =
      command_line.HasFirstArgument && desktop.IsExistingFile(command_line.FirstArgument);
  bool script_failed = false;
  if (script_mode) {
    std::string problem;
    std::FILE* file = desktop.OpenScriptFile(command_line.FirstArgument, &problem);
    bool read = false;
    if (file != nullptr) {
      try {
        read = RunScript(file, command_line.FirstArgument, runner, desktop, &script_failed);
      } catch (const std::bad_alloc&) {
        errno = ENOMEM;  // not even the message of a skipped line could be made
      }
      if (!read) problem = std::strerror(errno);
    }
    if (!read) {
      desktop.ReportFailure("cannot read script " + QuotedName(command_line.FirstArgument) + ": " +
                            problem);
      script_failed = true;
    }
    if (file != nullptr) std::fclose(file);
  } else if (command_line.Options) {
    runner.RunOptions(*command_line.Options);
  } else {
    runner.RunLine(command_line.Text);
  }
  return runner.AnyFailure() || script_failed ? 1 : 0;
}

}  // namespace glim
