// The desktop the program chooses by itself (no GLIM_DESKTOP, no X display):
// a compositor without screen copy (headless weston) and a portal on the
// session bus give the portal's screen; without a portal it is X11's turn;
// a compositor with screen copy (headless sway) never asks the portal.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/portal/session_bus.h"
#include "tests/platform/portal/weston_server.h"
#include "tests/platform/wayland/sway_server.h"
#include "tests/support/process.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

class PortalChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SessionBus::Installed()) GLIM_SKIP_MISSING("dbus-daemon is not installed");
  }

  // A session bus whose portal is the fake one handing out `image_`, or,
  // with `portal` false, a bus without any.
  void StartBus(bool portal) {
    std::vector<std::string> arguments;
    if (portal) {
      arguments = {"--image=" + image_, "--out=" + dir_.Path(), "--record=" + File("record")};
    }
    std::string problem;
    ASSERT_TRUE(bus_.Start(arguments, &problem)) << problem;
  }
  void StartWeston() {
    if (!WestonServer::Installed()) GLIM_SKIP_MISSING("weston is not installed");
    std::string problem;
    ASSERT_TRUE(weston_.Start(&problem)) << problem;
  }

  CommandResult Glim(const std::vector<std::string>& args, const std::string& wayland,
                     const std::string& bus_address) {
    std::vector<std::string> argv = {GLIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, std::chrono::seconds(20), "",
                      {"GLIM_DESKTOP=", "DISPLAY=", "WAYLAND_DISPLAY=" + wayland,
                       "DBUS_SESSION_BUS_ADDRESS=" + bus_address});
  }
  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }
  std::vector<std::string> PortalCalls() const {
    std::ifstream in(File("record"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDir dir_;
  std::string image_ = std::string(GLIM_SOURCE_DIR) + "/bench/corpus/03-ui-settings.png";
  SessionBus bus_;
  WestonServer weston_;
};

TEST_F(PortalChoiceTest, CompositorWithoutScreenCopyTakesThePortalsScreen) {
  StartWeston();
  if (IsSkipped()) return;
  StartBus(true);
  const CommandResult r =
      Glim({"/full", "/file=" + File("full.png")}, weston_.WaylandSocket(), bus_.Address());
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  // X11's note on Wayland sessions would mean it was chosen instead.
  EXPECT_EQ(r.Err.find("only X clients"), std::string::npos) << r.Err;
  const auto calls = PortalCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("interactive=false"), std::string::npos) << calls[0];
  const Decoded saved = DecodePng(ReadAll(File("full.png")));
  const Decoded screen = DecodePng(ReadAll(image_));
  ASSERT_TRUE(saved.ok && screen.ok) << saved.error << screen.error;
  EXPECT_EQ(saved.width, screen.width);
  EXPECT_EQ(saved.height, screen.height);
  EXPECT_TRUE(saved.rgb == screen.rgb);
}

// A portal the session started itself, with no service file the bus could
// start it from, is the bus's portal all the same.
TEST_F(PortalChoiceTest, APortalRunningWithoutAServiceFileIsFound) {
  StartWeston();
  if (IsSkipped()) return;
  StartBus(false);
  const pid_t portal = StartLogged(
      {GLIM_FAKE_PORTAL, "--image=" + image_, "--out=" + dir_.Path(), "--record=" + File("record")},
      {"DBUS_SESSION_BUS_ADDRESS=" + bus_.Address()}, File("portal.log"));
  ASSERT_GT(portal, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const CommandResult owner =
        RunCommand({"dbus-send", "--bus=" + bus_.Address(), "--print-reply",
                    "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.portal.Desktop"});
    if (owner.Out.find("boolean true") != std::string::npos) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the fake portal took no name: " << ReadFileBytes(File("portal.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const CommandResult r =
      Glim({"/full", "/file=" + File("full.png")}, weston_.WaylandSocket(), bus_.Address());
  StopProcess(portal, SIGTERM);
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  EXPECT_EQ(r.Err.find("only X clients"), std::string::npos) << r.Err;
  EXPECT_EQ(PortalCalls().size(), 1u);
  const Decoded saved = DecodePng(ReadAll(File("full.png")));
  const Decoded screen = DecodePng(ReadAll(image_));
  ASSERT_TRUE(saved.ok && screen.ok) << saved.error << screen.error;
  EXPECT_TRUE(saved.rgb == screen.rgb);
}

// No portal on the bus, or no bus at all: X11 is left, which without a
// display says so and ends at once.
TEST_F(PortalChoiceTest, WithoutAPortalX11IsChosen) {
  StartWeston();
  if (IsSkipped()) return;
  StartBus(false);
  const std::string addresses[] = {bus_.Address(), "unix:path=" + File("no-bus-here")};
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    const CommandResult r =
        Glim({"/full", "/file=" + File("full.png")}, weston_.WaylandSocket(), address);
    ASSERT_FALSE(r.TimedOut);
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.ExitStatus, 1);
    EXPECT_NE(r.Err.find("only X clients can be seen"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("cannot open display (DISPLAY is not set)"), std::string::npos) << r.Err;
    EXPECT_FALSE(PathExists(File("full.png")));
  }
}

TEST_F(PortalChoiceTest, CompositorWithScreenCopyNeverAsksThePortal) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(sway.Start(1, "output HEADLESS-1 resolution 1280x720 position 0 0", &problem))
      << problem;
  StartBus(true);
  const CommandResult r =
      Glim({"/full", "/file=" + File("full.png")}, sway.WaylandSocket(), bus_.Address());
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_TRUE(PortalCalls().empty());
  // sway's output, not the portal's image.
  const Decoded saved = DecodePng(ReadAll(File("full.png")));
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.width, 1280);
  EXPECT_EQ(saved.height, 720);
}

// /select needs an overlay of its own on the screen (zwlr_layer_shell_v1),
// which weston, like GNOME and KDE, does not offer: one line, status 1.
TEST_F(PortalChoiceTest, SelectOnACompositorWithoutLayerShellFailsWithOneLine) {
  StartWeston();
  std::vector<std::string> argv = {GLIM_PROGRAM, "/select", "/file=" + File("none.png")};
  const CommandResult r =
      RunCommand(argv, std::chrono::seconds(20), "",
                 {"GLIM_DESKTOP=wayland",
                  "DISPLAY=", "SWAYSOCK=", "WAYLAND_DISPLAY=" + weston_.WaylandSocket()});
  ASSERT_FALSE(r.TimedOut);
  ASSERT_TRUE(r.Exited);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Err,
            "glim: this compositor offers no overlay to choose the area on "
            "(zwlr_layer_shell_v1)\n");
  EXPECT_FALSE(PathExists(File("none.png")));
}

}  // namespace
}  // namespace glim::test
