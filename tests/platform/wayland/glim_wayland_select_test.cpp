// The real program choosing its area with the mouse on headless sway, the
// pointer and the keyboard driven by virtual devices (glim_wayland_test_hands)
// as a user's hands would drive them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/wayland/sway_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace glim::test {
namespace {

using namespace glim::testing_writers;
using std::chrono::seconds;

// The hands program, fed one line at a time; each line is done once it says "ok".
class Hands {
 public:
  Hands() = default;
  Hands(const Hands&) = delete;
  Hands& operator=(const Hands&) = delete;
  ~Hands() { Stop(); }

  // Spawns the program with its standard input and output on two pipes, then waits for its "ready"
  // line. Once the test's ends are stored in in_ and out_, Stop closes them, also after a failed
  // spawn.
  bool Start(const std::string& wayland_socket, int width, int height) {
    int to_child[2], from_child[2];
    // O_CLOEXEC keeps the original descriptors out of executed programs, while the copies dup2
    // makes on 0 and 1 lack the flag and survive. A child that inherited to_child[1] would never
    // see its input end when Stop closes in_.
    if (pipe2(to_child, O_CLOEXEC) != 0) return false;
    if (pipe2(from_child, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    const std::vector<std::string> args = {GLIM_WAYLAND_TEST_HANDS, std::to_string(width),
                                           std::to_string(height)};
    const std::vector<std::string> env = EnvironmentWith("WAYLAND_DISPLAY=" + wayland_socket);
    // These arrays point into the strings of args and env, which must stay alive and unchanged
    // until posix_spawn returns. Both end with a null pointer, as exec expects.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The test's copies of the child's ends must go: while from_child[1] stayed open here, a read
    // from out_ would not report the end of output after the child died.
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    // After a failed spawn the value of pid_ is unspecified, and Stop would otherwise signal
    // whatever it holds.
    if (spawned != 0) pid_ = -1;
    return pid_ > 0 && Line() == "ready";
  }

  // Sends one command and waits until the compositor has taken it.
  bool Do(const std::string& command) {
    // Commands and replies go in step: each command waits for its own "ok" before the next is
    // sent. A short write counts as failure, since part of a command would be left in the pipe.
    const std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    return Line() == "ok";
  }

  // Closing the input first gives the program an end of file before the signal. Resetting each
  // member makes a second call, such as the destructor's after an explicit Stop, do nothing.
  void Stop() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ > 0) StopProcess(pid_, SIGTERM);
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

 private:
  // Returns the next whole line without its newline, waiting up to about 20 seconds. Bytes past
  // the newline stay in pending_: if one read brings "ready" and "ok" on two lines, this call
  // returns "ready" and the next finds "ok" without reading. End of output, a read error and the
  // timeout all give an empty string, which matches neither reply.
  std::string Line() {
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[64];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return {};
      pending_.append(buffer, static_cast<size_t>(n));
    }
    return {};
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

// Runs glim in a thread, because RunCommand returns its result after the program has ended while
// the test must move the pointer as it runs. A test calls Start, waits for the overlay, sends
// commands through hands_ and then calls Finish. Each Start needs its Finish before the next one:
// assigning to a std::thread that is still joinable terminates the program.
class WaylandSelectTest : public SharedSwayTest {
 protected:
  void TearDown() override {
    // A test that failed half way leaves glim choosing: Escape ends it.
    if (runner_.joinable()) {
      (void)hands_.Do("escape");
      // Destroying a joinable std::thread terminates the test program, so this join is needed even
      // when the Escape could not be sent; the 60 seconds given to RunCommand then bound the wait.
      runner_.join();
    }
  }

  void Start(std::vector<std::string> args, const std::string& wayland = {},
             const std::string& sway_socket = {}) {
    args.insert(args.begin(), GLIM_PROGRAM);
    const std::vector<std::string> env = {
        "WAYLAND_DISPLAY=" + (wayland.empty() ? sway_->WaylandSocket() : wayland),
        "SWAYSOCK=" + (sway_socket.empty() ? sway_->IpcSocket() : sway_socket), "DISPLAY="};
    // args and env are copied into the lambda because Start returns while the thread still uses
    // them. result_ needs no lock, since Finish reads it after the join.
    runner_ = std::thread([this, args, env] { result_ = RunCommand(args, seconds(60), "", env); });
  }
  CommandResult Finish() {
    runner_.join();
    return result_;
  }

  // The screen's pixel, as a screen copy of this test's own sees it.
  static std::optional<RgbColor> Pixel(WaylandDesktop& desktop, int x, int y) {
    CaptureBitmap pixel;
    pixel.Reset(1, 1, 24);
    if (!desktop.CopyScreen(x, y, pixel, false)) return std::nullopt;
    return pixel.PixelAt(0, 0);
  }
  static bool Is(std::optional<RgbColor> have, PatternColor want) {
    return have && have->Red == want.Red && have->Green == want.Green && have->Blue == want.Blue;
  }

  // glim's overlay is up: the screen is dimmed at (x, y), where the window
  // shows `undimmed`.
  bool Dimmed(int x, int y, PatternColor undimmed) {
    return TestClientWait([&] {
      const auto pixel = Pixel(*desktop_, x, y);
      // A missing pixel must be ruled out first: Is returns false for it too, and a failed copy
      // would pass for dimming.
      return pixel && !Is(pixel, undimmed);
    });
  }
  // Holds for a window whose pattern starts at the screen's origin; with a border the pattern is
  // shifted and Dimmed is called directly.
  bool ChooserUp(int seed) { return Dimmed(37, 41, PatternAt(37, 41, seed)); }
  static bool TestClientWait(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void DoAll(const std::vector<std::string>& commands) {
    for (const auto& command : commands) ASSERT_TRUE(hands_.Do(command)) << command;
  }

  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  // The PNG against `expected(x, y)` over the whole image.
  template <typename Expected>
  void ExpectImage(const std::string& png, int width, int height, Expected expected,
                   const char* what) {
    const Decoded d = DecodePng(ReadAll(png));
    ASSERT_TRUE(d.ok) << what << ": " << d.error;
    ASSERT_EQ(d.width, width) << what;
    ASSERT_EQ(d.height, height) << what;
    int64_t differ = 0;
    std::string first;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // No expected colour means the pixel is not compared, as for the border of a framed
        // window.
        const std::optional<PatternColor> want = expected(x, y);
        if (!want) continue;
        const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * width + x) * 3];
        if (got[0] == want->Red && got[1] == want->Green && got[2] == want->Blue) continue;
        if (differ++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(differ, 0) << what << ": first at " << first;
  }

  TempDir dir_;
  Hands hands_;
  std::thread runner_;
  CommandResult result_;
};

// The picture is taken once the overlay is gone: none of its dimming, outline
// or label, all of which showed while the button was down, reaches the file.
TEST_F(WaylandSelectTest, ADragGivesTheExactRectangleWithoutAPixelOfTheOverlay) {
  ShowWindow(3);
  ASSERT_TRUE(hands_.Start(sway_->WaylandSocket(), 1920, 1080));
  Start({"/select", "/file=" + File("drag.png")});
  ASSERT_TRUE(ChooserUp(3)) << "the screen was never dimmed";
  DoAll({"move 300 200", "press 1", "move 450 350", "move 500 400"});
  // The outline's white middle line runs two pixels above the rectangle.
  ASSERT_TRUE(TestClientWait([&] {
    const auto p = Pixel(*desktop_, 400, 198);
    return p && p->Red == 255 && p->Green == 255 && p->Blue == 255;
  })) << "no outline";
  // Both end points belong to the rectangle: 300 to 619 is 320 columns and 200 to 439 is 240 rows.
  DoAll({"move 619 439", "release 1"});
  const CommandResult r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  ExpectImage(
      File("drag.png"), 320, 240,
      [](int x, int y) { return std::optional(PatternAt(300 + x, 200 + y, 3)); }, "drag");
}

TEST_F(WaylandSelectTest, AClickGivesTheWindowFromSwaysTreeFrameOrClient) {
  ShowWindow(5);
  // Ten pixels on each side take 20 from both sizes, so the window goes from 1920x1080 to
  // 1900x1060.
  ASSERT_TRUE(sway_->Command("[title=\"glim test 5\"] border pixel 10"));
  ASSERT_TRUE(window_.WaitShown(1900, 1060)) << "the border did not shrink the window";
  ASSERT_TRUE(hands_.Start(sway_->WaylandSocket(), 1920, 1080));

  Start({"/select", "/file=" + File("frame.png")});
  // The border moves the pattern by (10, 10), so screen pixel (537, 541) shows pattern pixel (527,
  // 531).
  ASSERT_TRUE(Dimmed(537, 541, PatternAt(527, 531, 5)));
  // A hand that clicks moves a pixel or two.
  DoAll({"move 500 500", "press 1", "move 502 501", "release 1"});
  CommandResult r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  // The frame is the whole output; the window's own pixels lie inside its border.
  ExpectImage(
      File("frame.png"), 1920, 1080,
      [](int x, int y) -> std::optional<PatternColor> {
        if (x < 10 || y < 10 || x >= 1910 || y >= 1070) return std::nullopt;
        return PatternAt(x - 10, y - 10, 5);
      },
      "frame");

  Start({"/select", "/client", "/file=" + File("client.png")});
  ASSERT_TRUE(Dimmed(537, 541, PatternAt(527, 531, 5)));
  DoAll({"move 900 700", "press 1", "release 1"});
  r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  ExpectImage(
      File("client.png"), 1900, 1060,
      [](int x, int y) { return std::optional(PatternAt(x, y, 5)); }, "client");
}

TEST_F(WaylandSelectTest, EscapeOrTheRightButtonCancelsAndLeavesTheEarlierFile) {
  ShowWindow(4);
  ASSERT_TRUE(hands_.Start(sway_->WaylandSocket(), 1920, 1080));
  // The last case cancels with the button still down, so its release must not complete the drag.
  const struct {
    const char* name;
    std::vector<std::string> hands;
  } cases[] = {
      {"Escape", {"move 100 100", "escape"}},
      {"RightButton", {"move 100 100", "press 3", "release 3"}},
      {"EscapeWhileDragging", {"move 100 100", "press 1", "move 300 300", "escape", "release 1"}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(File("kept.png"), "the earlier capture");
    Start({"/select", "/file=" + File("kept.png"), "/log=" + File("log.txt")});
    ASSERT_TRUE(ChooserUp(4)) << c.name;
    DoAll(c.hands);
    const CommandResult r = Finish();
    ASSERT_FALSE(r.TimedOut) << c.name;
    EXPECT_EQ(r.ExitStatus, 1) << c.name;
    EXPECT_EQ(r.Err, "glim: selection cancelled\n") << c.name;
    EXPECT_EQ(ReadFileBytes(File("kept.png")), "the earlier capture") << c.name;
    EXPECT_NE(ReadFileBytes(File("log.txt")).find("  Selection cancelled.\r\n"), std::string::npos)
        << c.name;
    // The overlay is gone with glim.
    EXPECT_TRUE(TestClientWait([&] { return Is(Pixel(*desktop_, 37, 41), PatternAt(37, 41, 4)); }))
        << c.name;
  }
}

TEST_F(WaylandSelectTest, ASeriesOfThreeUsesTheOneRectangleChosen) {
  ShowWindow(6);
  ASSERT_TRUE(hands_.Start(sway_->WaylandSocket(), 1920, 1080));
  Start({"/select", "/series=3", "/interval=100", "/file=" + File("s.png")});
  ASSERT_TRUE(ChooserUp(6));
  // This drag runs up and to the left, so the corners must be put in order: the origin is the end
  // point (800, 600), and each side is 1000 - 800 + 1 = 800 - 600 + 1 = 201 pixels.
  DoAll({"move 1000 800", "press 1", "move 900 700", "move 800 600", "release 1"});
  // Were it asked again, glim would wait for a second choice until killed.
  const CommandResult r = Finish();
  ASSERT_FALSE(r.TimedOut) << "glim asked for the area again";
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  for (const char* name : {"s000.png", "s001.png", "s002.png"}) {
    ExpectImage(
        File(name), 201, 201,
        [](int x, int y) { return std::optional(PatternAt(800 + x, 600 + y, 6)); }, name);
  }
}

// A sway of its own: without any pointer device there is nothing to choose
// with, and a compositor that goes away while the user chooses ends glim.
TEST_F(WaylandSelectTest, NoPointerOrACompositorThatGoesAwayEndsGlimWithStatus1) {
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(sway.Start(1, "output HEADLESS-1 resolution 800x600 position 0 0", &problem))
      << problem;
  // This run must come before any Hands is started on this sway, as its virtual pointer would give
  // glim something to choose with.
  Start({"/select", "/file=" + File("none.png")}, sway.WaylandSocket(), sway.IpcSocket());
  CommandResult r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Err, "glim: the compositor has no pointer to choose the area with\n");

  Hands hands;
  ASSERT_TRUE(hands.Start(sway.WaylandSocket(), 800, 600));
  TestWindowProcess window;
  ASSERT_TRUE(window.Start(sway.WaylandSocket(), "glim lost", 2));
  ASSERT_TRUE(window.WaitShown(800, 600));
  // Dimmed and ChooserUp read through desktop_, so the pixel checks on this second compositor use
  // a connection of their own.
  WaylandDesktop watcher(sway.WaylandSocket());
  ASSERT_TRUE(watcher.ConnectDisplay(&problem)) << problem;
  Start({"/select", "/file=" + File("lost.png")}, sway.WaylandSocket(), sway.IpcSocket());
  ASSERT_TRUE(TestClientWait([&] {
    const auto now = Pixel(watcher, 10, 10);
    return now && !Is(now, PatternAt(10, 10, 2));
  })) << "the screen was never dimmed";
  // The clock starts before Stop, so the bound covers the compositor's shutdown as well as glim's
  // exit, and it lies well under the 60 seconds given to RunCommand.
  const auto stopped = std::chrono::steady_clock::now();
  sway.Stop();
  r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, seconds(20));
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Err.rfind("glim: lost the Wayland display ", 0), 0u) << r.Err;
  EXPECT_FALSE(PathExists(File("lost.png")));
}

}  // namespace
}  // namespace glim::test
