// The real program on headless GNOME (43, 48) and KDE Plasma (5.27, 6) with their own
// portal backends, run as the session's user without GLIM_DESKTOP: it
// chooses the portal itself, and what the portal hands over is the test
// window's screen, cut where asked, asked for once per capture and not left
// behind in the home or its Pictures folder. On GNOME without the grant the
// desktop asks the user, and glim says soon why it waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/portal/desktops/desktop_session.h"
#include "tests/platform/portal/desktops/folder_watch.h"
#include "tests/platform/wayland/pattern_png.h"
#include "tests/platform/wayland/test_window_process.h"
#include "tests/support/process.h"
#include "tests/support/program_copy.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

constexpr auto kGlimTimeout = std::chrono::seconds(120);
constexpr auto kWindowTimeout = std::chrono::seconds(30);
const std::string kWaiting =
    "glim: waiting for the desktop to answer the screenshot request (it may be asking whether to "
    "allow it)\n";

// One desktop runs at a time in this process, shared by the tests on it:
// starting one takes many seconds. It is stopped when the other is asked
// for, when a test leaves it unfit for the next (a dialog left open), and
// at the end; its logs are kept when a test failed.
class SharedDesktops : public ::testing::Environment {
 public:
  static DesktopSession* Get(DesktopKind kind, std::string* problem) {
    if (current_ && (current_->Kind() != kind || spoiled_)) StopCurrent();
    if (!current_) {
      spoiled_ = false;
      current_ = std::make_unique<DesktopSession>(kind);
      if (!current_->Start(problem)) {
        current_.reset();
        return nullptr;
      }
    }
    return current_.get();
  }
  static void Spoil() { spoiled_ = true; }
  void TearDown() override { StopCurrent(); }

 private:
  static void StopCurrent() {
    if (current_) current_->Stop(::testing::UnitTest::GetInstance()->Failed());
    current_.reset();
  }
  static inline std::unique_ptr<DesktopSession> current_;
  static inline bool spoiled_ = false;
};

[[maybe_unused]] ::testing::Environment* const kSharedDesktops =
    ::testing::AddGlobalTestEnvironment(new SharedDesktops);

// The names of a folder's entries; without `hidden`, the hidden ones aside
// (caches and settings the desktop keeps in the home).
std::set<std::string> Listing(const std::string& folder, bool hidden = false) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (hidden || name[0] != '.') names.insert(name);
  }
  return names;
}

std::vector<std::string> Unhidden(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const auto& path : paths) {
    if (std::filesystem::path(path).filename().string()[0] != '.') kept.push_back(path);
  }
  return kept;
}

// The desktop's session for a test, the program where its user reaches it.
class DesktopTest : public ::testing::Test {
 protected:
  void StartDesktop(DesktopKind kind) {
    if (const std::string missing = DesktopSession::Missing(kind); !missing.empty()) {
      GLIM_SKIP_MISSING(missing + " (for " + DesktopName(kind) + ")");
    }
    ASSERT_FALSE(glim_.Path().empty()) << glim_.Problem();
    std::string problem;
    session_ = SharedDesktops::Get(kind, &problem);
    ASSERT_NE(session_, nullptr) << "cannot start " << DesktopName(kind) << ": " << problem;
    // The one skip even a run that requires every desktop takes: the
    // machine, not glim nor the tests, lacks what the desktop needs.
    if (const std::string why = session_->ScreenshotImpossible(); !why.empty()) {
      GTEST_SKIP() << why << "; the tests on " << DesktopName(kind) << " skipped";
    }
  }

  // A fullscreen window of `seed`'s pattern: the whole screen is known.
  void ShowWindow(int seed) {
    ASSERT_TRUE(
        window_.Start(session_->WaylandSocket(), "glim test " + std::to_string(seed), seed, true));
    ASSERT_TRUE(window_.WaitShown(1920, 1080, kWindowTimeout))
        << "the test window was not shown on the whole screen\n"
        << session_->Logs();
  }

