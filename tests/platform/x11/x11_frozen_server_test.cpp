// An X server that stops answering (SIGSTOP, as a hung server) must not hang
// glim: every wait on it gives up at the display deadline, the capture fails
// with exit status 1, and the file at the target stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_desktop.h"
#include "tests/platform/x11/test_client.h"
#include "tests/platform/x11/x_server.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace std::chrono_literals;

// Far beyond the few deadlines a run may meet (5 s each), far below "for ever".
constexpr auto kEndsWithin = std::chrono::seconds(90);
// A service call meets one deadline.
constexpr auto kServiceEndsWithin = std::chrono::seconds(30);

const std::string kEarlierBytes = "the earlier capture, which must survive";

class FrozenXServerTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.StartForTest(320, 240, 24, false); }
  void TearDown() override { server_.Stop(); }

  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  XServer server_;
  TempDir dir_;
};

TEST_F(FrozenXServerTest, ProgramEndsAndKeepsTheTarget) {
  struct Case {
    const char* Name;
    bool FrozenBeforeStart;  // else after the script's first capture
  };
  const Case cases[] = {{"frozen before glim starts", true},
                        {"frozen between two captures of a script", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string first = File("first.png");
    const std::string target = File("target.png");
    std::remove(first.c_str());
    WriteFileBytes(target, kEarlierBytes);
    std::vector<std::string> args = {GLIM_PROGRAM};
    if (c.FrozenBeforeStart) {
      server_.Freeze(true);
      args.insert(args.end(), {"/full", "/file=" + target});
    } else {
      // The second line waits long enough for the server to be frozen first.
      const std::string script = File("run.txt");
      WriteFileBytes(script,
                     "/full /file=\"" + first + "\"\n/delay=2000 /full /file=\"" + target + "\"\n");
      args.push_back(script);
    }
    const auto start = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&] {
      return RunCommand(args, kEndsWithin, "", {"DISPLAY=" + server_.Display()});
    });
    if (!c.FrozenBeforeStart) {
      ASSERT_TRUE(TestClient::WaitFor([&] { return PathExists(first); }, 30s))
          << "the first capture was not saved";
      server_.Freeze(true);
    }
    const CommandResult r = run.get();
    const auto took = std::chrono::steady_clock::now() - start;
    server_.Freeze(false);
    EXPECT_FALSE(r.TimedOut) << "glim hung on the frozen server";
    if (r.TimedOut) continue;
    ASSERT_TRUE(r.Exited) << r.Err;
    EXPECT_EQ(r.ExitStatus, 1) << r.Err;
    EXPECT_NE(r.Err.find("did not answer within 5 seconds"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFileBytes(target), kEarlierBytes);
    std::cout << c.Name << ": glim ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  }
}

// Each service of the backend, the first to meet the frozen server: it ends
// at the deadline with nothing; connecting to the frozen server says why.
TEST_F(FrozenXServerTest, EveryServiceGivesUpAtTheDeadline) {
  TestClient client(server_.Display());
  ASSERT_TRUE(client.Ok());
  TestClient::WindowSpec spec;
  spec.Title = "glim frozen";
  const xcb_window_t window = client.CreateWindow(spec);

  X11Desktop desktop(server_.Display());
  CaptureBitmap image;
  image.Reset(32, 32, 24);
  CaptureBitmap small;
  small.Reset(2, 2, 24);
  ClipboardImage clip;
  clip.Image = &small;
  clip.EncodeBmp = [] { return ByteBuffer{'B', 'M', 1, 2, 3}; };

  struct Case {
    const char* Name;
    std::function<bool()> AnswersNothing;
  };
  // One of each kind of wait: a core reply, the window search, the copy's
  // strips, an extension's reply (XFixes, RandR), a round trip, the clipboard.
  const Case cases[] = {
      {"screen size", [&] { return desktop.GetScreenSize().Width == 0; }},
      {"window by title", [&] { return desktop.FindWindowByTitle("glim frozen") == kNoWindow; }},
      {"screen copy", [&] { return !desktop.CopyScreen(0, 0, image, false); }},
      {"cursor", [&] { return !desktop.GetCursorPosition().has_value(); }},
      {"monitors", [&] { return desktop.GetMonitors().empty(); }},
      {"bring to front",
       [&] {
         desktop.BringToFront(window);
         return !desktop.DisplayAvailable();
       }},
      {"clipboard", [&] { return !desktop.SetClipboardImage(clip); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string problem;
    ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
    server_.Freeze(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.AnswersNothing());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kServiceEndsWithin);
    server_.Freeze(false);
  }
  // Connecting to the frozen server says why it fails.
  std::string problem;
  server_.Freeze(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(desktop.ConnectDisplay(&problem));
  EXPECT_EQ(problem, "cannot open display " + server_.Display() +
                         " (the server did not answer within 5 seconds)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, kServiceEndsWithin);
  server_.Freeze(false);
  // Back from the freeze, the server is there again.
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  EXPECT_EQ(desktop.GetScreenSize().Width, 320);
  EXPECT_EQ(desktop.FindWindowByTitle("glim frozen"), window);
}

}  // namespace
}  // namespace glim::test
