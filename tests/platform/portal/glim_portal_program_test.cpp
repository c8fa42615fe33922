// The real program on the desktop portal (GLIM_DESKTOP=portal), with the
// fake portal on a private session bus and no compositor: the screen is the
// fake's image, and what the portal cannot give is said once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "output/png_writer.h"
#include "tests/output/writer_fixtures.h"
#include "tests/platform/portal/session_bus.h"
#include "tests/support/process.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

class PortalProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SessionBus::Installed()) GLIM_SKIP_MISSING("dbus-daemon is not installed");
    screen_ = DecodePng(ReadAll(image_));
    ASSERT_TRUE(screen_.ok) << screen_.error;
  }

  void StartBus(const std::string& answer, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--answer=" + answer, "--image=" + image_,
                                          "--out=" + (out_.empty() ? Shots() : out_),
                                          "--record=" + File("record")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::string problem;
    ASSERT_TRUE(bus_.Start(arguments, &problem)) << problem;
  }
  std::string Shots() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  CommandResult Glim(std::vector<std::string> args, const std::string& desktop = "portal") {
    RunOptions options;
    options.Timeout = std::chrono::seconds(60);
    return Glim(std::move(args), options, desktop);
  }
  CommandResult Glim(std::vector<std::string> args, RunOptions options,
                     const std::string& desktop = "portal") {
    args.insert(args.begin(), GLIM_PROGRAM);
    options.ExtraEnv = {"GLIM_DESKTOP=" + desktop, "DBUS_SESSION_BUS_ADDRESS=" + bus_.Address(),
                        "WAYLAND_DISPLAY=", "DISPLAY="};
    return RunCommand(args, options);
  }
  std::string Original() const {
    return ReadFileBytes(std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png");
  }
  // How many times `line` stands in `text` as a whole line.
  static size_t LineCount(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(line + "\n", at)) != std::string::npos; ++at) {
      if (at == 0 || text[at - 1] == '\n') ++count;
    }
    return count;
  }
  size_t PortalCalls() const {
    std::ifstream in(File("record"));
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  // The pixels of `d` against the screen's block at (left, top).
  void ExpectScreenBlock(const Decoded& d, int left, int top, int width, int height) {
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    int64_t differ = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        const size_t from = (static_cast<size_t>(top + y) * screen_.width + left + x) * 3;
        for (int c = 0; c < 3; ++c) differ += d.rgb[at + c] != screen_.rgb[from + c];
      }
    }
    EXPECT_EQ(differ, 0);
  }

  TempDir dir_;
  std::string image_ = std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png";
  std::string out_;  // where the portal writes its images; empty: the test's folder
  Decoded screen_;
  SessionBus bus_;
};

TEST_F(PortalProgramTest, TheWholeScreenInEveryLosslessFormat) {
  StartBus("ok");
  struct Case {
    const char* Extension;
    std::vector<std::string> Options;
  };
  const Case cases[] = {{"png", {}}, {"bmp", {"/bpp=24"}}, {"tif", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Extension);
    const std::string path = File(std::string("full.") + c.Extension);
    std::vector<std::string> args = {"/full", "/file=" + path};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const CommandResult r = Glim(args);
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::string extension = c.Extension;
    const Decoded d = extension == "png"   ? DecodePng(ReadAll(path))
                      : extension == "bmp" ? DecodeBmp(ReadAll(path))
                                           : DecodeTiffFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);
  }
  EXPECT_EQ(PortalCalls(), 3u);
  // The portal's own files were read and removed: only glim's are left.
  for (const auto& name : FolderEntries(Shots())) {
    EXPECT_EQ(name.rfind("shot ", 0), std::string::npos) << name;
  }
}

TEST_F(PortalProgramTest, RectanglesAreCutFromTheScreen) {
  StartBus("ok");
  struct Case {
    std::vector<std::string> Options;
    int Left, Top, Width, Height;  // the block expected
  };
  const Case cases[] = {
      {{"/l=300", "/t=200", "/w=640", "/h=480"}, 300, 200, 640, 480},
      // Past the right and bottom edges: cut at the screen's edge.
      {{"/l=1800", "/t=1000", "/w=400", "/h=300"}, 1800, 1000, 120, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options[0]);
    const std::string path = File("part.png");
    std::vector<std::string> args = c.Options;
    args.push_back("/file=" + path);
    const CommandResult r = Glim(args);
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    const Decoded d = DecodePng(ReadAll(path));
    ASSERT_TRUE(d.ok) << d.error;
    ExpectScreenBlock(d, c.Left, c.Top, c.Width, c.Height);
  }
}

