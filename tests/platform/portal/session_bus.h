#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace glim::test {

// A private D-Bus session bus of the test's own (dbus-daemon), which starts
// the fake portal on demand, as a desktop's bus starts the real one. The
// bus knows no service but the ones given, so a desktop's real portal never
// answers a test.
class SessionBus {
 public:
  SessionBus() = default;
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  ~SessionBus() { Stop(); }

  static bool Installed();  // dbus-daemon is on PATH

  // Starts the bus; with `portal_arguments`, the fake portal is the bus's
  // org.freedesktop.portal.Desktop, run with those arguments when first
  // called (none: the bus has no portal). False with `problem` otherwise.
  bool Start(const std::vector<std::string>& portal_arguments, std::string* problem);
  void Stop();
  // Stops the bus daemon (SIGSTOP) as a hung bus: its socket still takes
  // connections, and nothing on it answers. Stop ends it all the same.
  void Freeze();

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& Address() const { return address_; }
  // A folder of the bus's own, removed with it: images, records.
  const std::string& Folder() const { return folder_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string address_;
};

}  // namespace glim::test
