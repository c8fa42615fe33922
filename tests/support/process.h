#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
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
  std::string Problem;  // why it was not started
};

// Runs `argv` (no shell) with `input` on its standard input, collects its
// output and waits for it; after `timeout` it is killed and TimedOut set.
// `extra_env` entries ("NAME=value") are added to the environment.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20),
                         const std::string& input = "",
                         const std::vector<std::string>& extra_env = {});

// How RunCommand starts and watches a command beyond its arguments.
struct RunOptions {
  std::chrono::milliseconds Timeout = std::chrono::seconds(20);
  std::string Input;
  std::vector<std::string> ExtraEnv;  // "NAME=value", added to the environment
  // The child's current folder (an absolute path); empty: the caller's.
  std::string WorkingDirectory;
  // Removes WorkingDirectory after entering it, so the command starts in a
  // folder that no longer exists.
  bool RemoveWorkingDirectory = false;
  // Standard descriptors (0 to 2) the child starts with closed (`>&-`).
  std::vector<int> Closed;
  // Resource limits (soft and hard) set in the child before exec.
  struct Limit {
    int Resource;  // RLIMIT_*
    rlim_t Value;
  };
  std::vector<Limit> Limits;
  // Runs the command as this user and group (no supplementary groups); -1: unchanged.
  int UserId = -1;
  int GroupId = -1;
  // Sends KillSignal once, KillAfter after the start or as soon as KillWhen
  // (polled every few milliseconds with the child's id) returns true,
  // whichever comes first.
  std::chrono::milliseconds KillAfter{-1};
  std::function<bool(pid_t)> KillWhen;
  int KillSignal = SIGTERM;
};

// As above, with the options of `options`. CommandResult::Started is false
// when the child could not be set up (folder, limits, user) or not run.
CommandResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options);

// The caller's environment with `name_value` ("NAME=value") in place of any
// NAME entry it had.
std::vector<std::string> EnvironmentWith(const std::string& name_value);

// Starts `argv` (searched on PATH) in the background with exactly the
// environment `env`: standard input from /dev/null, standard output to
// `output_fd` and standard error to `error_fd` (-1: /dev/null). Descriptors
// without close-on-exec stay open in the child (a -displayfd pipe). -1 when
// no process could be made; a program that cannot be run exits 127.
pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 int output_fd = -1, int error_fd = -1);

// Starts `argv` in the background with its output thrown away; -1 on failure.
pid_t StartBackground(const std::vector<std::string>& argv);

// Starts `argv` in the background with exactly the environment `env`
// ("NAME=value"), its input from /dev/null and its output appended to
// `log_path` (made when missing): a server a test starts and reads the log
// of when it fails. -1 on failure.
pid_t StartLogged(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& log_path);

// Ends a process this test started, by its id, and reaps it.
void StopProcess(pid_t pid, int signal_number);

// True when `name` is an executable file on PATH.
bool ProgramOnPath(const std::string& name);

// True, and `pid` forgotten (-1), once the child has ended and been reaped,
// so that no signal ever goes to an id the system may have handed on.
bool ChildEnded(pid_t& pid);

// True when a server accepts connections on the Unix socket at `path`.
bool AcceptsConnections(const std::string& path);

}  // namespace glim::test
