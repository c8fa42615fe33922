#include "platform/posix/serving_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Waits for `child` to end, until `deadline`; false when it has not.
bool Reap(pid_t child, Clock::time_point deadline) {
  while (true) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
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
                       std::chrono::milliseconds timeout) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    const pid_t server = fork();
    if (server != 0) _exit(server < 0 ? 1 : 0);
    serve(Detach(report[1]));
    // _exit: no destructors, atexit handlers or stdio flushes of the parent's state.
    _exit(1);
  }
  close(report[1]);
  const auto deadline = Clock::now() + timeout;
  // The middle process ends at once; should it not, it is left to end on its own.
  (void)Reap(child, deadline);
  const char answer = ReadReport(report[0], deadline);
  close(report[0]);
  return answer == '1';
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
