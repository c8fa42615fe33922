/*
 * Starts child programs for tests and tells how they ended. RunCommand does it all in one call: it
 * forks, prepares the child, feeds it, gathers its output until both streams close or time runs
 * out, and reaps it. StartChild, which StartBackground and StartLogged build on, returns at once,
 * so its caller must reap the child through StopProcess or ChildEnded. Argument and environment
 * arrays are built before each fork, since the child should not allocate memory between fork and
 * exec.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace glim::test {

namespace {

// The pointers lead into `strings`, which must outlive the result and stay unchanged until exec.
// The closing null marks the end of the array for exec.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// What the child was doing when it failed before exec.
enum SetupStep { kChdir, kRmdir, kLimit, kUser, kExec };

// Retries when a signal interrupts the wait, which would otherwise leave the child unreaped.
pid_t WaitFor(pid_t pid, int* status, int flags) {
  pid_t done;
  do {
    done = waitpid(pid, status, flags);
  } while (done < 0 && errno == EINTR);
  return done;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::string& input, const std::vector<std::string>& extra_env) {
  RunOptions options;
  options.Timeout = timeout;
  options.Input = input;
  options.ExtraEnv = extra_env;
  return RunCommand(argv, options);
}

CommandResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options) {
  CommandResult result;
  int in[2], out[2], err[2], setup[2];
  // Close-on-exec matters here: a child that kept its own copy of in[1] would never see the end of
  // its input. The dup2 copies on 0 to 2 do not inherit the flag and so survive exec.
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) return result;
  // The child reports on this pipe what failed before exec; exec closes it.
  if (pipe2(setup, O_CLOEXEC) != 0) return result;
  std::vector<std::string> args = argv;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& extra : options.ExtraEnv) {
    // The name keeps its "=", so "PATH=/x" replaces "PATH=..." but leaves "PATH_INFO=..." alone.
    // Of two extras with the same name the later one wins.
    const std::string name = extra.substr(0, extra.find('=') + 1);
    for (auto it = env.begin(); it != env.end();) {
      it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
    }
    env.push_back(extra);
  }
  auto c_args = CStrings(args);
  auto c_env = CStrings(env);
  const char* folder =
      options.WorkingDirectory.empty() ? nullptr : options.WorkingDirectory.c_str();
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    auto fail = [&](int step) {
      // `step` is a SetupStep, which the parent uses as an index into kSteps; the two lists must
      // keep the same order.
      const int report[2] = {step, errno};
      const ssize_t n = write(setup[1], report, sizeof report);
      (void)n;
      // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
      // otherwise run or be written twice.
      _exit(127);
    };
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Must follow the dup2 calls, which would open these descriptors again.
    for (const int fd : options.Closed) close(fd);
    if (folder != nullptr && chdir(folder) != 0) fail(kChdir);
    if (folder != nullptr && options.RemoveWorkingDirectory && rmdir(folder) != 0) fail(kRmdir);
    for (const auto& limit : options.Limits) {
      const rlimit value{limit.Value, limit.Value};
      if (setrlimit(limit.Resource, &value) != 0) fail(kLimit);
    }
    // Privileges go last, and the group before the user: once setresuid has given up root,
    // setgroups and setresgid would be refused.
    if (options.GroupId >= 0) {
      if (setgroups(0, nullptr) != 0) fail(kUser);
      if (setresgid(options.GroupId, options.GroupId, options.GroupId) != 0) fail(kUser);
    }
    if (options.UserId >= 0 && setresuid(options.UserId, options.UserId, options.UserId) != 0) {
      fail(kUser);
    }
    // The program is looked up on the caller's PATH, even when ExtraEnv gives the child another
    // one.
    execvpe(c_args[0], c_args.data(), c_env.data());
    fail(kExec);
  }
  const auto started = std::chrono::steady_clock::now();
  // The parent must drop its copies of the child's ends: with out[1], err[1] or setup[1] still
  // open here, the reads below would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(setup[1]);
  int report[2] = {0, 0};
  ssize_t reported;
  // Blocks until the child reports a failure or reaches exec, which closes the pipe and makes read
  // return 0.
  do {
    reported = read(setup[0], report, sizeof report);
  } while (reported < 0 && errno == EINTR);
  close(setup[0]);
  // A failed setup does not return early: the child has exited with 127, and the code below still
  // drains its pipes and reaps it.
  if (reported > 0) {
    static const char* const kSteps[] = {"chdir", "rmdir", "setrlimit", "set user", "exec"};
    result.Problem = std::string(kSteps[report[0]]) + ": " + std::strerror(report[1]);
  } else {
    result.Started = true;
  }
  // Feed the input all at once when it fits the pipe; tests use small inputs.
  if (!options.Input.empty()) {
    const ssize_t n = write(in[1], options.Input.data(), options.Input.size());
    (void)n;
  }
  // Gives the child the end of its input; a program that reads to the end would otherwise wait
  // until the timeout.
  close(in[1]);
  const auto deadline = started + options.Timeout;
  // A negative KillAfter means no timed kill, while 0 sends the signal on the first pass of the
  // loop.
  const bool kill_later = options.KillAfter.count() >= 0 || options.KillWhen;
  bool killed = false;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open_count = 2;
  while (open_count > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (kill_later && !killed &&
        ((options.KillAfter.count() >= 0 && now >= started + options.KillAfter) ||
         (options.KillWhen && options.KillWhen(pid)))) {
      kill(pid, options.KillSignal);
      killed = true;
    }
    // Rounds down to whole milliseconds, so with 0.6 ms left the command already counts as timed
    // out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0) {
      result.TimedOut = true;
      break;
    }
    // Wake up often enough to kill on time.
    if (kill_later && !killed) left = std::min(left, std::chrono::milliseconds(2));
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, not just POLLIN: a closed pipe may report only POLLHUP, and the read
      // must still run to find the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the other stream is still watched. A grandchild
        // that inherited a stream keeps it open, and the loop running, after the command itself
        // has ended.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  // Must come before the wait, which would block for as long as the child went on running.
  if (result.TimedOut) kill(pid, SIGKILL);
  if (WaitFor(pid, &status, 0) == pid) {
    result.Exited = WIFEXITED(status);
    result.ExitStatus = result.Exited ? WEXITSTATUS(status) : -1;
    result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return result;
}

std::vector<std::string> EnvironmentWith(const std::string& name_value) {
  // Counts the "=" too: for "LANG=C" five characters are compared, so "LANGUAGE=..." stays.
  const size_t name_end = name_value.find('=') + 1;
  std::vector<std::string> env = {name_value};
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, name_value.c_str(), name_end) != 0) env.emplace_back(*e);
  }
  return env;
}

pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 int output_fd, int error_fd) {
  // Everything is built before the fork: the child only moves descriptors
  // and calls exec.
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = env;
  auto c_args = CStrings(args);
  auto c_env = CStrings(environment);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(output_fd >= 0 ? output_fd : null, 1);
    dup2(error_fd >= 0 ? error_fd : null, 2);
    execvpe(c_args[0], c_args.data(), c_env.data());
    _exit(127);
  }
  return pid;
}

pid_t StartBackground(const std::vector<std::string>& argv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return StartChild(argv, env);
}

pid_t StartLogged(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& log_path) {
  const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // One descriptor serves both streams, so they share the log. If the log could not be opened, -1
  // sends both to /dev/null.
  const pid_t pid = StartChild(argv, env, log, log);
  if (log >= 0) close(log);
  return pid;
}

void StopProcess(pid_t pid, int signal_number) {
  // kill() takes 0 and -1 as whole groups of processes, so the -1 of a failed start or of
  // ChildEnded must stop here.
  if (pid <= 0) return;
  kill(pid, signal_number);
  int status = 0;
  // Waits without a limit, so the signal has to be one that ends the child.
  WaitFor(pid, &status, 0);
}

bool ChildEnded(pid_t& pid) {
  if (pid <= 0) return true;
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  // ECHILD means there is no such child left to wait for, so the id is given up as well. A result
  // of 0 means it is still running.
  if (r == pid || (r < 0 && errno == ECHILD)) pid = -1;
  return pid <= 0;
}

bool AcceptsConnections(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool accepted =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  // For "/bin:/usr/bin" (13 characters) start goes 0, 5, 14, and 14 ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    struct stat st{};
    // The file type is checked because folders usually pass X_OK too. stat follows links, so a
    // link to a program counts.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace glim::test
