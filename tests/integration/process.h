#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace glim::test {

// What a finished command left.
struct CommandResult {
  bool Started = false;
  bool TimedOut = false;
  bool Exited = false;  // ended by exit(), not by a signal
  int ExitStatus = -1;
  int Signal = 0;
  std::string Out;
  std::string Err;
};

// Runs `argv` (no shell) with `input` on its standard input, collects its
// output and waits for it; after `timeout` it is killed and TimedOut set.
// `extra_env` entries ("NAME=value") are added to the environment.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20),
                         const std::string& input = "",
                         const std::vector<std::string>& extra_env = {});

// Starts `argv` in the background with its output thrown away; -1 on failure.
pid_t StartBackground(const std::vector<std::string>& argv);

// Ends a process this test started, by its id, and reaps it.
void StopProcess(pid_t pid, int signal_number);

// True when `name` is an executable file on PATH.
bool ProgramOnPath(const std::string& name);

}  // namespace glim::test