TEST_F(PortalProgramTest, ASeriesTakesAScreenshotPerCaptureAndSaysEachLimitOnce) {
  StartBus("ok");
  const CommandResult r = Glim({"/workarea", "/cursor", "/clipboard", "/series=3", "/interval=100",
                                "/file=" + File("s.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  EXPECT_EQ(PortalCalls(), 3u);
  for (const char* name : {"s000.png", "s001.png", "s002.png"}) {
    SCOPED_TRACE(name);
    const Decoded d = DecodePng(ReadAll(File(name)));
    ASSERT_TRUE(d.ok) << d.error;
    ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);  // the work area is the screen
  }
  EXPECT_EQ(r.Err,
            "glim: the desktop portal gives no work area: the whole screen stands for it\n"
            "glim: the desktop portal decides whether the cursor shows\n"
            "glim: this compositor offers no clipboard access for programs without a window "
            "(zwlr_data_control_manager_v1)\n");
}

// A desktop that asks the user before its first screenshot answers late:
// glim says once, soon after asking, what it waits for, and says nothing
// when the answer comes at once.
TEST_F(PortalProgramTest, ALateAnswerIsSaidOnceWhileItIsAwaited) {
  const std::string waiting =
      "glim: waiting for the desktop to answer the screenshot request (it may be asking whether "
      "to allow it)\n";
  struct Case {
    const char* Delay;  // of each answer, in milliseconds
    size_t Said;        // how many times the line stands on standard error
  };
  const Case cases[] = {{"50", 0}, {"1500", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Delay);
    StartBus("ok", {std::string("--delay=") + c.Delay});
    const CommandResult r = Glim({"/full", "/series=2", "/interval=100", "/file=" + File("d.png")});
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    EXPECT_EQ(PortalCalls(), 2u);
    EXPECT_EQ(LineCount(r.Err, waiting.substr(0, waiting.size() - 1)), c.Said) << r.Err;
    EXPECT_EQ(r.Err.size(), c.Said * waiting.size()) << r.Err;
    for (const char* name : {"d000.png", "d001.png"}) {
      SCOPED_TRACE(name);
      const Decoded d = DecodePng(ReadAll(File(name)));
      ASSERT_TRUE(d.ok) << d.error;
      ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);
    }
    bus_.Stop();
    unlink(File("record").c_str());
  }
}

TEST_F(PortalProgramTest, WindowsAreNotFoundAndSaidSo) {
  StartBus("ok");
  const CommandResult r = Glim({"/win=Calculator", "/file=" + File("w.png")});
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Err.find("glim: the desktop portal gives no windows: /active and /win find none\n"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("window \"Calculator\" not found"), std::string::npos) << r.Err;
}

TEST_F(PortalProgramTest, AFailedScreenshotSavesNothingAndKeepsTheFileThere) {
  struct Case {
    const char* Answer;
    const char* Says;
  };
  const Case cases[] = {
      {"cancel", "glim: the desktop portal's screenshot was cancelled\n"},
      {"fail", "glim: the desktop portal could not take a screenshot\n"},
      {"refuse", "glim: the desktop portal refused the screenshot: Screenshots are not allowed\n"},
      {"remote-uri",
       "glim: the desktop portal's image is not a local file: https://example.org/shot.png\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    StartBus(c.Answer);
    const std::string path = File("kept.png");
    WriteFileBytes(path, "the user's earlier file");
    const CommandResult r = Glim({"/full", "/series=2", "/file=" + path});
    ASSERT_TRUE(r.Exited) << r.Problem;
    EXPECT_EQ(r.ExitStatus, 1);
    EXPECT_EQ(r.Err.rfind(c.Says, 0), 0u) << r.Err;
    // The series ends at the first failure, as with a lost display.
    EXPECT_EQ(PortalCalls(), 1u);
    EXPECT_EQ(ReadFileBytes(path), "the user's earlier file");
    for (const char* name : {"kept000.png", "kept001.png"}) EXPECT_FALSE(PathExists(File(name)));
    bus_.Stop();
    unlink(File("record").c_str());
  }
}

// A user who refuses is asked once per capture, whatever the job needs of
// the screen: a rectangle reads the screen's size before the capture starts.
// The next line of a script asks anew.
TEST_F(PortalProgramTest, ARefusedScreenshotIsAskedForOncePerCapture) {
  const std::vector<std::vector<std::string>> jobs = {
      {"/full"},
      {"/l=10", "/t=20", "/w=300", "/h=200"},
      {"/monitor=1"},
      {"/full", "/clipboard"},
      {"/l=10", "/t=20", "/w=300", "/h=200", "/clipboard", "/cursor"},
  };
  for (const char* answer : {"cancel", "refuse"}) {
    StartBus(answer);
    for (const auto& job : jobs) {
      SCOPED_TRACE(std::string(answer) + " " + job[0]);
      std::vector<std::string> args = job;
      args.push_back("/file=" + File("never.png"));
      const CommandResult r = Glim(args);
      ASSERT_TRUE(r.Exited) << r.Problem;
      EXPECT_EQ(r.ExitStatus, 1) << r.Err;
      EXPECT_EQ(PortalCalls(), 1u) << r.Err;
      EXPECT_FALSE(PathExists(File("never.png")));
      unlink(File("record").c_str());
    }
    WriteFileBytes(File("script.txt"), "/l=1 /t=1 /w=9 /h=9 /file=a.png\n/full /file=b.png\n");
    const CommandResult r = Glim({File("script.txt")});
    EXPECT_EQ(r.ExitStatus, 1) << r.Err;
    EXPECT_EQ(PortalCalls(), 2u) << r.Err;
    bus_.Stop();
    unlink(File("record").c_str());
  }
}

// A portal that ends with the request open will never answer: the capture
// fails as soon as the bus says so, not when the answer's 30 s are over.
TEST_F(PortalProgramTest, APortalThatEndsDuringTheRequestFailsItAtOnce) {
  const std::string waiting =
      "glim: waiting for the desktop to answer the screenshot request (it may be asking whether "
      "to allow it)\n";
  struct Case {
    const char* Name;
    std::vector<std::string> Portal;  // how the fake portal ends
    std::string Says;
  };
  const Case cases[] = {
      {"ends right after replying", {"exit"}, ""},
      // Seen by watching the name's owner while the answer is awaited.
      {"ends a second after replying", {"exit", "--delay=1000"}, waiting},
      {"ends without replying", {"exit-unreplied"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartBus(c.Portal[0], {c.Portal.begin() + 1, c.Portal.end()});
    const std::string target = File("gone.png");
    WriteFileBytes(target, "the user's earlier file");
    const auto started = std::chrono::steady_clock::now();
    const CommandResult r = Glim({"/full", "/file=" + target});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(r.Exited) << r.Problem;
    EXPECT_EQ(r.ExitStatus, 1);
    EXPECT_EQ(r.Err, c.Says + "glim: the desktop portal went away\n");
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(PortalCalls(), 1u);
    EXPECT_EQ(ReadFileBytes(target), "the user's earlier file");
    bus_.Stop();
    unlink(File("record").c_str());
  }
}

// A hung session bus (its daemon stopped) still takes connections and
// answers nothing: glim gives up within the 30 s it promises and names the bus.
TEST_F(PortalProgramTest, AHungSessionBusIsNamedWithinTheDeadline) {
  StartBus("ok");
  bus_.Freeze();
  const std::string target = File("hung.png");
  WriteFileBytes(target, "the user's earlier file");
  RunOptions options;
  options.Timeout = std::chrono::seconds(100);
  const auto started = std::chrono::steady_clock::now();
  const CommandResult r = Glim({"/full", "/file=" + target}, options);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r.Exited) << r.Problem;
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Err, "glim: the session bus did not answer within 30 s\n");
  EXPECT_LT(took, std::chrono::seconds(45));
  EXPECT_EQ(PortalCalls(), 0u);
  EXPECT_EQ(ReadFileBytes(target), "the user's earlier file");
}

TEST_F(PortalProgramTest, AnOlderFileTheURINamesIsReadButKept) {
  // A portal that names a file it did not write for this request (here the
  // user's own, an hour old) must never cost the user that file.
  image_ = File("users-own.png");
  WriteFileBytes(image_,
                 ReadFileBytes(std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png"));
  const time_t hour_ago = time(nullptr) - 3600;
  const struct utimbuf times{hour_ago, hour_ago};
  ASSERT_EQ(utime(image_.c_str(), &times), 0);
  StartBus("given");
  const CommandResult r = Glim({"/full", "/file=" + File("g.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  const Decoded d = DecodePng(ReadAll(File("g.png")));
  ASSERT_TRUE(d.ok) << d.error;
  ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);
  ASSERT_TRUE(PathExists(image_));
  EXPECT_TRUE(ReadFileBytes(image_) ==
              ReadFileBytes(std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png"));
}

// Files a portal names that glim cannot tell for the portal's own for that
// request: each is read, kept, and its path said once.
TEST_F(PortalProgramTest, FilesNotWrittenForTheRequestAreReadAndKept) {
  struct Case {
    const char* Name;
    std::function<void()> Prepare;  // sets image_ and out_, starts the bus
    std::vector<std::string> Options;
    std::string Kept;     // the file that must stay
    std::string Because;  // what the stderr line says after the path
  };
  const std::string copy = File("copy.png");
  const std::string link = File("link");
  const std::string own = File("s000.png");
  const Case cases[] = {
      {"a copy made a second before the request",
       [&] {
         WriteFileBytes(copy, Original());
         std::this_thread::sleep_for(std::chrono::milliseconds(1100));
         image_ = copy;
         StartBus("given");
       },
       {"/full", "/file=" + File("g.png")},
       copy,
       "it is older than the screenshot request"},
      {"glim's own image of an earlier capture of the series",
       [&] { StartBus("ok", {"--later=" + own}); },
       {"/full", "/series=3", "/interval=100", "/file=" + File("s.png")},
       own,
       "glim saved it in this run"},
      {"a new file in a folder reached through a symbolic link",
       [&] {
         ASSERT_EQ(mkdir(File("real").c_str(), 0700), 0);
         ASSERT_EQ(symlink(File("real").c_str(), link.c_str()), 0);
         out_ = link;
         StartBus("ok");
       },
       {"/full", "/file=" + File("g.png")},
       link + "/shot 1.png",
       "its folder is reached through a symbolic link, \".\" or \"..\""},
      {"a symbolic link to a new file",
       [&] {
         WriteFileBytes(copy, Original());
         ASSERT_EQ(symlink(copy.c_str(), link.c_str()), 0);
         image_ = link;
         StartBus("given");
       },
       {"/full", "/file=" + File("g.png")},
       link,
       "it is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Prepare();
    const CommandResult r = Glim(c.Options);
    EXPECT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    for (const auto& name : {"g.png", "s000.png", "s001.png", "s002.png"}) {
      if (!PathExists(File(name))) continue;
      SCOPED_TRACE(name);
      const Decoded d = DecodePng(ReadAll(File(name)));
      EXPECT_TRUE(d.ok) << d.error;
      if (d.ok) ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);
    }
    EXPECT_TRUE(PathExists(c.Kept)) << r.Err;
    if (PathExists(c.Kept)) {
      const Decoded kept = DecodePng(ReadAll(c.Kept));
      EXPECT_TRUE(kept.ok) << kept.error;
      if (kept.ok) ExpectScreenBlock(kept, 0, 0, screen_.width, screen_.height);
    }
    EXPECT_EQ(
        LineCount(r.Err, "glim: kept the desktop portal's image " + c.Kept + ": " + c.Because), 1u)
        << r.Err;
    bus_.Stop();
    for (const auto& name : FolderEntries(Shots())) std::filesystem::remove_all(File(name));
    image_ = std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png";
    out_.clear();
  }
}

// With the portal's answer still to come, another connection that owns no
// name answers glim's request naming a new file: glim takes the portal's
// answer only, and the other file stays.
TEST_F(PortalProgramTest, AnAnswerFromAnotherConnectionIsIgnored) {
  StartBus("impostor");
  const CommandResult r = Glim({"/full", "/file=" + File("i.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const Decoded d = DecodePng(ReadAll(File("i.png")));
  ASSERT_TRUE(d.ok) << d.error;
  ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);
  EXPECT_TRUE(PathExists(File("impostor.png")));
  EXPECT_TRUE(ReadFileBytes(File("impostor.png")) == Original());
  EXPECT_FALSE(PathExists(File("shot 1.png")));  // the portal's own, read and removed
}

// A FIFO is never opened in a way that waits for a writer.
TEST_F(PortalProgramTest, AURINamingAFifoFailsTheCaptureAtOnce) {
  image_ = File("fifo.png");
  ASSERT_EQ(mkfifo(image_.c_str(), 0600), 0);
  StartBus("given");
  const std::string target = File("f.png");
  WriteFileBytes(target, "the user's earlier file");
  RunOptions options;
  options.Timeout = std::chrono::seconds(20);
  const CommandResult r = Glim({"/full", "/file=" + target}, options);
  ASSERT_FALSE(r.TimedOut) << "glim waited on the FIFO";
  ASSERT_TRUE(r.Exited) << r.Problem;
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Err, "glim: the desktop portal's image " + image_ + " is not a regular file\n");
  EXPECT_EQ(ReadFileBytes(target), "the user's earlier file");
  struct stat st{};
  ASSERT_EQ(lstat(image_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A PNG of `side` x `side` grey pixels, small on disk.
void WriteHugePng(const std::string& path, uint32_t side) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  auto chunk = [&](const char* type, const std::string& data) {
    const uint32_t length = static_cast<uint32_t>(data.size());
    const unsigned char size[4] = {
        static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
        static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    std::fwrite(size, 1, 4, file);
    std::fwrite(type, 1, 4, file);
    std::fwrite(data.data(), 1, data.size(), file);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    const unsigned char sum[4] = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    std::fwrite(sum, 1, 4, file);
  };
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
  std::string header = {static_cast<char>(side >> 24),
                        static_cast<char>(side >> 16),
                        static_cast<char>(side >> 8),
                        static_cast<char>(side),
                        static_cast<char>(side >> 24),
                        static_cast<char>(side >> 16),
                        static_cast<char>(side >> 8),
                        static_cast<char>(side),
                        8,
                        2,
                        0,
                        0,
                        0};
  chunk("IHDR", header);
  std::string row(1 + size_t{side} * 3, '\x60');
  row[0] = 0;  // no filter
  std::string data;
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
  std::string out(1 << 16, '\0');
  for (uint32_t y = 0; y <= side; ++y) {
    const bool last = y == side;
    z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      data.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", data);
  chunk("IEND", "");
  std::fclose(file);
}

// The portal's picture decodes, but there is no memory left for the capture:
// nothing is saved, and the user's file keeps what it held.
TEST_F(PortalProgramTest, OutOfMemoryForTheCaptureKeepsTheTargetFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#endif
#endif
  // 16384 x 16384 pixels are 768 MiB at 24 bits: the picture fits in the
  // limit, a second copy of it does not.
  image_ = File("huge.png");
  WriteHugePng(image_, 16384);
  StartBus("ok");
  const std::string target = File("t.png");
  WriteFileBytes(target, "the user's earlier file");
  RunOptions options;
  options.Timeout = std::chrono::seconds(120);
  options.Limits.push_back({RLIMIT_AS, rlim_t{1280} << 20});
  const CommandResult r = Glim({"/full", "/file=" + target}, options);
  ASSERT_TRUE(r.Exited) << r.Problem << r.Err;
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(LineCount(r.Err, "glim: nothing captured for " + target +
                                 ": out of memory for a capture of 16384x16384 pixels"),
            1u)
      << r.Err;
  EXPECT_EQ(ReadFileBytes(target), "the user's earlier file");
}

TEST_F(PortalProgramTest, ADamagedImageIsReportedNotSaved) {
  image_ = File("damaged.png");
  WriteFileBytes(image_,
                 ReadFileBytes(std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png")
                     .substr(0, 5000));
  StartBus("ok");
  const CommandResult r = Glim({"/full", "/file=" + File("d.png")});
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Err.rfind("glim: cannot read the image " + Shots() + "/shot 1.png: ", 0), 0u)
      << r.Err;
  EXPECT_FALSE(PathExists(File("d.png")));
}

TEST_F(PortalProgramTest, AnUnknownDesktopNameIsSaidAndTheUsualChoiceMade) {
  StartBus("ok");
  const CommandResult r = Glim({"/full", "/file=" + File("u.png")}, "gnome");
  EXPECT_EQ(r.Err.rfind("glim: GLIM_DESKTOP=gnome is none of x11, wayland and portal; the "
                        "desktop is chosen as without it\n",
                        0),
            0u)
      << r.Err;
  // No compositor and no X display here: nothing to capture, and no portal call.
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(PortalCalls(), 0u);
}

// /select: the desktop's own chooser (interactive) answers with the picture
// the user chose, which glim saves as it is; it knows no place on the screen
// to capture again, so each capture of a series asks anew.
TEST_F(PortalProgramTest, SelectAsksTheDesktopsChooserAndSavesItsPicture) {
  // The chooser's answer has a size of its own, not the screen's.
  const ByteBuffer picture = EncodePng(MakeGradient(317, 203));
  image_ = File("chosen.png");
  WriteFileBytes(image_, std::string(picture.begin(), picture.end()));
  const Decoded want = DecodePng(picture);
  ASSERT_TRUE(want.ok) << want.error;
  StartBus("ok");
  const auto record = [&] {
    std::vector<std::string> lines;
    std::ifstream in(File("record"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };

  CommandResult r = Glim({"/select", "/client", "/file=" + File("sel.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const Decoded saved = DecodePng(ReadAll(File("sel.png")));
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.width, want.width);
  EXPECT_EQ(saved.height, want.height);
  EXPECT_TRUE(saved.rgb == want.rgb);
  ASSERT_EQ(record().size(), 1u);
  EXPECT_NE(record()[0].find(" interactive=true "), std::string::npos) << record()[0];

  r = Glim({"/sel", "/series=2", "/interval=100", "/file=" + File("ser.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  for (const char* name : {"ser000.png", "ser001.png"}) {
    const Decoded d = DecodePng(ReadAll(File(name)));
    ASSERT_TRUE(d.ok) << name << ": " << d.error;
    EXPECT_TRUE(d.rgb == want.rgb) << name;
  }
  // Without /select the screen is taken without asking the user.
  r = Glim({"/full", "/file=" + File("full.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  const std::vector<std::string> lines = record();
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(lines[i].find(" interactive=true "), std::string::npos) << lines[i];
  }
  EXPECT_NE(lines[3].find(" interactive=false "), std::string::npos) << lines[3];
}

TEST_F(PortalProgramTest, SelectCancelledOrFailedInTheDesktopsChooserSavesNothing) {
  struct Case {
    const char* Answer;
    const char* Says;
    const char* Logs;
  };
  const Case cases[] = {
      {"cancel", "glim: selection cancelled\n", "  Selection cancelled.\r\n"},
      {"fail", "glim: the desktop portal could not take a screenshot\n",
       "  Selection failed: the desktop portal could not take a screenshot\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    StartBus(c.Answer);
    const std::string path = File("kept.png");
    WriteFileBytes(path, "the user's earlier file");
    const CommandResult r =
        Glim({"/select", "/series=2", "/file=" + path, "/log=" + File("log.txt")});
    ASSERT_TRUE(r.Exited) << r.Problem;
    EXPECT_EQ(r.ExitStatus, 1);
    EXPECT_EQ(r.Err, c.Says);
    EXPECT_EQ(PortalCalls(), 1u);
    EXPECT_EQ(ReadFileBytes(path), "the user's earlier file");
    for (const char* name : {"kept000.png", "kept001.png"}) EXPECT_FALSE(PathExists(File(name)));
    EXPECT_NE(ReadFileBytes(File("log.txt")).find(c.Logs), std::string::npos);
    bus_.Stop();
    unlink(File("record").c_str());
  }
}

}  // namespace
}  // namespace glim::test
