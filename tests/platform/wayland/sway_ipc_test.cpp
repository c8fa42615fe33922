// The real program on headless sway with a hostile socket of the tests' own
// at SWAYSOCK: one that answers a byte at a time or never accepts, a tree
// nested 100,000 levels deep, rectangles at the limits of 32 bits, a header
// that announces 4 GB. glim ends within its deadline with the fallback
// (window not found, no active window, the whole screen as the work area)
// and never crashes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/wayland/hostile_sway_ipc.h"
#include "tests/platform/wayland/sway_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;
using Way = HostileSwayIpc::Way;

constexpr int kSeed = 21;
const std::string kTitle = "glim test " + std::to_string(kSeed);
// Far more than one sway exchange may take, far less than a dripped reply.
constexpr auto kGlimTimeout = std::chrono::seconds(20);
const std::string kNoAnswer = "no answer within 2 s";

// A view of the test window in sway's tree, with the rectangles given as
// JSON objects.
std::string View(const std::string& rect, const std::string& window_rect,
                 const std::string& deco_rect = R"({"x":0,"y":0,"width":0,"height":0})",
                 const std::string& border = "none") {
  return R"({"type":"con","pid":1,"name":")" + kTitle +
         R"(","app_id":"glim-test-window","focused":true,"border":")" + border + R"(","rect":)" +
         rect + R"(,"window_rect":)" + window_rect + R"(,"deco_rect":)" + deco_rect + "}";
}

std::string Rect(const std::string& x, const std::string& y, const std::string& width,
                 const std::string& height) {
  return R"({"x":)" + x + R"(,"y":)" + y + R"(,"width":)" + width + R"(,"height":)" + height + "}";
}

// `leaf` below `levels` containers, each the only child of the one above.
std::string NestedTree(int levels, const std::string& leaf) {
  std::string json;
  for (int i = 0; i < levels; ++i) json += R"({"type":"con","nodes":[)";
  json += leaf;
  for (int i = 0; i < levels; ++i) json += "]}";
  return json;
}

// The peak resident memory of process `pid` (VmHWM), in KiB; 0 when unknown.
int64_t PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
}

class HostileSwayTest : public SharedSwayTest {
 protected:
  void SetUp() override {
    SharedSwayTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ShowWindow(kSeed);
    real_.Tree = sway_->Query("get_tree");
    real_.Workspaces = sway_->Query("get_workspaces");
    ASSERT_NE(real_.Tree.find(kTitle), std::string::npos) << real_.Tree;
    ASSERT_FALSE(real_.Workspaces.empty());
  }

  RunOptions Options(const HostileSwayIpc& ipc) const {
    RunOptions options;
    options.Timeout = kGlimTimeout;
    options.ExtraEnv = {"WAYLAND_DISPLAY=" + sway_->WaylandSocket(),
                        "DISPLAY=", "SWAYSOCK=" + ipc.Path()};
    return options;
  }
  CommandResult Glim(std::vector<std::string> args, const HostileSwayIpc& ipc) const {
    args.insert(args.begin(), GLIM_PROGRAM);
    return RunCommand(args, Options(ipc));
  }

  // How many pixels of `d` differ from the test window's pattern, the
  // image's (0, 0) being the screen's (left, top).
  static int64_t Differences(const Decoded& d, int left, int top) {
    int64_t differ = 0;
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        const PatternColor want = PatternAt(left + x, top + y, kSeed);
        const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * d.width + x) * 3];
        differ += !(got[0] == want.Red && got[1] == want.Green && got[2] == want.Blue);
      }
    }
    return differ;
  }

  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  HostileSwayIpc::Replies real_;
  TempDir dir_;
};

// A socket that answers a byte at a time (each well within a read's wait)
// or never accepts: every exchange ends at the deadline, and glim with the
// fallback: no window found, the whole screen as the work area.
TEST_F(HostileSwayTest, SlowOrSilentSocketEndsAtTheDeadline) {
  struct Case {
    Way How;
    std::vector<std::string> Options;
    int Status;
    std::string Said;  // on standard error besides the deadline
  };
  const std::string not_found = "window \"" + kTitle + "\" not found";
  const Case cases[] = {
      {Way::Drip, {"/active"}, 1, "no active window"},
      {Way::Drip, {"/win=" + kTitle}, 1, not_found},
      {Way::Drip, {"/win=" + kTitle, "/client"}, 1, not_found},
      {Way::Drip, {"/workarea"}, 0, ""},
      {Way::NeverAccept, {"/win=" + kTitle}, 1, not_found},
      {Way::NeverAccept, {"/workarea"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.How == Way::Drip ? "drip " : "never accepts ") + c.Options[0]);
    HostileSwayIpc ipc;
    std::string problem;
    ASSERT_TRUE(ipc.Start(c.How, real_, &problem)) << problem;
    const std::string path = File("shot.png");
    std::vector<std::string> args = c.Options;
    args.push_back("/file=" + path);
    const CommandResult r = Glim(args, ipc);
    EXPECT_FALSE(r.TimedOut) << "glim hung on the socket";
    EXPECT_TRUE(r.Exited) << r.Err;
    if (!r.Exited) continue;
    EXPECT_EQ(r.ExitStatus, c.Status) << r.Err;
    EXPECT_NE(r.Err.find(kNoAnswer), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(c.Said), std::string::npos) << r.Err;
    if (c.How == Way::Drip) {
      EXPECT_GE(ipc.Accepted(), 1) << "glim never asked";
    }
    if (c.Status == 0) {
      const Decoded d = DecodePng(ReadAll(path));
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.width, 1920);
      EXPECT_EQ(d.height, 1080);
      EXPECT_EQ(Differences(d, 0, 0), 0);
    }
  }
}

