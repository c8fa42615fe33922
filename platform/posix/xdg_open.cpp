#include "platform/posix/xdg_open.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace glim {

namespace {

// Exit status of a child that could not run the program, as a shell reports it.
constexpr int kCannotExecute = 127;

}  // namespace

bool XdgOpen(const std::string& path) {
  // A path of "-x" would be read as an option.
  const std::string argument = !path.empty() && path[0] == '-' ? "./" + path : path;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(argument.c_str()), nullptr};
    execvp(program, argv);
    _exit(kCannotExecute);
  }
  int status = 0;
  pid_t done;
  do {
    done = waitpid(child, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace glim
