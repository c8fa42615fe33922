/*
 * Cuts a forked child loose from the files and folder it inherited, keeping one report descriptor.
 */
#include "capture/posix/serving_child.h"

#include <fcntl.h>
#include <unistd.h>

namespace glim {

int DetachServingChild(int report) {
  constexpr int kReport = 3;
  // When report is already 3, closing it here would lose it.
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
    // Used where close_range fails; the cap bounds the loop.
    for (long fd = kReport + 1; fd < max && fd < (1L << 20); ++fd) close(static_cast<int>(fd));
  }
  if (chdir("/") != 0) {
  }
  return kReport;
}

}  // namespace glim
