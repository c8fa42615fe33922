#include "app/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/job_runner.h"

namespace glim {

namespace {

constexpr char kCtrlZ = 26;  // ends a script file

// Reads the script line by line: a line ends at LF, a CR is never part of a
// line, Ctrl-Z ends the file. Stops after a line that ends the run.
// Returns false when the file could not be read.
bool RunScript(std::FILE* file, JobRunner& runner) {
  std::string line;
  char buffer[1 << 16];
  bool ended = false;
  while (!ended) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      // Take the run of ordinary characters up to the next break in one piece.
      size_t j = i;
      while (j < n && buffer[j] != '\n' && buffer[j] != '\r' && buffer[j] != kCtrlZ) ++j;
      line.append(buffer + i, j - i);
      if (j == n) break;
      i = j;
      const char c = buffer[i];
      if (c == '\n') {
        if (runner.RunLine(line)) return true;
        line.clear();
      } else if (c == kCtrlZ) {
        ended = true;
        break;
      }
    }
  }
  if (std::ferror(file)) return false;
  // The last line needs no line break.
  if (!line.empty()) runner.RunLine(line);
  return true;
}

}  // namespace

int RunProgram(Desktop& desktop, const ProcessCommandLine& command_line) {
  JobRunner runner(desktop);
  const bool script_mode =
      command_line.HasFirstArgument && desktop.IsExistingFile(command_line.FirstArgument);
  bool script_failed = false;
  if (script_mode) {
    std::FILE* file = std::fopen(command_line.FirstArgument.c_str(), "rb");
    bool read = false;
    if (file != nullptr) {
      try {
        read = RunScript(file, runner);
      } catch (const std::bad_alloc&) {
        errno = ENOMEM;  // a line longer than the memory can hold
      }
    }
    if (!read) {
      desktop.ReportFailure("glim: cannot read script " + command_line.FirstArgument + ": " +
                            std::strerror(errno));
      script_failed = true;
    }
    if (file != nullptr) std::fclose(file);
  } else {
    runner.RunLine(command_line.Text);
  }
  return runner.AnyFailure() || script_failed ? 1 : 0;
}

}  // namespace glim
