#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/posix_command_line.h"
#include "app/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_desktop.h"

namespace glim {

// Runs the real entry on the scripted desktop, inside a fresh current folder.
class ProgramFixture : public ::testing::Test {
 protected:
  // Runs the program as a POSIX shell would start it with these arguments.
  int Run(std::vector<std::string> args) {
    std::vector<const char*> argv{"/usr/local/bin/glim"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return RunProgram(desktop_, PosixCommandLine(static_cast<int>(argv.size()), argv.data()));
  }
  // Writes `content` to script.txt and runs it, followed by `extra` arguments.
  int RunScript(const std::string& content, std::vector<std::string> extra = {}) {
    WriteFileBytes("script.txt", content);
    extra.insert(extra.begin(), "script.txt");
    return Run(extra);
  }
  std::vector<std::string> Log(const std::string& path = "log.txt") {
    return LogMessages(path, "6/19/2005 10:22:17 PM");
  }

  TempDir dir_;
  TestDesktop desktop_;
};

}  // namespace glim
