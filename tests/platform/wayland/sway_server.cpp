/*
 * Runs a headless sway as a child process and talks to it through swaymsg. Start makes a runtime
 * folder and a config, launches the compositor and polls until its two sockets exist and enough
 * outputs are active. Command and Query use the IPC socket found by that polling, so they need a
 * started sway. Stop ends the process and removes its files; Start calls it first and after a
 * timeout, so an object can be started again. SharedSway keeps one instance for the whole test
 * process and also remembers a failed start.
 */
#include "tests/platform/wayland/sway_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr auto kStartTimeout = std::chrono::seconds(15);

// The sockets sway made in `folder`: "wayland-N" and "sway-ipc.*.sock".
void FindSockets(const std::string& folder, std::string* wayland, std::string* ipc) {
  // A folder that cannot be opened leaves both strings as they were, so the caller's next poll
  // tries again. The lock file beside a Wayland socket, such as wayland-1.lock beside wayland-1,
  // must not be taken for the socket.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
      *wayland = folder + "/" + name;
    } else if (name.rfind("sway-ipc.", 0) == 0) {
      *ipc = folder + "/" + name;
    }
  }
  closedir(dir);
}

}  // namespace

bool SwayServer::Installed() { return ProgramOnPath("sway") && ProgramOnPath("swaymsg"); }

bool SwayServer::Start(int outputs, const std::string& config, std::string* problem) {
  Stop();
  if (!Installed()) {
    *problem = "sway is not installed";
    return false;
  }
  folder_ = MakeFreshFolder("/tmp/glim-sway");
  if (folder_.empty()) {
    *problem = "cannot make a runtime folder";
    return false;
  }
  const bool root = geteuid() == 0;
  // The runtime folder belongs to the user sway runs as, as a login's would.
  if (root && chown(folder_.c_str(), kNobody, kNogroup) != 0) {
    *problem = "cannot hand the runtime folder to nobody";
    // folder_ stays set on this path, so the next Stop, at the latest the destructor's, removes
    // the folder.
    return false;
  }
  const std::string config_path = folder_ + ".conf";
  {
    std::ofstream out(config_path);
    // No X server, no borders or gaps: a lone window covers its output exactly.
    out << "xwayland disable\ndefault_border none\ndefault_floating_border none\ngaps inner 0\n"
        << config << "\n";
  }
  // Under root sway reads this file as nobody, so it must be readable by others whatever the
  // umask.
  chmod(config_path.c_str(), 0644);
  std::vector<std::string> args;
  // setpriv replaces itself with the program it runs, so the process started here becomes sway and
  // signals to pid_ reach it.
  if (root) {
    args = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNogroup),
            "--clear-groups"};
  }
  args.insert(args.end(), {"sway", "-c", config_path});
  const std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                        "XDG_RUNTIME_DIR=" + folder_,
                                        "HOME=" + folder_,
                                        "WLR_BACKENDS=headless",
                                        "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs),
                                        "WLR_LIBINPUT_NO_DEVICES=1",
                                        "WLR_RENDERER=pixman"};
  const std::string log_path = folder_ + ".log";
  pid_ = StartLogged(args, env, log_path);
  // The deadline is checked between polls only, and a Query may itself take up to 10 s, so a
  // failing start can last longer than 15 s.
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    FindSockets(folder_, &wayland_socket_, &ipc_socket_);
    // Outputs are configured before sway starts listening on IPC; a query
    // that lists every output with its mode says it is ready.
    if (!wayland_socket_.empty() && !ipc_socket_.empty()) {
      const std::string outputs_json = Query("get_outputs");
      size_t active = 0;
      // A failed Query returns an empty string, which counts as no active outputs and keeps the
      // loop polling.
      for (size_t at = 0; (at = outputs_json.find("\"active\": true", at)) != std::string::npos;
           ++at) {
        ++active;
      }
      if (active == static_cast<size_t>(outputs)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *problem = "sway did not start (see " + log_path + ")";
  Stop();
  return false;
}

bool SwayServer::Command(const std::string& command) const {
  const CommandResult r =
      RunCommand({"swaymsg", "-s", ipc_socket_, command}, std::chrono::seconds(10));
  return r.Exited && r.ExitStatus == 0;
}

std::string SwayServer::Query(const std::string& type) const {
  const CommandResult r =
      RunCommand({"swaymsg", "-r", "-s", ipc_socket_, "-t", type}, std::chrono::seconds(10));
  return r.Exited && r.ExitStatus == 0 ? r.Out : std::string();
}

void SwayServer::Freeze(bool frozen) {
  if (pid_ > 0) kill(pid_, frozen ? SIGSTOP : SIGCONT);
}

void SwayServer::Stop() {
  if (pid_ > 0) kill(pid_, SIGCONT);  // a frozen sway could not end
  if (pid_ > 0) StopProcess(pid_, SIGTERM);
  pid_ = -1;
  // Without this check an object never started would remove ".conf" and ".log" from the current
  // directory. The error_code overloads report a missing file without throwing, which matters
  // because the destructor runs this.
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::remove(folder_ + ".conf", ignored);
    std::filesystem::remove(folder_ + ".log", ignored);
  }
  folder_.clear();
  wayland_socket_.clear();
  ipc_socket_.clear();
}

SwayServer* SharedSway(std::string* problem) {
  static std::unique_ptr<SwayServer> shared;
  static std::string failure;
  // One failed start is final: later calls get the stored message at once instead of waiting for
  // another timeout. `problem` is written only when null is returned.
  if (!shared && failure.empty()) {
    auto server = std::make_unique<SwayServer>();
    if (server->Start(1, "output HEADLESS-1 resolution 1920x1080 position 0 0", &failure)) {
      shared = std::move(server);
    }
  }
  if (!shared) *problem = failure;
  return shared.get();
}

}  // namespace glim::test