  std::vector<std::string> GlimCommand(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {glim_.Path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return session_->AsUser(argv);
  }
  std::string File(const std::string& name) const { return session_->OutputFolder() + "/" + name; }
  std::string Pictures() const { return session_->Home() + "/Pictures"; }

  // Runs glim for `captures` captures, and checks the portal's side: one
  // Screenshot call per capture, passed on to the desktop's backend; the
  // backend's file for each appeared in the home or its Pictures folder and
  // went again, so both hold what they held before. Standard error is
  // returned without the line that says glim waits (said on a slow machine).
  CommandResult GlimOnThePortal(const std::vector<std::string>& args, int captures) {
    const auto home_before = Listing(session_->Home());
    const auto pictures_before = Listing(Pictures());
    const int frontend = session_->FrontendScreenshotCalls();
    const int backend = session_->BackendScreenshotCalls();
    FolderWatch watch({session_->Home(), Pictures()});
    EXPECT_EQ(watch.Problem(), "");
    CommandResult r = RunCommand(GlimCommand(args), kGlimTimeout);
    EXPECT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err << session_->Logs();
    EXPECT_EQ(session_->FrontendScreenshotCalls() - frontend, captures);
    EXPECT_EQ(session_->BackendScreenshotCalls() - backend, captures);
    watch.Collect();
    EXPECT_EQ(Unhidden(watch.Appeared()).size(), static_cast<size_t>(captures))
        << "the portal's files did not appear in the home or its Pictures folder";
    EXPECT_EQ(Unhidden(watch.Went()), Unhidden(watch.Appeared()));
    EXPECT_EQ(Listing(session_->Home()), home_before) << "a portal file was left in the home";
    EXPECT_EQ(Listing(Pictures()), pictures_before) << "a portal file was left in Pictures";
    if (const size_t at = r.Err.find(kWaiting); at != std::string::npos) {
      r.Err.erase(at, kWaiting.size());
    }
    return r;
  }

  // `path` decodes to `width` x `height` pixels of the pattern of `seed`
  // seen from the screen's (left, top).
  void ExpectPattern(const std::string& path, int left, int top, int width, int height, int seed) {
    EXPECT_EQ(PatternPngMismatch(path, left, top, width, height, seed), "");
  }

  // The session's user runs glim from where it may reach it.
  ProgramCopy glim_{GLIM_PROGRAM};
  DesktopSession* session_ = nullptr;
  TestWindowProcess window_;
};

template <DesktopKind K>
struct On {
  static constexpr DesktopKind kKind = K;
};
using Desktops = ::testing::Types<On<DesktopKind::Gnome>, On<DesktopKind::Kde>>;
struct DesktopNames {
  template <typename T>
  static std::string GetName(int) {
    return DesktopName(T::kKind);
  }
};

template <typename T>
class DesktopPortalTest : public DesktopTest {
 protected:
  void SetUp() override { StartDesktop(T::kKind); }
};
TYPED_TEST_SUITE(DesktopPortalTest, Desktops, DesktopNames);

TYPED_TEST(DesktopPortalTest, TheWholeScreenIsTheWindowsPattern) {
  this->ShowWindow(11);
  const CommandResult r = this->GlimOnThePortal({"/full", "/file=" + this->File("full.png")}, 1);
  EXPECT_EQ(r.Err, "");
  this->ExpectPattern(this->File("full.png"), 0, 0, 1920, 1080, 11);
}

TYPED_TEST(DesktopPortalTest, RectanglesAreCutAtTheirPlace) {
  this->ShowWindow(12);
  struct Case {
    int Left, Top, Width, Height;
    int SavedWidth, SavedHeight;  // clipped at the screen's edges
  };
  const Case cases[] = {{300, 200, 640, 480, 640, 480}, {1500, 800, 600, 400, 420, 280}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Left);
    const std::string path = this->File("rect" + std::to_string(c.Left) + ".png");
    const CommandResult r = this->GlimOnThePortal(
        {"/l=" + std::to_string(c.Left), "/t=" + std::to_string(c.Top),
         "/w=" + std::to_string(c.Width), "/h=" + std::to_string(c.Height), "/file=" + path},
        1);
    EXPECT_EQ(r.Err, "");
    this->ExpectPattern(path, c.Left, c.Top, c.SavedWidth, c.SavedHeight, 12);
  }
}

TYPED_TEST(DesktopPortalTest, ASeriesAsksThePortalOncePerCapture) {
  this->ShowWindow(13);
  const CommandResult r = this->GlimOnThePortal(
      {"/full", "/series=3", "/interval=100", "/file=" + this->File("series.png")}, 3);
  EXPECT_EQ(r.Err, "");
  for (const char* name : {"series000.png", "series001.png", "series002.png"}) {
    this->ExpectPattern(this->File(name), 0, 0, 1920, 1080, 13);
  }
}

// GNOME asks the user whether programs outside a sandbox may take
// screenshots, as long as no answer is on record. glim says within a second
// that it waits, and until the answer comes it has written nothing and
// removed nothing. It is stopped then; the dialog stays open, so the
// desktop is not used again.
class GnomeAskingTest : public DesktopTest {
 protected:
  void SetUp() override { StartDesktop(DesktopKind::Gnome); }
  void TearDown() override {
    if (session_) SharedDesktops::Spoil();
  }
};

TEST_F(GnomeAskingTest, WithoutTheGrantGlimSaysSoonThatTheDesktopMayBeAsking) {
  ShowWindow(14);
  std::string problem;
  ASSERT_TRUE(session_->SetScreenshotGrant(false, &problem)) << problem;
  const std::string target = File("kept.png");
  WriteFileBytes(target, "the user's earlier file");
  // The session's user (nobody under root) may write it: only glim's choice keeps it.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  }
  const auto out_before = Listing(session_->OutputFolder(), true);
  const auto home_before = Listing(session_->Home());
  const auto pictures_before = Listing(Pictures());
  const int frontend = session_->FrontendScreenshotCalls();
  const int backend = session_->BackendScreenshotCalls();

  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const auto started = std::chrono::steady_clock::now();
  pid_t glim = StartChild(GlimCommand({"/full", "/file=" + target}),
                          {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, -1, err[1]);
  close(err[1]);
  ASSERT_GT(glim, 0);
  // Read standard error until the line comes (or 10 s pass, to tell how late).
  std::string said;
  auto said_at = started;
  while (said.find(kWaiting) == std::string::npos &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    pollfd p{err[0], POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;  // glim ended
    said.append(buffer, static_cast<size_t>(n));
    said_at = std::chrono::steady_clock::now();
  }
  int status = 0;
  const bool still_running = waitpid(glim, &status, WNOHANG) == 0;
  StopProcess(glim, SIGTERM);
  close(err[0]);

  ASSERT_NE(said.find(kWaiting), std::string::npos) << "standard error: " << said;
  EXPECT_EQ(said, kWaiting);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(said_at - started).count(), 1000);
  EXPECT_TRUE(still_running) << "glim did not wait for the answer";
  EXPECT_EQ(session_->FrontendScreenshotCalls() - frontend, 1);
  EXPECT_EQ(session_->BackendScreenshotCalls() - backend, 0) << "the desktop did not ask";
  EXPECT_EQ(ReadFileBytes(target), "the user's earlier file");
  EXPECT_EQ(Listing(session_->OutputFolder(), true), out_before);
  EXPECT_EQ(Listing(session_->Home()), home_before);
  EXPECT_EQ(Listing(Pictures()), pictures_before);
}

}  // namespace
}  // namespace glim::test
