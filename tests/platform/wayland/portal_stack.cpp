/*
 * Brings up a private session bus in a mount namespace of its own, then starts pipewire, the
 * portal backends and the frontend inside it, each step waiting for what the next one needs. The
 * bus's process id is the handle to the namespace: commands enter it and outside paths reach it
 * through /proc. Sockets, configuration, output and logs share one temporary folder, and the logs
 * serve both failure messages and the screenshot counts. Once that folder exists, a start that
 * reports failure goes through Stop, which ends the processes and removes the folder.
 */
#include "tests/platform/wayland/portal_stack.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/session_bus_config.h"
#include "tests/support/temp_dir.h"

namespace glim::test {

namespace {

// The namespace script spells out the same two numbers for setpriv, so they must change together.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopGrace = std::chrono::seconds(2);

constexpr const char* kFrontend = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kWlrBackend = "/usr/libexec/xdg-desktop-portal-wlr";
constexpr const char* kWlrPortalFile = "/usr/share/xdg-desktop-portal/portals/wlr.portal";
constexpr const char* kAccessStubName = "org.freedesktop.impl.portal.desktop.glimstub";

// Makes the namespace's /tmp a fresh tmpfs holding only the stack's folder
// ($1) and the compositor's ($2), bound at their own paths, then becomes
// the bus as nobody. The tmpfs is mounted beside the stack's folder first,
// because the folders can no longer be named once /tmp is covered.
constexpr const char* kNamespaceScript = R"(set -e
mkdir "$1/tmp"
mount -t tmpfs -o mode=1777 tmpfs "$1/tmp"
for d in "$1" "$2"; do
  case "$d" in /tmp/*) mkdir -p "$1/tmp/${d#/tmp/}"; mount --bind "$d" "$1/tmp/${d#/tmp/}";; esac
done
mount --rbind "$1/tmp" /tmp
exec setpriv --reuid=65534 --regid=65534 --clear-groups dbus-daemon --nofork --config-file="$1/bus.conf"
)";

// Counts matching lines, not matches: a line holding the text twice counts once. A file that
// cannot be opened gives 0.
int CountLines(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace

std::string PortalStack::Missing() {
  if (geteuid() != 0) return "a private /tmp for the portal needs root";
  for (const char* program :
       {"unshare", "nsenter", "setpriv", "dbus-daemon", "dbus-send", "pipewire"}) {
    if (!ProgramOnPath(program)) return std::string(program) + " is not installed";
  }
  for (const char* file : {kFrontend, kWlrBackend, kWlrPortalFile}) {
    if (access(file, F_OK) != 0) return std::string(file) + " is not installed";
  }
  return "";
}

// Good only while the bus runs, since the path goes through its /proc entry, such as
// /proc/4321/ns/mnt. The closing "--" ends nsenter's own options, so flags of the command appended
// after it reach that command.
std::vector<std::string> PortalStack::Inside() const {
  return {"nsenter", "--mount=/proc/" + std::to_string(bus_) + "/ns/mnt",
          "--setuid=" + std::to_string(kNobody), "--setgid=" + std::to_string(kNogroup), "--"};
}

// /proc/<pid>/root shows the file tree as that process sees it: with bus 4321, "/tmp/out.png"
// becomes /proc/4321/root/tmp/out.png. The path must be absolute, as it is simply appended.
std::string PortalStack::PrivatePath(const std::string& path) const {
  return "/proc/" + std::to_string(bus_) + "/root" + path;
}

// Does not enter the namespace itself: callers put Inside() in front of the command, except for
// the bus, which creates the namespace.
pid_t PortalStack::Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& name) {
  return StartLogged(argv, env, folder_ + "/logs/" + name + ".log");
}

// Asks the bus itself by running dbus-send inside the namespace. A call that fails or does not
// exit with 0 reads as a name not owned, so WaitFor simply tries again.
bool PortalStack::HasName(const std::string& name) const {
  std::vector<std::string> argv = Inside();
  argv.insert(argv.end(),
              {"dbus-send", "--bus=" + BusAddress(), "--print-reply", "--dest=org.freedesktop.DBus",
               "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name});
  const CommandResult r = RunCommand(argv, std::chrono::seconds(5));
  return r.Exited && r.ExitStatus == 0 && r.Out.find("boolean true") != std::string::npos;
}

bool PortalStack::WaitFor(const std::string& what, const std::vector<std::string>& names,
                          std::string* problem) {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  for (;;) {
    bool all = true;
    // Once one name is missing, the && skips the queries for the rest of this round; the next
    // round asks from the first name again.
    for (const auto& name : names) all = all && HasName(name);
    if (all) return true;
    // Looks at all processes started so far, not just the owners of the awaited names, so a
    // pipewire that died earlier ends the wait too.
    for (pid_t& pid : pids_) {
      if (ChildEnded(pid)) {
        *problem = what + ": a process of the portal ended\n" + Logs();
        return false;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      *problem = what + " did not come up\n" + Logs();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool PortalStack::Start(const std::string& wayland_socket, std::string* problem) {
  Stop();
  if (const std::string missing = Missing(); !missing.empty()) {
    *problem = missing;
    return false;
  }
  folder_ = MakeFreshFolder("/tmp/glim-portal");
  if (folder_.empty()) {
    *problem = "cannot make a folder for the portal";
    return false;
  }
  // The stack runs as nobody, who must be able to pass through this folder that root made.
  chmod(folder_.c_str(), 0755);
  access_stub_.emplace(GLIM_FAKE_PORTAL);
  if (access_stub_->Path().empty()) {
    *problem = access_stub_->Problem();
    Stop();
    return false;
  }
  for (const char* sub : {"/run", "/out", "/portals", "/logs"})
    mkdir((folder_ + sub).c_str(), 0755);
  // The runtime folder and the output belong to the stack's user, as a
  // login's would.
  const std::string run = folder_ + "/run";
  // The XDG base directory specification wants the runtime folder open to its owner alone.
  chmod(run.c_str(), 0700);
  if (chown(run.c_str(), kNobody, kNogroup) != 0 ||
      chown(OutputFolder().c_str(), kNobody, kNogroup) != 0) {
    *problem = "cannot hand the portal's folders to nobody";
    Stop();
    return false;
  }

  // Written before the bus is launched, as the script passes this file to dbus-daemon. Its address
  // names the socket awaited below.
  WriteSessionBusConfig(folder_ + "/bus.conf", BusAddress(), "");
  // The frontend reads the backends from this folder alone: wlr for the
  // screenshot and the stand-in that claims Access.
  std::filesystem::copy_file(kWlrPortalFile, folder_ + "/portals/wlr.portal");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // frontend reads it. UseIn matches the XDG_CURRENT_DESKTOP set below.
  std::ofstream(folder_ + "/portals/glimstub.portal")
      << "[portal]\nDBusName=" << kAccessStubName
      << "\nInterfaces=org.freedesktop.impl.portal.Access;\nUseIn=sway\n";

  const std::string compositor_folder =
      std::filesystem::path(wayland_socket).parent_path().string();
  // The "sh" after the script is its $0, which makes the stack's folder $1 and the compositor's
  // $2. unshare, the shell and setpriv each exec the next program, so the id kept here ends up as
  // dbus-daemon's own. Private propagation keeps the new mounts from showing outside.
  bus_ = Launch({"unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                 kNamespaceScript, "sh", folder_, compositor_folder},
                {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, "dbus-daemon");
  const std::string socket = run + "/bus";
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  // The socket appears only after the script has finished its mounts, so once it is there Inside()
  // leads to the finished namespace.
  while (access(socket.c_str(), F_OK) != 0) {
    if (ChildEnded(bus_) || std::chrono::steady_clock::now() > deadline) {
      *problem = "the portal's bus did not start\n" + Logs();
      Stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // WAYLAND_DISPLAY is an absolute path, which libwayland takes as it stands; a bare name would be
  // looked up in the portal's runtime folder, where the compositor has no socket.
  env_ = {"PATH=/usr/bin:/bin",
          "XDG_RUNTIME_DIR=" + run,
          "HOME=" + run,
          "WAYLAND_DISPLAY=" + wayland_socket,
          "XDG_CURRENT_DESKTOP=sway",
          "XDG_SESSION_TYPE=wayland",
          "DBUS_SESSION_BUS_ADDRESS=" + BusAddress(),
          "XDG_DESKTOP_PORTAL_DIR=" + folder_ + "/portals"};
  // Appends in starting order, which Stop reverses, and leaves the newest process at pids_.back().
  auto start = [&](std::vector<std::string> argv, const std::string& name) {
    std::vector<std::string> full = Inside();
    full.insert(full.end(), argv.begin(), argv.end());
    pids_.push_back(Launch(full, env_, name));
  };
  // The wlr backend hands its screenshots through pipewire's socket.
  start({"pipewire"}, "pipewire");
  const std::string pipewire_socket = run + "/pipewire-0";
  // Shares the deadline set for the bus: if that took 4 s, pipewire has 6 s left. Each WaitFor
  // below counts its own ten seconds.
  while (access(pipewire_socket.c_str(), F_OK) != 0) {
    if (ChildEnded(pids_.back()) || std::chrono::steady_clock::now() > deadline) {
      *problem = "pipewire did not start\n" + Logs();
      Stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The frontend looks for the backends only as it starts.
  start({kWlrBackend, "--loglevel=DEBUG"}, "xdg-desktop-portal-wlr");
  start({access_stub_->Path(), std::string("--own=") + kAccessStubName}, "access-stub");
  if (!WaitFor("the portal's backends",
               {"org.freedesktop.impl.portal.desktop.wlr", kAccessStubName}, problem)) {
    Stop();
    return false;
  }
  // ScreenshotRequests reads the log by the name given here.
  start({kFrontend, "--verbose"}, "xdg-desktop-portal");
  if (!WaitFor("xdg-desktop-portal", {"org.freedesktop.portal.Desktop"}, problem)) {
    Stop();
    return false;
  }
  return true;
}

void PortalStack::Stop() {
  // The frontend first, the bus (which holds the namespace) last.
  std::vector<pid_t> all(pids_.rbegin(), pids_.rend());
  all.push_back(bus_);
  for (pid_t& pid : all) {
    // The check must come before the kill: bus_ is -1 when nothing runs, and kill with -1 signals
    // every process the caller may signal. The loop below also counts on ChildEnded being true for
    // -1, which is how it moves on after SIGKILL.
    if (!ChildEnded(pid)) kill(pid, SIGTERM);
  }
  // One deadline for all: they were signalled together and stop side by side, and past it each one
  // left is killed without a further wait.
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  for (pid_t& pid : all) {
    while (!ChildEnded(pid)) {
      if (std::chrono::steady_clock::now() > deadline) {
        StopProcess(pid, SIGKILL);
        pid = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  pids_.clear();
  bus_ = -1;
  access_stub_.reset();
  // The logs go with the folder, so Logs() and the counts must be read before Stop; Start puts
  // them into its problem text first for that reason.
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  folder_.clear();
}

// Counts over the whole log since Start, so requests add up: a series of two captures gives 2.
int PortalStack::ScreenshotRequests() const {
  return CountLines(folder_ + "/logs/xdg-desktop-portal.log", "Handle Screenshot");
}

int PortalStack::NonInteractiveScreenshots() const {
  // The frontend's own line on it prints a variable it may not have set
  // (1.16); the backend's log tells what it was handed.
  return CountLines(folder_ + "/logs/xdg-desktop-portal-wlr.log", "dbus: option interactive: 0");
}

std::string PortalStack::Logs() const {
  std::ostringstream all;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/logs", ignored)) {
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the end of a long log, where a failure shows: of 5000 bytes, the last 2000 remain
    // after "...".
    if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
    all << "--- " << entry.path().filename().string() << ":\n" << text << "\n";
  }
  return all.str();
}

}  // namespace glim::test