// The window 100,000 levels down is found where the tree puts it.
TEST_F(HostileSwayTest, DeeplyNestedTreeIsSearchedWithoutCrashing) {
  HostileSwayIpc::Replies replies = real_;
  replies.Tree =
      NestedTree(100000, View(Rect("100", "50", "640", "480"), Rect("0", "0", "640", "480")));
  HostileSwayIpc ipc;
  std::string problem;
  ASSERT_TRUE(ipc.Start(Way::Answer, replies, &problem)) << problem;
  const std::string path = File("deep.png");
  const CommandResult r = Glim({"/win=" + kTitle, "/file=" + path}, ipc);
  ASSERT_TRUE(r.Exited) << "signal " << r.Signal << ": " << r.Err;
  ASSERT_EQ(r.ExitStatus, 0) << r.Err;
  const Decoded d = DecodePng(ReadAll(path));
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.width, 640);
  ASSERT_EQ(d.height, 480);
  EXPECT_EQ(Differences(d, 100, 50), 0);
}

// Rectangles at and past the limits of 32 bits, and numbers no integer type
// holds: the window has no geometry, so it is not found and a later line of
// a script keeps the rectangle it had. No overflow (UBSan ends the sanitizer
// build at the first), no capture of 2147483647 squared, no empty image.
TEST_F(HostileSwayTest, RectanglesBeyondTheLayoutGiveNoGeometry) {
  const std::string kMax = "2147483647", kMin = "-2147483648";
  const std::string fits = Rect("0", "0", "640", "480");
  const std::string deco = Rect("0", "0", "640", kMax);
  struct Case {
    const char* Name;
    std::string Tree;
  };
  const Case cases[] = {
      {"2147483647 squared", View(Rect("0", "0", kMax, kMax), fits)},
      {"far right", View(Rect(kMax, "0", kMax, kMax), fits)},
      {"far left", View(Rect(kMin, kMin, kMax, kMax), fits)},
      {"client beyond", View(fits, Rect(kMax, kMax, "640", "480"))},
      {"title bar", View(fits, fits, deco, "normal")},
      {"1e300", View(Rect("1e300", "-1e300", "1e300", "1e300"), fits)},
      {"beyond 32 bits", View(Rect("0", "0", "4294967296", "4294967296"), fits)},
      {"beyond 64 bits", View(Rect("0", "0", "18446744073709551616", "480"), fits)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    HostileSwayIpc::Replies replies = real_;
    replies.Tree = R"({"type":"root","nodes":[)" + c.Tree + "]}";
    HostileSwayIpc ipc;
    std::string problem;
    ASSERT_TRUE(ipc.Start(Way::Answer, replies, &problem)) << problem;
    const std::string target = File("target.png"), log = File("log.txt");
    // Values in quotes: in a script a "/" begins the next option.
    WriteFileBytes(File("run.txt"), "/l=10 /t=20 /w=300 /h=200 /file=\"" + File("first.png") +
                                        "\"\n/win=\"" + kTitle + "\" /file=\"" + target +
                                        "\" /log=\"" + log + "\"\n");
    const CommandResult r = Glim({File("run.txt")}, ipc);
    EXPECT_TRUE(r.Exited) << "signal " << r.Signal << ": " << r.Err;
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(r.Err.find("runtime error"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("larger than the limit"), std::string::npos) << r.Err;
    EXPECT_GE(ipc.Accepted(), 1) << "glim never asked";
    EXPECT_NE(ReadFileBytes(log).find(kTitle + " window not found"), std::string::npos);
    const Decoded d = DecodePng(ReadAll(target));
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.width, 300) << "the rectangle of the line before";
    EXPECT_EQ(d.height, 200);
    if (d.width == 300 && d.height == 200) {
      EXPECT_EQ(Differences(d, 10, 20), 0);
    }
  }
}

// A header that announces 0xFFFFFFF0 bytes is refused as soon as it is read:
// glim neither allocates them nor waits for them.
TEST_F(HostileSwayTest, HugeAnnouncedReplyIsRefusedUnread) {
  constexpr int64_t kMaxKiB = 1 << 20;  // far above glim's own needs, far below 4 GB
  HostileSwayIpc::Replies replies = real_;
  replies.Announced = 0xFFFFFFF0u;
  HostileSwayIpc ipc;
  std::string problem;
  ASSERT_TRUE(ipc.Start(Way::Answer, replies, &problem)) << problem;
  RunOptions options = Options(ipc);
  int64_t peak = 0;
  options.KillWhen = [&peak](pid_t pid) {
    peak = std::max(peak, PeakKiB(pid));
    return peak > kMaxKiB;
  };
  const CommandResult r =
      RunCommand({GLIM_PROGRAM, "/win=" + kTitle, "/file=" + File("huge.png")}, options);
  EXPECT_LE(peak, kMaxKiB) << "KiB at the peak";
  ASSERT_FALSE(r.TimedOut);
  ASSERT_TRUE(r.Exited) << "signal " << r.Signal << ": " << r.Err;
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Err.find("announces 4294967280 bytes"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("window \"" + kTitle + "\" not found"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find(kNoAnswer), std::string::npos) << "refused before the deadline: " << r.Err;
}

}  // namespace
}  // namespace glim::test
