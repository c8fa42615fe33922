#include "platform/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace glim {

namespace {

bool g_closed[3] = {false, false, false};

}  // namespace

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_closed[fd] = true;
    // The lower descriptors are open by now, so open() returns `fd` itself.
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool StandardDescriptorWasClosed(int fd) { return fd >= 0 && fd <= 2 && g_closed[fd]; }

}  // namespace glim
