/*
 * Runs a throwaway dbus-daemon from a fresh folder that holds its configuration, service files and
 * socket. Start writes the files, launches the daemon and returns once the socket accepts
 * connections; Freeze suspends the daemon, and Stop ends it and deletes the folder. `pid_` and
 * `folder_` record what is left to clean up.
 */
#include "tests/platform/portal/session_bus.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/session_bus_config.h"
#include "tests/support/temp_dir.h"

namespace glim::test {

bool SessionBus::Installed() { return ProgramOnPath("dbus-daemon"); }

bool SessionBus::Start(const std::vector<std::string>& portal_arguments, std::string* problem) {
  folder_ = MakeFreshFolder("/tmp/glim-bus");
  if (folder_.empty()) {
    *problem = "cannot make a folder for the bus";
    return false;
  }
  const std::string services = folder_ + "/services";
  mkdir(services.c_str(), 0700);
  const std::string socket = folder_ + "/bus";
  address_ = "unix:path=" + socket;

  WriteSessionBusConfig(folder_ + "/bus.conf", address_, services);
  if (!portal_arguments.empty()) {
    // The arguments are joined with spaces and not quoted, so none may contain a space itself.
    std::string exec = GLIM_FAKE_PORTAL;
    for (const auto& argument : portal_arguments) exec += " " + argument;
    std::ofstream(services + "/org.freedesktop.portal.Desktop.service")
        << "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=" << exec << "\n";
  }
  pid_ = StartBackground({"dbus-daemon", "--nofork", "--config-file=" + folder_ + "/bus.conf"});
  if (pid_ < 0) {
    *problem = "cannot start dbus-daemon";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The socket's file appears when the bus binds it, a moment before it
  // listens: ready once a connection is accepted.
  while (!AcceptsConnections(socket)) {
    if (std::chrono::steady_clock::now() > deadline) {
      *problem = "dbus-daemon accepted no connection at " + socket;
      Stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void SessionBus::Stop() {
  // The fake portal ends on its own when its bus goes away.
  if (pid_ > 0) {
    kill(pid_, SIGCONT);  // a stopped process keeps SIGTERM pending
    StopProcess(pid_, SIGTERM);
  }
  // Clearing the pid and the folder makes a second Stop do nothing, as when the destructor follows
  // an explicit call.
  pid_ = -1;
  if (!folder_.empty()) {
    // With an error_code remove_all reports failure without throwing a filesystem error, which
    // matters because the destructor calls Stop.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  folder_.clear();
}

void SessionBus::Freeze() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

}  // namespace glim::test
