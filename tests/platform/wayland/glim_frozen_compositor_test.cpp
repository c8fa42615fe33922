// A compositor that stops answering (SIGSTOP, as a hung compositor) must not
// hang glim, not even while it chooses the desktop: every round trip gives
// up at the display deadline, the capture fails with exit status 1, and the
// file at the target stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/wayland/sway_server.h"
#include "tests/support/process.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace std::chrono_literals;

// Far beyond the few deadlines a run may meet (5 s each), far below "for ever".
constexpr auto kEndsWithin = std::chrono::seconds(90);

const std::string kEarlierBytes = "the earlier capture, which must survive";

bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!PathExists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(FrozenCompositorTest, ProgramEndsAndKeepsTheTarget) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(sway.Start(1, "output HEADLESS-1 resolution 640x480", &problem)) << problem;
  TempDir dir;
  const std::string first = dir.Path() + "/first.png";
  const std::string target = dir.Path() + "/target.png";
  const std::string script = dir.Path() + "/run.txt";
  // The second line waits long enough for the compositor to be frozen first;
  // its window search then meets the frozen window list.
  WriteFileBytes(script, "/full /file=\"" + first + "\"\n/delay=2000 /win=glim-absent /file=\"" +
                             target + "\"\n");
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string Desktop;     // GLIM_DESKTOP
    bool FrozenBeforeStart;  // else once the first capture is saved
  };
  const Case cases[] = {
      {"choosing the desktop", {"/full", "/file=" + target}, "", true},
      {"the Wayland desktop asked for", {"/full", "/file=" + target}, "wayland", true},
      {"between two captures of a script", {script}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::remove(first.c_str());
    WriteFileBytes(target, kEarlierBytes);
    std::vector<std::string> args = c.Args;
    args.insert(args.begin(), GLIM_PROGRAM);
    // No X display and no session bus to fall back on: only the compositor.
    const std::vector<std::string> env = {
        "WAYLAND_DISPLAY=" + sway.WaylandSocket(), "SWAYSOCK=" + sway.IpcSocket(),
        "DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "GLIM_DESKTOP=" + c.Desktop};
    if (c.FrozenBeforeStart) sway.Freeze(true);
    const auto start = std::chrono::steady_clock::now();
    auto run =
        std::async(std::launch::async, [&] { return RunCommand(args, kEndsWithin, "", env); });
    if (!c.FrozenBeforeStart) {
      ASSERT_TRUE(WaitForFile(first, 30s)) << "the first capture was not saved";
      sway.Freeze(true);
    }
    const CommandResult r = run.get();
    const auto took = std::chrono::steady_clock::now() - start;
    sway.Freeze(false);
    EXPECT_FALSE(r.TimedOut) << "glim hung on the frozen compositor";
    if (r.TimedOut) continue;
    ASSERT_TRUE(r.Exited) << r.Err;
    EXPECT_EQ(r.ExitStatus, 1) << r.Err;
    EXPECT_NE(
        r.Err.find("Wayland display " + sway.WaylandSocket() + " did not answer within 5 seconds"),
        std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Err.find("only X clients"), std::string::npos) << "fell back to X11: " << r.Err;
    EXPECT_EQ(ReadFileBytes(target), kEarlierBytes);
    std::cout << c.Name << ": glim ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  }
}

}  // namespace
}  // namespace glim::test
