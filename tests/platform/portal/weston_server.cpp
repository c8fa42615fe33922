/*
 * Runs weston as a child process in a fresh folder under /tmp and removes both afterwards. Start
 * makes the folder, builds the command line, launches it and polls until the socket accepts a
 * connection, the child ends or 15 seconds pass. Start and Stop share pid_ and folder_, where -1
 * and an empty string mean that nothing is held, so Stop can be called again without effect and
 * Start calls it first.
 */
#include "tests/platform/portal/weston_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr auto kStartTimeout = std::chrono::seconds(15);

}  // namespace

bool WestonServer::Installed() { return ProgramOnPath("weston"); }

bool WestonServer::Start(std::string* problem) {
  Stop();
  if (!Installed()) {
    *problem = "weston is not installed";
    return false;
  }
  folder_ = MakeFreshFolder("/tmp/glim-weston");
  if (folder_.empty()) {
    *problem = "cannot make a runtime folder";
    return false;
  }
  const bool root = geteuid() == 0;
  // weston creates its socket in this folder, so when it runs as nobody that user must own the
  // folder.
  if (root && chown(folder_.c_str(), kNobody, kNogroup) != 0) {
    *problem = "cannot hand the runtime folder to nobody";
    Stop();
    return false;
  }
  std::vector<std::string> args;
  if (root) {
    args = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNogroup),
            "--clear-groups"};
  }
  args.insert(args.end(), {"weston", "--backend=headless-backend.so", "--socket=glim-weston",
                           "--width=1920", "--height=1080", "--idle-time=0"});
  const std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                        "XDG_RUNTIME_DIR=" + folder_, "HOME=" + folder_};
  const std::string log_path = folder_ + ".log";
  pid_ = StartLogged(args, env, log_path);
  const std::string socket = folder_ + "/glim-weston";
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (AcceptsConnections(socket)) {
      wayland_socket_ = socket;
      return true;
    }
    int status = 0;
    // A child that has ended is reaped here, so pid_ is reset to keep the code below from
    // signalling a number the system may reuse. The sign is tested first because waitpid with -1
    // would take any child.
    if (pid_ < 0 || waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *problem = "weston did not start (see " + log_path + ")";
  // The log stays for the reader of the failure.
  if (pid_ > 0) StopProcess(pid_, SIGKILL);
  pid_ = -1;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  // With folder_ empty, a later Stop skips its clean-up and so leaves the log in place.
  folder_.clear();
  return false;
}

void WestonServer::Stop() {
  if (pid_ > 0) StopProcess(pid_, SIGTERM);
  pid_ = -1;
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::remove(folder_ + ".log", ignored);
  }
  folder_.clear();
  wayland_socket_.clear();
}

}  // namespace glim::test
