#include "platform/posix/serving_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace glim {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps `report` as descriptor 3 (returned) and nothing else of the parent's
// open files, puts /dev/null on standard input, output and error, and holds
// no folder busy.
int Detach(int report) {
  constexpr int kReport = 3;
  if (report != kReport) {
    dup2(report, kReport);
    close(report);
  }
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > kReport) close(null);
  }
  if (close_range(kReport + 1, ~0u, 0) != 0) {
    const long max = sysconf(_SC_OPEN_MAX);
    for (long fd = kReport + 1; fd < max && fd < (1L << 20); ++fd) close(static_cast<int>(fd));
  }
  if (chdir("/") != 0) {
  }
  return kReport;
}

// Waits for `child` to end, until `deadline`; false when it has not. Its
// exit status goes to `status` (0 when it cannot be had).
bool Reap(pid_t child, Clock::time_point deadline, int* status) {
  while (true) {
    int raw = 0;
    const pid_t done = waitpid(child, &raw, WNOHANG);
    if (done == child) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 0;
    if (done == child || (done < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline) return false;
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

// Reads the child's one-byte report, until `deadline`; '0' when none came.
char ReadReport(int fd, Clock::time_point deadline) {
  char answer = '0';
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return '0';
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return '0';
    ssize_t got;
    do {
      got = read(fd, &answer, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? answer : '0';
  }
}

}  // namespace

bool StartServingChild(const std::function<void(int report)>& serve,
                       std::chrono::milliseconds timeout, std::string* problem) {
  constexpr int kNoServer = 1;  // the middle process's status when it could not fork
  const std::string not_started = "the process that serves it could not be started: ";
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *problem = not_started + std::strerror(errno);
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    *problem = not_started + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    const pid_t server = fork();
    if (server < 0) {
      const char error = static_cast<char>(errno);
      ssize_t written;
      do {
        written = write(report[1], &error, 1);
      } while (written < 0 && errno == EINTR);
      _exit(kNoServer);
    }
    if (server != 0) _exit(0);
    serve(Detach(report[1]));
    // _exit: no destructors, atexit handlers or stdio flushes of the parent's state.
    _exit(1);
  }
  close(report[1]);
  const auto deadline = Clock::now() + timeout;
  // The middle process ends at once; should it not, it is left to end on its own.
  int status = 0;
  (void)Reap(child, deadline, &status);
  const char answer = ReadReport(report[0], deadline);
  close(report[0]);
  if (answer == '1') return true;
  if (status == kNoServer) {
    *problem = not_started + std::strerror(static_cast<unsigned char>(answer));
  } else {
    *problem = "the process that serves it could not take the clipboard";
  }
  return false;
}

void ReportOwnership(int report, bool owned) {
  const char answer = owned ? '1' : '0';
  ssize_t written;
  do {
    written = write(report, &answer, 1);
  } while (written < 0 && errno == EINTR);
  close(report);
}

}  // namespace glim
