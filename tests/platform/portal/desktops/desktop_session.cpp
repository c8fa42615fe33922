/*
 * Runs a complete headless GNOME or KDE session out of one temporary folder, using ordinary child
 * processes and dbus-send calls. Start tries StartOnce up to twice. StartOnce lays out the
 * folders, then launches the buses, the monitor, the compositor, the desktop's backend and the
 * portal frontend in this order, with WaitUntil between the stages because later ones depend on
 * earlier ones. Launch wraps a command through AsUser and records its pid in pids_, which
 * WaitUntil watches for early deaths and Stop uses to end the session. The screenshot counters
 * read the monitor's log inside folder_.
 */
#include "tests/platform/portal/desktops/desktop_session.h"

#include <errno.h>
#include <glob.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/session_bus_config.h"
#include "tests/support/temp_dir.h"

namespace glim::test {

namespace {

// These ids matter only when the test runs as root: AsUser switches to them and HandOver gives
// them the session's own folders. Both must use the same pair, or the session could not enter its
// 0700 folders.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Measured on two shared cores: GNOME Shell up in 2 to 9 s, KWin in 1 to 3 s,
// the portals in 2 to 3 s; several times that under a loaded CI machine.
constexpr auto kCompositorTimeout = std::chrono::seconds(90);
constexpr auto kPortalTimeout = std::chrono::seconds(60);
constexpr auto kBusTimeout = std::chrono::seconds(10);
constexpr auto kStopGrace = std::chrono::seconds(3);
constexpr int kStartTries = 2;

constexpr const char* kFrontend = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kPermissionStore = "/usr/libexec/xdg-permission-store";
constexpr const char* kGnomeBackend = "/usr/libexec/xdg-desktop-portal-gnome";
constexpr const char* kPortalFiles = "/usr/share/xdg-desktop-portal/portals/";
// GNOME's backends: xdg-desktop-portal-gnome's, and on GNOME 43 GNOME Shell's
// own for the Access portal (the permission dialog), which GNOME 48 moved
// into xdg-desktop-portal-gnome.
constexpr const char* kGnomePortal = "gnome.portal";
constexpr const char* kGnomeShellPortal = "gnome-shell.portal";
constexpr const char* kAccessInterface = "org.freedesktop.impl.portal.Access";
// Multiarch paths: found by pattern.
constexpr const char* kKdeBackendPattern = "/usr/lib/*/libexec/xdg-desktop-portal-kde";
// The screenshot dialog of KDE's backend imports these, even for a
// screenshot that shows no dialog; without them the backend crashes. Qt 5's
// on Plasma 5, Qt 6's on Plasma 6.
constexpr const char* kKdeDialogModulePattern =
    "/usr/lib/*/qt[56]/qml/org/kde/plasma/workspace/dialogs/qmldir";
constexpr const char* kRenderNodePattern = "/dev/dri/renderD*";

// GNOME's "user" session without the overview it starts in and without
// notification banners (one says at every start that screen locking needs
// GDM), both of which would cover the windows.
constexpr const char* kGnomeModeName = "glim-test";
constexpr const char* kGnomeMode =
    R"({"parentMode": "user", "hasOverview": false, "hasNotifications": false})";

// The frontend's Screenshot calls and those it passes to the backend, and a
// method of no one's that tells when the monitor listens.
const char* const kMonitorRules[] = {
    "type='method_call',interface='org.freedesktop.portal.Screenshot',member='Screenshot'",
    "type='method_call',interface='org.freedesktop.impl.portal.Screenshot',member='Screenshot'",
    "type='method_call',interface='org.glim.Test',member='Listening'",
};

// glob sorts its matches, so with several the alphabetically first is taken, qt5 before qt6. No
// match and a failed search both give an empty string. The path is copied out before globfree
// releases the list.
std::string FirstMatch(const char* pattern) {
  glob_t found{};
  std::string path;
  if (glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[0];
  globfree(&found);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The portal files of GNOME's backends this machine has, the Access portal's
// among them; empty when it has none that offers the Access portal.
std::vector<std::string> GnomePortalFiles() {
  std::vector<std::string> files;
  bool access_portal = false;
  for (const char* name : {kGnomePortal, kGnomeShellPortal}) {
    const std::string text = ReadFile(std::string(kPortalFiles) + name);
    if (text.empty()) continue;
    files.push_back(name);
    access_portal = access_portal || text.find(kAccessInterface) != std::string::npos;
  }
  // Without the Access portal the files found are of no use to the session, so an empty list
  // stands for both cases; Missing tells them apart by testing for gnome.portal first.
  if (!access_portal) files.clear();
  return files;
}

// KWin's version as its package gives it ("6.3.6"); empty when unknown.
std::string KwinVersion() {
  const CommandResult r =
      RunCommand({"dpkg-query", "-W", "-f=${Version}", "kwin-wayland"}, std::chrono::seconds(20));
  std::string version = r.Exited && r.ExitStatus == 0 ? r.Out : "";
  // A Debian version such as 4:5.27.5-3 loses its epoch 4: here and its package revision -3 below,
  // which leaves 5.27.5. With no hyphen, find gives npos and substr keeps the whole text.
  if (const size_t epoch = version.find(':'); epoch != std::string::npos)
    version.erase(0, epoch + 1);
  return version.substr(0, version.find('-'));
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// Folders and files the session's user owns, made by the test (root).
bool HandOver(const std::string& path) {
  return geteuid() != 0 || chown(path.c_str(), kNobody, kNogroup) == 0;
}

}  // namespace

const char* DesktopName(DesktopKind kind) { return kind == DesktopKind::Gnome ? "GNOME" : "KDE"; }

std::string DesktopSession::Missing(DesktopKind kind) {
  std::vector<std::string> programs = {"dbus-daemon", "dbus-send", "dbus-monitor", "env"};
  if (geteuid() == 0) programs.push_back("setpriv");
  programs.push_back(kind == DesktopKind::Gnome ? "gnome-shell" : "kwin_wayland");
  for (const auto& program : programs) {
    if (!ProgramOnPath(program)) return program + " is not installed";
  }
  std::vector<std::string> files = {kFrontend};
  if (kind == DesktopKind::Gnome) {
    files.insert(files.end(),
                 {kGnomeBackend, kPermissionStore, std::string(kPortalFiles) + kGnomePortal});
    // Asked only when gnome.portal exists; when it does not, the file check at the end reports it
    // by name, which is the clearer message.
    if (access((std::string(kPortalFiles) + kGnomePortal).c_str(), F_OK) == 0 &&
        GnomePortalFiles().empty()) {
      return std::string("no backend of GNOME's offers the Access portal (") + kGnomeShellPortal +
             " of gnome-shell 43, or " + kGnomePortal + " of xdg-desktop-portal-gnome 48)";
    }
  } else {
    files.push_back(std::string(kPortalFiles) + "kde.portal");
    if (FirstMatch(kKdeBackendPattern).empty()) return "xdg-desktop-portal-kde is not installed";
    if (FirstMatch(kKdeDialogModulePattern).empty()) {
      return "plasma-workspace (the QML modules of KDE's screenshot dialog, under qt5/ or qt6/) "
             "is not installed";
    }
  }
  for (const auto& file : files) {
    if (access(file.c_str(), F_OK) != 0) return file + " is not installed";
  }
  return "";
}

// AsUser hands this list to env -i, so a variable not named here does not reach the session's
// programs. folder_ and the KDE version come from StartOnce, which must set both before the first
// Launch.
std::vector<std::string> DesktopSession::Environment() const {
  std::vector<std::string> env = {
      "PATH=/usr/bin:/bin",
      "LANG=C.UTF-8",
      "HOME=" + Home(),
      "XDG_RUNTIME_DIR=" + folder_ + "/run",
      "XDG_SESSION_TYPE=wayland",
      "WAYLAND_DISPLAY=" + std::string(kWaylandName),
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_ + "/run/bus",
      "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + folder_ + "/run/system_bus",
      // The frontend reads only the backends of this folder.
      "XDG_DESKTOP_PORTAL_DIR=" + folder_ + "/portals",
  };
  if (kind_ == DesktopKind::Gnome) {
    env.insert(env.end(), {"XDG_CURRENT_DESKTOP=GNOME",
                           // The settings of the home's keyfile: no dconf service runs.
                           "GSETTINGS_BACKEND=keyfile",
                           // The session mode's folder first.
                           "XDG_DATA_DIRS=" + folder_ + "/data:/usr/local/share:/usr/share"});
  } else {
    env.insert(env.end(), {"XDG_CURRENT_DESKTOP=KDE", "KDE_FULL_SESSION=true",
                           "KDE_SESSION_VERSION=" + kde_session_version_,
                           // OpenGL through llvmpipe: KWin's screenshots need it.
                           "KWIN_COMPOSE=O2",
                           // No cursor theme: no pointer in the screenshots.
                           "XCURSOR_PATH=" + folder_ + "/no-cursors"});
  }
  // The sanitizers' settings of the test run reach the program under test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Under root the result reads setpriv ... -- env -i NAME=value ... program arguments. setpriv and
// env replace themselves with the next command instead of forking, so the pid that was started
// becomes the program's own and signals reach it directly.
std::vector<std::string> DesktopSession::AsUser(const std::vector<std::string>& argv) const {
  std::vector<std::string> all;
  if (geteuid() == 0) {
    all = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNogroup),
           "--clear-groups", "--"};
  }
  all.insert(all.end(), {"env", "-i"});
  const auto env = Environment();
  all.insert(all.end(), env.begin(), env.end());
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

// The PATH given here serves to find setpriv and env; the program itself gets the one from
// Environment. log_name is also the key by which CountLog finds the output later, as in
// logs/monitor.log.
pid_t DesktopSession::Launch(const std::vector<std::string>& argv, const std::string& log_name) {
  const pid_t pid = StartLogged(AsUser(argv), {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                                folder_ + "/logs/" + log_name + ".log");
  if (pid > 0) pids_.push_back(pid);
  return pid;
}

// --print-reply makes dbus-send wait for the answer and fail on an error reply, so the exit status
// tells whether the call worked. Standard error is joined to the reply, so after a failure the
// caller finds the error text there.
bool DesktopSession::BusCall(const std::vector<std::string>& arguments, std::string* reply) const {
  std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const CommandResult r = RunCommand(AsUser(argv), std::chrono::seconds(20));
  if (reply) *reply = r.Out + r.Err;
  return r.Exited && r.ExitStatus == 0;
}

// Asks the bus itself, not the owner of the name, so it gets an answer while the service is still
// starting. dbus-send prints the result as the text boolean true or boolean false.
bool DesktopSession::HasName(const std::string& name) const {
  std::string reply;
  return BusCall({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                 &reply) &&
         reply.find("boolean true") != std::string::npos;
}

// The condition is tested before the processes and the clock, so a session that is ready passes
// even if the time has just run out. The limit is looked at only between polls: a ready() that
// makes bus calls of up to 20 s can carry the wait past it.
template <typename Ready>
bool DesktopSession::WaitUntil(const std::string& what, std::chrono::seconds timeout, Ready ready,
                               std::string* problem) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ready()) return true;
    for (pid_t& pid : pids_) {
      if (ChildEnded(pid)) {
        *problem = what + ": a process of the session ended\n" + Logs();
        return false;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      *problem = what + " did not come within " + std::to_string(timeout.count()) + " s\n" + Logs();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// After a failure Stop(true) saves the logs and clears the remains, the last attempt's included.
// `problem` then holds the message of the latest attempt, with its log text gathered before the
// folder went.
bool DesktopSession::Start(std::string* problem) {
  for (int attempt = 1; attempt <= kStartTries; ++attempt) {
    if (StartOnce(problem)) return true;
    Stop(true);
  }
  return false;
}

bool DesktopSession::StartOnce(std::string* problem) {
  Stop(false);
  if (const std::string missing = Missing(kind_); !missing.empty()) {
    *problem = missing;
    return false;
  }
  folder_ = MakeFreshFolder("/tmp/glim-desktop");
  if (folder_.empty()) {
    *problem = "cannot make a folder for the desktop";
    return false;
  }
  // Under root the session runs as another user, who needs to pass through this folder to reach
  // run, home and out.
  chmod(folder_.c_str(), 0755);
  bool made = true;
  for (const char* sub :
       {"/logs", "/portals", "/data", "/data/gnome-shell", "/data/gnome-shell/modes"}) {
    made = made && mkdir((folder_ + sub).c_str(), 0755) == 0;
  }
  // The user's own: the runtime folder and the home as a login's, the output.
  for (const char* sub : {"/run", "/home", "/home/.config", "/home/Pictures", "/out"}) {
    const std::string path = folder_ + sub;
    // Under root a 0700 folder still owned by root would shut the session's user out, so mkdir is
    // followed at once by HandOver.
    made = made && mkdir(path.c_str(), 0700) == 0 && HandOver(path);
  }
  if (kind_ == DesktopKind::Gnome) {
    // GLib's keyfile backend reads glib-2.0/settings/keyfile in the user's configuration folder,
    // which is .config in the home as Environment sets no XDG_CONFIG_HOME.
    const std::string settings = Home() + "/.config/glib-2.0";
    made = made && mkdir(settings.c_str(), 0700) == 0 && HandOver(settings) &&
           mkdir((settings + "/settings").c_str(), 0700) == 0 && HandOver(settings + "/settings") &&
           WriteFile(settings + "/settings/keyfile",
                     "[org/gnome/desktop/interface]\nenable-animations=false\n") &&
           HandOver(settings + "/settings/keyfile") &&
           WriteFile(folder_ + "/data/gnome-shell/modes/" + kGnomeModeName + ".json", kGnomeMode);
    for (const std::string& portal : GnomePortalFiles()) {
      std::error_code ec;
      made = made && std::filesystem::copy_file(std::string(kPortalFiles) + portal,
                                                folder_ + "/portals/" + portal, ec);
    }
  } else {
    // Plasma 5 or 6: what its programs take from the session.
    kwin_version_ = KwinVersion();
    // The text before the first dot: 6.3.6 gives 6. An unknown version is empty, gives an empty
    // major and falls back to 5.
    kde_session_version_ = kwin_version_.substr(0, kwin_version_.find('.'));
    if (kde_session_version_.empty()) kde_session_version_ = "5";
    made = made &&
           WriteFile(Home() + "/.config/kdeglobals", "[KDE]\nAnimationDurationFactor=0\n") &&
           HandOver(Home() + "/.config/kdeglobals");
    std::error_code ec;
    made = made && std::filesystem::copy_file(std::string(kPortalFiles) + "kde.portal",
                                              folder_ + "/portals/kde.portal", ec);
  }
  if (!made) {
    *problem = "cannot lay out the desktop's folders in " + folder_;
    return false;
  }

  // The buses: the stand-in system bus (GNOME Shell's start needs one; no
  // one owns login1 or UPower there) and the session's.
  const std::string run = folder_ + "/run";
  for (const char* name : {"system_bus", "bus"}) {
    const std::string config = folder_ + "/" + name + ".conf";
    WriteSessionBusConfig(config, "unix:path=" + run + "/" + name, "");
    // --nofork keeps the daemon in the process that was started; a daemon in the background would
    // leave an ended pid in pids_, and WaitUntil would take that for a failure.
    Launch({"dbus-daemon", "--nofork", "--config-file=" + config}, name);
  }
  if (!WaitUntil(
          "the buses", kBusTimeout,
          [&] {
            return AcceptsConnections(run + "/system_bus") && AcceptsConnections(run + "/bus");
          },
          problem)) {
    return false;
  }
  // The monitor listens before any portal runs.
  std::vector<std::string> monitor = {"dbus-monitor", "--session"};
  monitor.insert(monitor.end(), std::begin(kMonitorRules), std::end(kMonitorRules));
  Launch(monitor, "monitor");
  if (!WaitUntil(
          "the bus monitor", kBusTimeout,
          [&] {
            (void)BusCall({"--dest=org.freedesktop.DBus", "/", "org.glim.Test.Listening"}, nullptr);
            // The call above is sent again at each poll, because one sent before the monitor was
            // attached is never shown. Its own result is of no interest, as nothing implements the
            // method; the line in the log is the proof.
            return CountLog("monitor", "member=Listening") > 0;
          },
          problem)) {
    return false;
  }

  const std::string socket = WaylandSocket();
  if (kind_ == DesktopKind::Gnome) {
    Launch({"gnome-shell", "--headless", "--wayland", "--no-x11",
            "--wayland-display=" + std::string(kWaylandName), "--virtual-monitor", "1920x1080",
            "--mode=" + std::string(kGnomeModeName)},
           "gnome-shell");
    if (!WaitUntil(
            "GNOME Shell's screenshot service", kCompositorTimeout,
            [&] {
              // Owning the bus name is not enough, as the object may be exported later. The
              // introspection text names the interface once it can be called.
              std::string reply;
              return BusCall({"--dest=org.gnome.Shell", "/org/gnome/Shell/Screenshot",
                              "org.freedesktop.DBus.Introspectable.Introspect"},
                             &reply) &&
                     reply.find("org.gnome.Shell.Screenshot") != std::string::npos;
            },
            problem)) {
      return false;
    }
    Launch({kPermissionStore}, "xdg-permission-store");
    Launch({kGnomeBackend}, "xdg-desktop-portal-gnome");
    const auto portals = GnomePortalFiles();
    // gnome-shell.portal was copied only where the machine has it. With gnome.portal alone the
    // wait must not ask for org.gnome.Shell.Portal, or it could run to its timeout.
    const bool shell_portal =
        std::find(portals.begin(), portals.end(), kGnomeShellPortal) != portals.end();
    if (!WaitUntil(
            "GNOME's portal backends", kPortalTimeout,
            [&] {
              return HasName("org.freedesktop.impl.portal.PermissionStore") &&
                     HasName("org.freedesktop.impl.portal.desktop.gnome") &&
                     (!shell_portal || HasName("org.gnome.Shell.Portal"));
            },
            problem)) {
      return false;
    }
  } else {
    // kwin_wayland carries a file capability (cap_sys_resource) that a
    // container may not grant: its copy carries none.
    compositor_copy_ = std::make_unique<ProgramCopy>("/usr/bin/kwin_wayland");
    // Kept in a member because the compositor runs from this file; Stop drops it once the
    // processes have ended.
    if (compositor_copy_->Path().empty()) {
      *problem = compositor_copy_->Problem();
      return false;
    }
    Launch(
        {compositor_copy_->Path(), "--virtual", "--width", "1920", "--height", "1080", "--socket",
         kWaylandName, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
        "kwin_wayland");
    // KWin composing with QPainter offers no screenshot service at all: the
    // session is started all the same, and ScreenshotImpossible() says why.
    if (!WaitUntil(
            "KWin's screenshot service", kCompositorTimeout,
            [&] {
              // The service is tried first, and ScreenshotImpossible is asked only when it is
              // absent. An empty answer from it means no reason is known yet, so the polling goes
              // on.
              std::string reply;
              return (BusCall({"--dest=org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                               "org.freedesktop.DBus.Introspectable.Introspect"},
                              &reply) &&
                      reply.find("org.kde.KWin.ScreenShot2") != std::string::npos) ||
                     !ScreenshotImpossible().empty();
            },
            problem)) {
      return false;
    }
    Launch({FirstMatch(kKdeBackendPattern)}, "xdg-desktop-portal-kde");
    if (!WaitUntil(
            "KDE's portal backend", kPortalTimeout,
            [&] { return HasName("org.freedesktop.impl.portal.desktop.kde"); }, problem)) {
      return false;
    }
  }
  if (access(socket.c_str(), F_OK) != 0) {
    *problem = "the compositor has no socket at " + socket + "\n" + Logs();
    return false;
  }
  // The frontend looks for its backends only as it starts.
  Launch({kFrontend, "--verbose"}, "xdg-desktop-portal");
  if (!WaitUntil(
          "xdg-desktop-portal", kPortalTimeout,
          [&] { return HasName("org.freedesktop.portal.Desktop"); }, problem)) {
    return false;
  }
  // A grant that cannot be stored fails the start. The KDE branch launches no permission store, so
  // there would be no one to ask.
  return kind_ != DesktopKind::Gnome || SetScreenshotGrant(true, problem);
}

// Needs three facts together: KDE, no render node, and KWin reporting QPainter. A call that fails
// gives the same empty answer as a desktop that can take screenshots, so while KWin is still
// starting the result is not final.
std::string DesktopSession::ScreenshotImpossible() const {
  if (kind_ != DesktopKind::Kde || !FirstMatch(kRenderNodePattern).empty()) return "";
  std::string reply;
  if (!BusCall({"--dest=org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties.Get",
                "string:org.kde.kwin.Compositing", "string:compositingType"},
               &reply) ||
      reply.find("\"qpainter\"") == std::string::npos) {
    return "";
  }
  return "KWin " + kwin_version_ +
         " composites with QPainter: this machine has no GPU render node (" + kRenderNodePattern +
         "), which its virtual backend needs for OpenGL, and its screenshot effect works only "
         "with OpenGL, so the portal cancels every screenshot (KWin 5 used llvmpipe)";
}

bool DesktopSession::SetScreenshotGrant(bool granted, std::string* problem) {
  // Programs outside a sandbox have the empty application id.
  const std::vector<std::string> store = {"--dest=org.freedesktop.impl.portal.PermissionStore",
                                          "/org/freedesktop/impl/portal/PermissionStore"};
  std::vector<std::string> call = store;
  if (granted) {
    call.insert(call.end(),
                {"org.freedesktop.impl.portal.PermissionStore.SetPermission", "string:screenshot",
                 "boolean:true", "string:screenshot", "string:", "array:string:yes"});
  } else {
    // Deletes the answer, where storing a refusal would settle the matter without a dialog.
    call.insert(call.end(), {"org.freedesktop.impl.portal.PermissionStore.DeletePermission",
                             "string:screenshot", "string:screenshot", "string:"});
  }
  std::string reply;
  if (!BusCall(call, &reply)) {
    *problem = "the permission store refused the change: " + reply;
    return false;
  }
  return true;
}

void DesktopSession::Stop(bool keep_logs) {
  if (keep_logs && !folder_.empty()) {
    std::fprintf(stderr, "%s desktop's logs kept in %s\n", DesktopName(kind_), KeepLogs().c_str());
  }
  // The newest first, the buses last.
  for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
    // The signals go out in one pass without waiting, so the processes use the grace side by side.
    // One that has ended is skipped, as its pid could be in use by another process.
    if (!ChildEnded(*it)) kill(*it, SIGTERM);
  }
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
    while (!ChildEnded(*it)) {
      if (std::chrono::steady_clock::now() > deadline) {
        // Past the shared deadline a process still running is killed at once: if the first takes
        // the full 3 s, those after it get no further grace.
        StopProcess(*it, SIGKILL);
        *it = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  pids_.clear();
  compositor_copy_.reset();
  if (!folder_.empty()) {
    std::error_code ignored;
    // Errors are passed over because the destructor comes this way too, and an exception there
    // would end the test program.
    std::filesystem::remove_all(folder_, ignored);
  }
  folder_.clear();
}

// Counts lines, not occurrences, and reads the log from its start at every call. A log that does
// not exist counts as 0.
int DesktopSession::CountLog(const std::string& log_name, const std::string& text) const {
  std::ifstream in(folder_ + "/logs/" + log_name + ".log");
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

// dbus-monitor prints interface and member side by side in a message's heading line, so a call
// adds one. Starting the text at interface= keeps the frontend's calls apart from the backend's,
// whose interface has impl in its name.
int DesktopSession::FrontendScreenshotCalls() const {
  return CountLog("monitor", "interface=org.freedesktop.portal.Screenshot; member=Screenshot");
}

int DesktopSession::BackendScreenshotCalls() const {
  return CountLog("monitor", "interface=org.freedesktop.impl.portal.Screenshot; member=Screenshot");
}

std::string DesktopSession::Logs() const {
  std::ostringstream all;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/logs", ignored)) {
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A log of 4000 bytes is cut to its last 1500 behind three dots, so the text may begin in the
    // middle of a line.
    if (text.size() > 1500) text = "..." + text.substr(text.size() - 1500);
    all << "--- " << entry.path().filename().string() << ":\n" << text << "\n";
  }
  return all.str();
}

std::string DesktopSession::KeepLogs() const {
  const std::string kept = MakeFreshFolder("/tmp/glim-desktop-logs");
  if (kept.empty()) return "(nowhere: no folder could be made)";
  std::error_code ignored;
  std::filesystem::copy(folder_ + "/logs", kept, ignored);
  return kept;
}

}  // namespace glim::test
