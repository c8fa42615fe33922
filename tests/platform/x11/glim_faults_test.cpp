// The real program against faults of the system it runs on: a file size
// limit, a full disk, planted links, a NUL in a name, a current folder that
// is gone, folders it may not write, too little memory, a kill in the middle
// of a save. Whatever happens, the file at the target is what was there or
// the complete new one, no temporary file stays, the failure is one line on
// standard error, the exit status says so, and the run goes on.
#include <dirent.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/x11/test_client.h"
#include "tests/platform/x11/x_fixture.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = std::chrono::seconds(120);

// Bytes that no image writer produces by chance.
std::string KnownBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  return bytes;
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
  return "{" + text + "}";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool HasLine(const std::string& err, const std::string& line) {
  const auto lines = Lines(err);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A line of `err` that begins with `head` and ends with `tail`.
bool HasLineLike(const std::string& err, const std::string& head, const std::string& tail) {
  for (const auto& line : Lines(err)) {
    if (line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
        EndsWith(line, tail)) {
      return true;
    }
  }
  return false;
}

// NUL bytes written so that a failure message shows them.
std::string Visible(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\0' ? std::string("<NUL>") : std::string(1, c);
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSymlink(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

uint32_t U32Le(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint32_t U32Be(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

// Empty when `bytes` is a whole BMP of width x height pixels at `bpp` bits,
// its header sizes agreeing with its length; otherwise what is wrong.
std::string WholeBmpProblem(const std::string& bytes, int width, int height, int bpp) {
  if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return "no BMP header";
  if (U32Le(bytes, 2) != bytes.size()) return "the size field differs from the file's length";
  const int32_t w = static_cast<int32_t>(U32Le(bytes, 18));
  const int32_t h = static_cast<int32_t>(U32Le(bytes, 22));
  const int bits = static_cast<uint8_t>(bytes[28]) | static_cast<uint8_t>(bytes[29]) << 8;
  if (w != width || (h != height && h != -height) || bits != bpp) {
    return "header says " + std::to_string(w) + "x" + std::to_string(h) + " at " +
           std::to_string(bits) + " bits";
  }
  const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bpp + 31) / 32 * 4;
  if (U32Le(bytes, 10) + stride * height != bytes.size()) return "pixel data cut short";
  return "";
}

// True when `bytes` is a PNG whose header says 0x0 pixels.
bool IsEmptyPng(const std::string& bytes) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  return bytes.size() >= 33 && bytes.compare(0, 8, kSignature, 8) == 0 &&
         bytes.compare(12, 4, "IHDR") == 0 && U32Be(bytes, 16) == 0 && U32Be(bytes, 20) == 0;
}

// A GIF decoded by giflib: the first image's colours, rows from the top.
struct GifPicture {
  int Width = 0, Height = 0;
  std::vector<RgbColor> Pixels;
};

std::optional<GifPicture> ReadGifFile(const std::string& path, std::string* problem) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) {
    *problem = std::string("DGifOpenFileName: ") + GifErrorString(error);
    return std::nullopt;
  }
  std::optional<GifPicture> picture;
  if (DGifSlurp(gif) != GIF_OK) {
    *problem = std::string("DGifSlurp: ") + GifErrorString(gif->Error);
  } else if (gif->ImageCount < 1) {
    *problem = "no image";
  } else {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (map == nullptr) {
      *problem = "no colour map";
    } else {
      picture.emplace();
      picture->Width = image.ImageDesc.Width;
      picture->Height = image.ImageDesc.Height;
      const size_t count = static_cast<size_t>(picture->Width) * picture->Height;
      for (size_t i = 0; i < count; ++i) {
        const int index = image.RasterBits[i];
        if (index >= map->ColorCount) {
          *problem = "index " + std::to_string(index) + " past the colour map";
          picture.reset();
          break;
        }
        const GifColorType c = map->Colors[index];
        picture->Pixels.push_back({c.Red, c.Green, c.Blue});
      }
    }
  }
  DGifCloseFile(gif, &error);
  return picture;
}

std::string ColorText(RgbColor c) {
  return "(" + std::to_string(c.Red) + "," + std::to_string(c.Green) + "," +
         std::to_string(c.Blue) + ")";
}

// Runs glim on `display`, in `folder` unless the options name another, with
// time to spare on a loaded machine.
CommandResult RunGlim(const std::string& display, const std::string& folder,
                      std::vector<std::string> args, RunOptions options = {}) {
  args.insert(args.begin(), GLIM_PROGRAM);
  options.ExtraEnv.push_back("DISPLAY=" + display);
  if (options.WorkingDirectory.empty()) options.WorkingDirectory = folder;
  options.Timeout = kRunTimeout;
  return RunCommand(args, options);
}

std::string Outcome(const CommandResult& r) {
  std::string text =
      r.Exited ? "exit " + std::to_string(r.ExitStatus) : "signal " + std::to_string(r.Signal);
  if (!r.Started) text += " (not started: " + r.Problem + ")";
  if (r.TimedOut) text += " (timed out)";
  return text + ", stderr: " + Visible(r.Err);
}

// Runs glim with the tests' file system shim preloaded (`settings`:
// "GLIM_SHIM_NO_TMPFILE=1", "GLIM_SHIM_RENAME_DELAY_MS=N").
RunOptions WithShim(RunOptions options, const std::vector<std::string>& settings) {
  options.ExtraEnv.push_back(std::string("LD_PRELOAD=") + GLIM_FILE_SYSTEM_SHIM);
  // AddressSanitizer wants its runtime first among the libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.ExtraEnv.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                             "verify_asan_link_order=0");
  for (const auto& setting : settings) options.ExtraEnv.push_back(setting);
  return options;
}

// Tests on the shared 1024x768 screen with openbox, each in a fresh folder.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    server_ = SharedServer(&problem);
    if (!server_) return SkipOrFailWithoutServer(problem);
  }

  CommandResult Glim(std::vector<std::string> args, RunOptions options = {}) {
    return RunGlim(server_->Display(), dir_.Path(), std::move(args), std::move(options));
  }

  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  std::string Folder(const std::string& name) const {
    const std::string path = File(name);
    std::filesystem::create_directories(path);
    return path;
  }

  XServer* server_ = nullptr;
  TempDir dir_;
};

using FaultFileSizeLimit = FaultTest;

// ulimit -f: writing past the limit fails (SIGXFSZ must not end the program)
// and the earlier, larger file at the target stays as it was.
TEST_F(FaultFileSizeLimit, EarlierFileSurvivesAndTheLimitIsReported) {
  struct Case {
    const char* tag;
    const char* name;
  };
  const Case cases[] = {{"BMP", "good.bmp"}, {"TIF", "good.tif"}};
  uint32_t seed = 1;
  for (const auto& c : cases) {
    const std::string folder = Folder(c.tag);
    const std::string target = folder + "/" + c.name;
    const std::string earlier = KnownBytes(4 << 20, seed++);
    WriteFileBytes(target, earlier);
    RunOptions options;
    options.WorkingDirectory = folder;
    options.Limits.push_back({RLIMIT_FSIZE, 100 * 1024});
    const CommandResult r = Glim({"/full", std::string("/file=") + c.name}, options);
    ASSERT_TRUE(r.Started) << r.Problem;
    EXPECT_TRUE(r.Exited) << c.tag << ": " << Outcome(r);
    EXPECT_EQ(r.ExitStatus, 1) << c.tag << ": " << Outcome(r);
    EXPECT_TRUE(HasLine(r.Err, std::string("glim: failed to save ") + c.tag + " file " + c.name +
                                   ": File too large"))
        << c.tag << ": " << Outcome(r);
    EXPECT_TRUE(ReadFileBytes(target) == earlier)
        << c.tag << ": the earlier file changed; now " << ReadFileBytes(target).size() << " bytes";
    EXPECT_EQ(Entries(folder), std::vector<std::string>{c.name}) << c.tag;
  }
}

using FaultSymlink = FaultTest;

// Links planted at the names of a series are replaced, never written through.
TEST_F(FaultSymlink, SeriesReplacesLinksAndNeverWritesThrough) {
  const std::string victim = KnownBytes(5000, 7);
  WriteFileBytes(File("victim.txt"), victim);
  ASSERT_EQ(symlink("victim.txt", File("shot001.png").c_str()), 0);
  ASSERT_EQ(symlink("missing.txt", File("shot002.png").c_str()), 0);
  const CommandResult r =
      Glim({"/full", "/file=shot.png", "/series=2", "/index=1", "/interval=100"});
  EXPECT_EQ(r.ExitStatus, 0) << Outcome(r);
  EXPECT_TRUE(ReadFileBytes(File("victim.txt")) == victim) << "written through the link";
  EXPECT_FALSE(PathExists(File("missing.txt"))) << "created through the dangling link";
  for (const char* name : {"shot001.png", "shot002.png"}) {
    EXPECT_TRUE(IsRegularFile(File(name)))
        << name << (IsSymlink(File(name)) ? " is still a link" : " is missing");
    const auto image = ReadPngFile(File(name));
    ASSERT_TRUE(image.has_value()) << name << " is no PNG";
    EXPECT_EQ(image->Width, 1024) << name;
    EXPECT_EQ(image->Height, 768) << name;
  }
  EXPECT_EQ(Entries(dir_.Path()),
            (std::vector<std::string>{"shot001.png", "shot002.png", "victim.txt"}));
}

// The name itself decides, never what a link there leads to: a link to a
// folder, a device, a pipe or nothing is replaced like a file, and what it
// leads to is left as it was.
TEST_F(FaultSymlink, LinkAtTheTargetIsReplacedWhateverItLeadsTo) {
  Folder("folder");
  ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string leads_to;
  };
  const Case cases[] = {{"to-folder.png", File("folder")},
                        {"to-null.png", "/dev/null"},
                        {"to-fifo.png", File("fifo")},
                        {"dangling.png", File("nowhere/gone.png")}};
  for (const auto& c : cases) {
    ASSERT_EQ(symlink(c.leads_to.c_str(), File(c.name).c_str()), 0) << c.name;
    const CommandResult r = Glim({"/full", std::string("/file=") + c.name});
    EXPECT_EQ(r.ExitStatus, 0) << c.name << ": " << Outcome(r);
    EXPECT_TRUE(IsRegularFile(File(c.name)))
        << c.name << (IsSymlink(File(c.name)) ? " is still a link" : " is missing");
    const auto image = ReadPngFile(File(c.name));
    ASSERT_TRUE(image.has_value()) << c.name << " is no PNG";
    EXPECT_EQ(image->Width, 1024) << c.name;
  }
  EXPECT_EQ(Entries(File("folder")), std::vector<std::string>{});
  struct stat st{};
  ASSERT_EQ(lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(lstat(File("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(PathExists(File("nowhere")));
}

using FaultScript = FaultTest;

// A script is a file, or a pipe something writes to; anything else is
// refused at once rather than read for ever or waited on.
TEST_F(FaultScript, OnlyFilesAndPipesAreRead) {
  ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = File("sock");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string script;
    std::string reason;
  };
  const Case cases[] = {
      {"/dev/zero", "it is a device, not a file"},
      {File("fifo"), "it is a named pipe that no program writes to"},
      {socket_path, "it is a socket, not a file"},
  };
  for (const auto& c : cases) {
    const CommandResult r = Glim({c.script, "/full", "/file=never.png"});
    EXPECT_FALSE(r.TimedOut) << c.script << ": " << Outcome(r);
    EXPECT_EQ(r.ExitStatus, 1) << c.script << ": " << Outcome(r);
    EXPECT_TRUE(HasLine(r.Err, "glim: cannot read script " + c.script + ": " + c.reason))
        << Outcome(r);
  }
  close(listener);
  // A shell's pipe is read to its end.
  RunOptions options;
  options.Input = "/full /file=piped.png\n/full /file=\"sub/second.png\"\n";
  const CommandResult r = Glim({"/dev/stdin"}, options);
  EXPECT_EQ(r.ExitStatus, 0) << Outcome(r);
  EXPECT_TRUE(ReadPngFile(File("piped.png")).has_value());
  EXPECT_TRUE(ReadPngFile(File("sub/second.png")).has_value());
  EXPECT_FALSE(PathExists(File("never.png")));
}

using FaultClipboard = FaultTest;

// Without a process to serve it, the clipboard is said to be lost, once, and
// the file is saved all the same.
TEST_F(FaultClipboard, NoServingProcessIsSaidOnce) {
  // A user of its own, whose one process is glim: a limit of one process
  // lets it run and makes no other.
  constexpr int kLoneUser = 60123;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run glim as another user";
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(Folder("out").c_str(), 0777), 0);
  const ProgramCopy glim(GLIM_PROGRAM);
  ASSERT_FALSE(glim.Path().empty()) << glim.Problem();
  RunOptions options;
  options.UserId = kLoneUser;
  options.GroupId = kLoneUser;
  options.WorkingDirectory = dir_.Path();
  options.ExtraEnv.push_back("DISPLAY=" + server_->Display());
  options.Timeout = kRunTimeout;
  // No new process (nor thread) for this user.
  options.Limits.push_back({RLIMIT_NPROC, 1});
  // LeakSanitizer's check at the end needs a thread of its own, which the
  // limit forbids too.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.ExtraEnv.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                             "detect_leaks=0");
  const CommandResult r = RunCommand({glim.Path(), "/full", "/clipboard", "/series=2",
                                      "/interval=100", "/index=1", "/file=out/x.png"},
                                     options);
  ASSERT_TRUE(r.Started) << r.Problem;
  EXPECT_TRUE(r.Exited) << Outcome(r);
  EXPECT_EQ(r.ExitStatus, 0) << Outcome(r);
  const std::string said =
      "glim: the image cannot be put on the clipboard: the process that serves it could not be "
      "started: Resource temporarily unavailable";
  EXPECT_EQ(r.Err, said + "\n") << Outcome(r);
  EXPECT_TRUE(ReadPngFile(File("out/x001.png")).has_value()) << Outcome(r);
  EXPECT_TRUE(ReadPngFile(File("out/x002.png")).has_value()) << Outcome(r);
}

using FaultStandardOutput = FaultTest;

// A caller's event loop may hand glim a non-blocking pipe: a full pipe is
// waited on, and the reader gets the whole image.
TEST_F(FaultStandardOutput, NonBlockingPipeGetsTheWholeImage) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const int child_out = fcntl(out[1], F_DUPFD, 3);  // without close-on-exec
  ASSERT_GE(child_out, 0);
  close(out[1]);
  ASSERT_EQ(fcntl(child_out, F_SETFL, fcntl(child_out, F_GETFL) | O_NONBLOCK), 0);
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const int child_err = fcntl(err[1], F_DUPFD, 3);
  close(err[1]);
  // A BMP, several times the pipe's 64 KiB whatever the screen shows.
  pid_t pid = StartChild({GLIM_PROGRAM, "/full", "/fm=bmp", "/bpp=24", "/stdout"},
                         EnvironmentWith("DISPLAY=" + server_->Display()), child_out, child_err);
  close(child_out);
  close(child_err);
  ASSERT_GT(pid, 0);
  // The reader is slow: the pipe fills before it reads a byte.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::string errors;
  for (;;) {
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    errors.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(WholeBmpProblem(bytes, 1024, 768, 24), "") << bytes.size() << " bytes";
}

using FaultNulByte = FaultTest;

// A script is read as bytes: a NUL inside a path must not cut the name short.
TEST_F(FaultNulByte, NoFileUnderTheNameBeforeTheNul) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string line;
    std::string head;  // of the stderr line, empty: none asked for
    std::string tail;
    bool fails;
  };
  const Case cases[] = {
      {"image", "/full /file=\"shot\0evil.png\""s, "glim: failed to save PNG file shot",
       ": the file name holds a NUL byte", true},
      {"keys", "/l=0 /t=0 /w=8 /h=8 /keys=\"k\0x.txt\""s, "glim: failed to write /keys file k", "",
       false},
      {"log", "/l=0 /t=0 /w=8 /h=8 /log=\"l\0x.txt\""s, "", "", false},
  };
  for (const auto& c : cases) {
    const std::string folder = Folder(c.name);
    const std::string script = File(std::string(c.name) + "-script.txt");
    WriteFileBytes(script, c.line + "\n");
    RunOptions options;
    options.WorkingDirectory = folder;
    const CommandResult r = Glim({script}, options);
    EXPECT_TRUE(r.Exited) << c.name << ": " << Outcome(r);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{})
        << c.name << ": a file under the name cut at the NUL";
    if (c.fails) {
      EXPECT_EQ(r.ExitStatus, 1) << c.name << ": " << Outcome(r);
    }
    if (!c.head.empty()) {
      EXPECT_TRUE(HasLineLike(r.Err, c.head, c.tail)) << c.name << ": " << Outcome(r);
    }
  }
}

using FaultDeletedFolder = FaultTest;

// Started in a folder that has been removed: relative paths cannot be
// resolved, and nothing may land at the root instead.
TEST_F(FaultDeletedFolder, RelativePathsFailAndNothingLandsAtTheRoot) {
  const std::string unique = "glimfault" + std::to_string(getpid());
  struct Case {
    std::string file;
    std::string head;  // of the stderr line
    std::string at_root;
  };
  const Case cases[] = {
      {unique + "/a.bmp", "glim: failed to locate or create folder ", "/" + unique},
      {unique + ".bmp",
       "glim: failed to save BMP file " + unique + ".bmp: ", "/" + unique + ".bmp"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ASSERT_FALSE(PathExists(c.at_root)) << c.at_root << " is there before the test";
    RunOptions options;
    options.WorkingDirectory = Folder("gone" + std::to_string(n++));
    options.RemoveWorkingDirectory = true;
    const CommandResult r = Glim({"/full", "/file=" + c.file}, options);
    ASSERT_TRUE(r.Started) << r.Problem;
    const bool at_root = PathExists(c.at_root);
    std::error_code ec;
    std::filesystem::remove_all(c.at_root, ec);
    EXPECT_FALSE(at_root) << c.file << ": created " << c.at_root;
    EXPECT_EQ(r.ExitStatus, 1) << c.file << ": " << Outcome(r);
    EXPECT_TRUE(HasLineLike(r.Err, c.head, "")) << c.file << ": " << Outcome(r);
  }
}

using FaultKeptImage = FaultTest;

// A line whose area is empty keeps the image of the line before, which the
// BMP writer left at 1 bit per pixel; the GIF writer must take it as it is.
TEST_F(FaultKeptImage, OneBitImageFromTheLineBeforeSavesAsGif) {
  TestClient client(server_->Display());
  ASSERT_TRUE(client.Ok());
  TestClient::WindowSpec spec;
  spec.Title = "glim fault checks";
  spec.X = 256;
  spec.Y = 0;
  spec.Width = 16;
  spec.Height = 16;
  spec.Undecorated = true;
  spec.Pattern = [](int x, int y) {
    return (x / 2 + y) % 3 == 0 ? RgbColor{255, 255, 255} : RgbColor{0, 0, 0};
  };
  client.CreateWindow(spec);
  const auto screen = client.ScreenPixels(256, 0, 16, 16);
  ASSERT_TRUE(screen.has_value());
  ASSERT_EQ((*screen)[0], (RgbColor{255, 255, 255})) << "the window is not at 256,0";
  ASSERT_EQ((*screen)[1 * 16 + 0], (RgbColor{0, 0, 0})) << "the window is not at 256,0";

  // Line 2's rectangle starts at the screen's right edge: clipped to no pixels.
  WriteFileBytes(File("script.txt"),
                 "/file=a.bmp /bpp=1 /left=256 /top=0 /width=16 /height=16\n"
                 "/file=g.gif /pt=M /left=1024 /height=100\n");
  const CommandResult r = Glim({File("script.txt")});
  EXPECT_EQ(r.ExitStatus, 0) << Outcome(r);
  EXPECT_EQ(WholeBmpProblem(ReadFileBytes(File("a.bmp")), 16, 16, 1), "");
  std::string problem;
  const auto gif = ReadGifFile(File("g.gif"), &problem);
  ASSERT_TRUE(gif.has_value()) << "g.gif: " << problem;
  ASSERT_EQ(gif->Width, 16);
  ASSERT_EQ(gif->Height, 16);
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const RgbColor have = gif->Pixels[y * 16 + x];
      const RgbColor want = (*screen)[y * 16 + x];
      if (have != want && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " have " << ColorText(have) << " want "
                      << ColorText(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

using FaultReasons = FaultTest;

// Without a log, the reason a save failed is still told, on standard error.
TEST_F(FaultReasons, TargetIsAFolderOrItsFolderIsAFile) {
  const std::string inside = KnownBytes(300, 3);
  Folder("dir.png");
  WriteFileBytes(File("dir.png/inside.txt"), inside);
  CommandResult r = Glim({"/full", "/file=dir.png"});
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_TRUE(HasLine(r.Err, "glim: failed to save PNG file dir.png: Is a directory"))
      << Outcome(r);
  EXPECT_EQ(Entries(File("dir.png")), std::vector<std::string>{"inside.txt"});
  EXPECT_TRUE(ReadFileBytes(File("dir.png/inside.txt")) == inside);

  const std::string plain = KnownBytes(200, 4);
  WriteFileBytes(File("f"), plain);
  r = Glim({"/full", "/file=f/x.png"});
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_TRUE(
      HasLineLike(r.Err, "glim: failed to locate or create folder " + File("f/") + ": ", ""))
      << Outcome(r);
  EXPECT_TRUE(IsRegularFile(File("f")));
  EXPECT_TRUE(ReadFileBytes(File("f")) == plain);
}

// Permissions bind only users other than root: glim runs as nobody here.
TEST_F(FaultReasons, FoldersThatMayNotBeWrittenOrSearched) {
  constexpr int kNobody = 65534;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run glim as user nobody";
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  // The build may lie where nobody cannot search (a home of mode 0700).
  const ProgramCopy glim(GLIM_PROGRAM);
  ASSERT_FALSE(glim.Path().empty()) << glim.Problem();
  struct Case {
    const char* folder;
    mode_t mode;
    int status;
    std::vector<std::string> heads;  // any of these begins the stderr line
  };
  const Case cases[] = {
      {"ok", 0777, 0, {}},
      {"ro", 0555, 1, {"glim: failed to save PNG file ro/x.png: "}},
      {"ns",
       0666,
       1,
       {"glim: failed to save PNG file ns/x.png: ",
        "glim: failed to locate or create folder " + File("ns/") + ": "}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(Folder(c.folder).c_str(), c.mode), 0);
    RunOptions options;
    options.UserId = kNobody;
    options.GroupId = kNobody;
    options.WorkingDirectory = dir_.Path();
    options.ExtraEnv.push_back("DISPLAY=" + server_->Display());
    options.Timeout = kRunTimeout;
    const CommandResult r =
        RunCommand({glim.Path(), "/full", "/file=" + std::string(c.folder) + "/x.png"}, options);
    ASSERT_TRUE(r.Started) << r.Problem;
    EXPECT_EQ(r.ExitStatus, c.status) << c.folder << ": " << Outcome(r);
    if (c.status == 0) {
      EXPECT_TRUE(ReadPngFile(File("ok/x.png")).has_value()) << "nobody saves where it may";
      continue;
    }
    bool told = false;
    for (const auto& head : c.heads) told = told || HasLineLike(r.Err, head, "Permission denied");
    EXPECT_TRUE(told) << c.folder << ": " << Outcome(r);
    EXPECT_EQ(Entries(File(c.folder)), std::vector<std::string>{}) << c.folder;
  }
}

using FaultNothingCaptured = FaultTest;

// A job that finds nothing to capture saves its empty image as before, but
// says why and fails.
TEST_F(FaultNothingCaptured, WindowNotFound) {
  WriteFileBytes(File("script.txt"), "/win=NoSuchWindow /file=x.png\n");
  const CommandResult r = Glim({File("script.txt")});
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_TRUE(HasLine(r.Err, "glim: nothing captured for x.png: window \"NoSuchWindow\" not found"))
      << Outcome(r);
  EXPECT_TRUE(IsEmptyPng(ReadFileBytes(File("x.png")))) << "x.png is not the 0x0 PNG";
}

TEST_F(FaultNothingCaptured, NoActiveWindowWithoutAWindowManager) {
  XServer bare;
  if (!bare.StartForTest(320, 240, 24, false)) return;
  const CommandResult r = RunGlim(bare.Display(), dir_.Path(), {"/active", "/file=y.png"});
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_TRUE(HasLine(r.Err, "glim: nothing captured for y.png: no active window")) << Outcome(r);
  EXPECT_TRUE(IsEmptyPng(ReadFileBytes(File("y.png")))) << "y.png is not the 0x0 PNG";
}

// One screen of 8192x4096 (a 100 MB capture at 24 bits) for the tests that
// need big images, started once for them.
constexpr ScreenSpec kBigScreen{8192, 4096, 24, false};

class FaultBigScreen : public SuiteServerTest<kBigScreen> {
 protected:
  static constexpr int kWidth = kBigScreen.Width;
  static constexpr int kHeight = kBigScreen.Height;

  CommandResult Glim(std::vector<std::string> args, RunOptions options = {}) {
    return RunGlim(server_->Display(), dir_.Path(), std::move(args), std::move(options));
  }
  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  TempDir dir_;
};

// glim starts in a few MB; 64 MiB of address space leaves no room for the
// 100 MB capture, and plenty for a small one.
TEST_F(FaultBigScreen, OutOfMemoryEndsTheJobNotTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#endif
#endif
  WriteFileBytes(File("script.txt"),
                 "/full /file=big.png\n/left=0 /top=0 /width=16 /height=16 /file=small.png\n");
  RunOptions options;
  options.Limits.push_back({RLIMIT_AS, rlim_t{64} << 20});
  const CommandResult r = Glim({File("script.txt")}, options);
  ASSERT_TRUE(r.Started) << r.Problem;
  EXPECT_TRUE(r.Exited) << Outcome(r);
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_TRUE(HasLine(r.Err, "glim: nothing captured for big.png: out of memory for a capture of " +
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                 " pixels"))
      << Outcome(r);
  const auto small = ReadPngFile(File("small.png"));
  ASSERT_TRUE(small.has_value()) << "the second line saved no PNG";
  EXPECT_EQ(small->Width, 16);
  EXPECT_EQ(small->Height, 16);
}

// True while `pid` holds open a file in `folder` with bytes in it: a kill
// now lands in the middle of a save.
bool WritingInto(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& fd : Entries(fds)) {
    char link[4096];
    const ssize_t n = readlink((fds + "/" + fd).c_str(), link, sizeof link);
    if (n <= 0 || std::string(link, n).compare(0, folder.size() + 1, folder + "/") != 0) continue;
    struct stat st{};
    if (stat((fds + "/" + fd).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      return true;
    }
  }
  return false;
}

// Killed at any moment, a save leaves the earlier file or the whole new one,
// and nothing else.
TEST_F(FaultBigScreen, KilledSaveLeavesTheEarlierOrTheWholeFile) {
  const std::string target = File("big.bmp");
  const std::string earlier = KnownBytes(1 << 20, 11);
  struct stat before{};
  // Anything in the folder changed: the target or a new name.
  auto folder_changed = [&](pid_t) {
    struct stat now{};
    if (stat(target.c_str(), &now) != 0) return true;
    if (now.st_ino != before.st_ino || now.st_size != before.st_size ||
        now.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
        now.st_mtim.tv_sec != before.st_mtim.tv_sec) {
      return true;
    }
    return Entries(dir_.Path()).size() != 1;
  };
  auto writing = [&](pid_t pid) { return WritingInto(pid, dir_.Path()); };
  struct Trigger {
    const char* name;
    std::chrono::milliseconds after;  // -1: when `when` says so
    std::function<bool(pid_t)> when;
  };
  const Trigger triggers[] = {{"20 ms", 20ms, {}},
                              {"100 ms", 100ms, {}},
                              {"300 ms", 300ms, {}},
                              {"1 s", 1000ms, {}},
                              {"while writing", -1ms, writing},
                              {"on the first change in the folder", -1ms, folder_changed}};
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (const auto& t : triggers) {
      const std::string what = std::string(signal == SIGTERM ? "SIGTERM " : "SIGKILL ") + t.name;
      WriteFileBytes(target, earlier);
      ASSERT_EQ(stat(target.c_str(), &before), 0);
      RunOptions options;
      options.KillSignal = signal;
      options.KillAfter = t.after;
      options.KillWhen = t.when;
      const CommandResult r = Glim({"/full", "/file=big.bmp", "/bpp=32"}, options);
      ASSERT_TRUE(r.Started) << r.Problem;
      EXPECT_FALSE(r.TimedOut) << what;
      // SIGKILL in the instant between naming the new file and renaming it
      // over the target leaves that file, whole, under its hidden name: the
      // one thing a kill may leave beside the target, and never a part.
      std::vector<std::string> entries = Entries(dir_.Path());
      if (signal == SIGKILL && entries.size() == 2 && entries[0].rfind(".glim", 0) == 0) {
        const std::string hidden = File(entries[0]);
        EXPECT_EQ(WholeBmpProblem(ReadFileBytes(hidden), kWidth, kHeight, 32), "")
            << what << ": a part of a file left under " << entries[0];
        unlink(hidden.c_str());
        entries.erase(entries.begin());
      }
      EXPECT_EQ(entries, std::vector<std::string>{"big.bmp"}) << what;
      const std::string after = ReadFileBytes(target);
      if (after != earlier) {
        EXPECT_EQ(WholeBmpProblem(after, kWidth, kHeight, 32), "")
            << what << ": neither the earlier file nor a whole new one (" << after.size()
            << " bytes); " << Outcome(r);
      }
    }
  }
}

// Where the file system has no unnamed files, the hidden file is removed
// whenever the program itself ends the save: a failed write or SIGTERM.
TEST_F(FaultBigScreen, WithoutUnnamedFilesFailuresLeaveNoHiddenFile) {
  const std::string target = File("big.bmp");
  const std::string earlier = KnownBytes(1 << 20, 13);
  struct Case {
    const char* what;
    RunOptions options;
  };
  Case cases[] = {{"file size limit", {}}, {"SIGTERM while writing", {}}};
  cases[0].options.Limits.push_back({RLIMIT_FSIZE, 1 << 20});
  cases[1].options.KillSignal = SIGTERM;
  cases[1].options.KillWhen = [&](pid_t pid) { return WritingInto(pid, dir_.Path()); };
  for (auto& c : cases) {
    WriteFileBytes(target, earlier);
    const CommandResult r = Glim({"/full", "/file=big.bmp", "/bpp=32"},
                                 WithShim(c.options, {"GLIM_SHIM_NO_TMPFILE=1"}));
    ASSERT_TRUE(r.Started) << r.Problem;
    EXPECT_FALSE(r.TimedOut) << c.what;
    EXPECT_TRUE(r.Signal == SIGTERM || r.ExitStatus == 1) << c.what << ": " << Outcome(r);
    EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"big.bmp"}) << c.what;
    EXPECT_TRUE(ReadFileBytes(target) == earlier) << c.what << ": the earlier file changed";
  }
}

using FaultClosedDescriptors = FaultTest;

// Started with standard output or error closed, the program must not let its
// display connection take the free number: image bytes or a failure line
// would go into the X socket.
TEST_F(FaultClosedDescriptors, StandardOutputClosedIsAFailedSave) {
  RunOptions options;
  options.Closed = {1};
  const CommandResult r = Glim({"/full", "/fm=png", "/stdout"}, options);
  ASSERT_TRUE(r.Started) << r.Problem;
  EXPECT_TRUE(r.Exited) << Outcome(r);
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_TRUE(HasLine(r.Err, "glim: failed to save PNG file standard output: Bad file descriptor"))
      << Outcome(r);
  // The server took no garbage from the run: the next one captures as usual.
  const CommandResult next = Glim({"/full", "/file=after.png"});
  EXPECT_EQ(next.ExitStatus, 0) << Outcome(next);
  EXPECT_TRUE(ReadPngFile(File("after.png")).has_value());
}

TEST_F(FaultClosedDescriptors, StandardErrorClosedFailureEndsPromptly) {
  RunOptions options;
  options.Closed = {2};
  options.WorkingDirectory = dir_.Path();
  options.ExtraEnv.push_back("DISPLAY=" + server_->Display());
  // The run takes well under a second; a failure line written into the X
  // connection left the program waiting for a reply that never comes.
  options.Timeout = std::chrono::seconds(30);
  const CommandResult r = RunCommand({GLIM_PROGRAM, "/full", "/file=/proc/x.png"}, options);
  ASSERT_TRUE(r.Started) << r.Problem;
  EXPECT_FALSE(r.TimedOut) << Outcome(r);
  EXPECT_TRUE(r.Exited) << Outcome(r);
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
}

using FaultDotDot = FaultTest;

// "link/.." is the folder above the link's target, as the system takes it,
// not the folder that holds the link.
TEST_F(FaultDotDot, GoesUpFromWhereALinkLeads) {
  Folder("elsewhere/sub");
  Folder("here");
  ASSERT_EQ(symlink(File("elsewhere/sub").c_str(), File("here/link").c_str()), 0);
  const std::string beside = KnownBytes(3000, 31);
  WriteFileBytes(File("here/x.png"), beside);
  WriteFileBytes(File("here/plain.txt"), "a file, not a folder");
  // The folders as the system names them (the test folder may lie past a link).
  const std::string real = std::filesystem::canonical(dir_.Path()).string();
  struct Case {
    std::string file;    // as given, from here/
    std::string saved;   // where the PNG must be
    std::string folder;  // the log's "Folder: " line
  };
  const Case cases[] = {
      {"link/../x.png", File("elsewhere/x.png"), real + "/elsewhere/"},
      {"link/../new/y.png", File("elsewhere/new/y.png"), real + "/elsewhere/new/"},
      // sub2 does not exist yet: the text leaves it, the link still leads.
      {"link/sub2/../../z.png", File("elsewhere/z.png"), real + "/elsewhere/"},
      {"missing/../w.png", File("here/w.png"), real + "/here/"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.WorkingDirectory = File("here");
    const CommandResult r = Glim({"/full", "/log=" + File("log.txt"), "/file=" + c.file}, options);
    EXPECT_EQ(r.ExitStatus, 0) << c.file << ": " << Outcome(r);
    EXPECT_TRUE(ReadPngFile(c.saved).has_value()) << c.file << ": no PNG at " << c.saved;
    EXPECT_NE(ReadFileBytes(File("log.txt")).find("Folder: " + c.folder + "\r\n"),
              std::string::npos)
        << c.file << ": " << ReadFileBytes(File("log.txt"));
  }
  EXPECT_TRUE(ReadFileBytes(File("here/x.png")) == beside) << "the file beside the link changed";

  // Past something that is not a folder, ".." fails as it does for the system.
  RunOptions options;
  options.WorkingDirectory = File("here");
  const CommandResult r = Glim({"/full", "/file=plain.txt/../v.png"}, options);
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_TRUE(HasLineLike(r.Err, "glim: failed to locate or create folder ", ": Not a directory"))
      << Outcome(r);
  EXPECT_FALSE(PathExists(File("here/v.png")));
}

using FaultLog = FaultTest;

// Lines of `err` that begin with `head`.
int CountLinesLike(const std::string& err, const std::string& head) {
  int count = 0;
  for (const auto& line : Lines(err)) count += line.compare(0, head.size(), head) == 0;
  return count;
}

// A log that cannot be written is said once and costs the saves nothing; it
// never waits on a FIFO and never writes through a link.
TEST_F(FaultLog, UnwritableLogIsSaidOnceAndTheSavesGoOn) {
  ASSERT_EQ(mkfifo(File("fifo").c_str(), 0644), 0);
  Folder("dir");
  struct Case {
    std::string log;
    std::string reason;
  };
  const Case cases[] = {
      {File("fifo"), "not a regular file"},
      {"/dev/full", "not a regular file"},
      {File("dir"), "Is a directory"},
  };
  for (const auto& c : cases) {
    // Two lines naming the same log, each with a message for it.
    WriteFileBytes(File("script.txt"), "/log=\"" + c.log + "\" /full /file=\"shots/a.png\"\n" +
                                           "/log=\"" + c.log + "\" /full /file=\"shots/b.png\"\n");
    RunOptions options;
    options.WorkingDirectory = dir_.Path();
    options.ExtraEnv.push_back("DISPLAY=" + server_->Display());
    options.Timeout = std::chrono::seconds(60);  // the run takes a second or two
    const CommandResult r = RunCommand({GLIM_PROGRAM, File("script.txt")}, options);
    EXPECT_FALSE(r.TimedOut) << c.log << ": " << Outcome(r);
    EXPECT_EQ(r.ExitStatus, 0) << c.log << ": " << Outcome(r);
    EXPECT_TRUE(HasLine(r.Err, "glim: cannot write log " + c.log + ": " + c.reason))
        << c.log << ": " << Outcome(r);
    EXPECT_EQ(CountLinesLike(r.Err, "glim: cannot write log "), 1) << c.log << ": " << Outcome(r);
    for (const char* shot : {"shots/a.png", "shots/b.png"}) {
      EXPECT_TRUE(ReadPngFile(File(shot)).has_value()) << c.log << ": " << shot << " not saved";
      std::filesystem::remove(File(shot));
    }
  }
  struct stat st{};
  EXPECT_TRUE(lstat(File("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(File("dir")), std::vector<std::string>{});

  // The log keeps the exit status of the saves: a failed one stays a failure.
  const CommandResult failed = Glim({"/log=/dev/full", "/full", "/file=/proc/x.png"});
  EXPECT_EQ(failed.ExitStatus, 1) << Outcome(failed);
  EXPECT_TRUE(HasLine(failed.Err, "glim: cannot write log /dev/full: not a regular file"))
      << Outcome(failed);
}

// A link at the log's name is replaced as at an image's: the file it leads to
// keeps its bytes, and the log is a file of its own.
TEST_F(FaultLog, LinkAtTheLogIsReplacedNotWrittenThrough) {
  const std::string victim = KnownBytes(4000, 41);
  WriteFileBytes(File("victim.txt"), victim);
  ASSERT_EQ(symlink("victim.txt", File("log.txt").c_str()), 0);
  const CommandResult r = Glim({"/log=log.txt", "/full", "/file=shots/a.png"});
  EXPECT_EQ(r.ExitStatus, 0) << Outcome(r);
  EXPECT_EQ(r.Err, "") << Outcome(r);
  EXPECT_TRUE(ReadFileBytes(File("victim.txt")) == victim) << "emptied or written through the link";
  EXPECT_TRUE(IsRegularFile(File("log.txt"))) << "the link is still there";
  const std::string real = std::filesystem::canonical(dir_.Path()).string();
  EXPECT_TRUE(EndsWith(ReadFileBytes(File("log.txt")), "  Folder: " + real + "/shots/\r\n"))
      << ReadFileBytes(File("log.txt"));
}

// A log on a read-only file system; mounting needs root.
TEST_F(FaultLog, ReadOnlyFileSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only tmpfs needs root; not root here";
  const std::string ro = Folder("ro");
  if (mount("glim-fault", ro.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_RDONLY, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs at " << ro << ": " << std::strerror(errno);
  }
  const CommandResult r = Glim({"/log=" + ro + "/log.txt", "/full", "/file=shots/a.png"});
  EXPECT_EQ(umount2(ro.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  EXPECT_EQ(r.ExitStatus, 0) << Outcome(r);
  EXPECT_TRUE(HasLine(r.Err, "glim: cannot write log " + ro + "/log.txt: Read-only file system"))
      << Outcome(r);
  EXPECT_TRUE(ReadPngFile(File("shots/a.png")).has_value());
}

using FaultLongName = FaultTest;

// The longest name a file system takes (255 bytes) saves, new or replacing
// a file, with unnamed temporary files and without them.
TEST_F(FaultLongName, LongestNameSaves) {
  const std::string name = std::string(255 - 4, 'n') + ".png";
  for (const bool unnamed : {true, false}) {
    const std::string folder = Folder(unnamed ? "tmpfile" : "hidden");
    RunOptions options;
    if (!unnamed) options = WithShim(options, {"GLIM_SHIM_NO_TMPFILE=1"});
    options.WorkingDirectory = folder;
    for (const char* when : {"new", "replacing"}) {
      const CommandResult r = Glim({"/full", "/file=" + name}, options);
      EXPECT_EQ(r.ExitStatus, 0) << when << (unnamed ? "" : ", no O_TMPFILE: ") << Outcome(r);
      EXPECT_TRUE(ReadPngFile(folder + "/" + name).has_value()) << when;
      EXPECT_EQ(Entries(folder), std::vector<std::string>{name}) << when;
    }
  }
}

using FaultKilledBetweenNames = FaultTest;

// Killed while the new file has a name but is not yet at the target (made
// wide here by a slow rename()): with nothing at the target there is no such
// moment, and nothing but the whole file may stay.
TEST_F(FaultKilledBetweenNames, NewFileLeavesNothingHidden) {
  RunOptions options = WithShim({}, {"GLIM_SHIM_RENAME_DELAY_MS=3000"});
  options.KillSignal = SIGKILL;
  options.KillWhen = [&](pid_t) { return !Entries(dir_.Path()).empty(); };
  const CommandResult r = Glim({"/full", "/file=new.png"}, options);
  ASSERT_TRUE(r.Started) << r.Problem;
  EXPECT_FALSE(r.TimedOut) << Outcome(r);
  const auto entries = Entries(dir_.Path());
  EXPECT_TRUE(entries.empty() || entries == std::vector<std::string>{"new.png"}) << Joined(entries);
  if (!entries.empty()) {
    EXPECT_TRUE(ReadPngFile(File("new.png")).has_value()) << "a partial file";
  }
}

// A small tmpfs of its own, filled to the last byte; needs root to mount.
class FaultFullDisk : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; not root here";
    std::string problem;
    server_ = SharedServer(&problem);
    if (!server_) return SkipOrFailWithoutServer(problem);
    mount_point_ = dir_.Path() + "/mnt";
    ASSERT_EQ(mkdir(mount_point_.c_str(), 0755), 0);
    if (mount("glim-fault", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=256k,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs at " << mount_point_ << ": " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_ && umount2(mount_point_.c_str(), MNT_DETACH) != 0) {
      ADD_FAILURE() << "cannot unmount " << mount_point_ << ": " << std::strerror(errno);
    }
  }

  // Writes until the file system has no byte left.
  void Fill(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'z');
    size_t piece = block.size();
    while (piece > 0) {
      if (write(fd, block.data(), piece) < 0) {
        ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
        piece /= 2;
      }
    }
    close(fd);
  }

  XServer* server_ = nullptr;
  TempDir dir_;
  std::string mount_point_;
  bool mounted_ = false;
};

TEST_P(FaultFullDisk, EarlierFileSurvivesAndNoSpaceIsReported) {
  const std::string ext = GetParam();
  const char* const kTags[] = {"BMP", "JPG", "GIF", "PNG", "TIF"};
  const char* const kExts[] = {"bmp", "jpg", "gif", "png", "tif"};
  const int format = static_cast<int>(std::find(kExts, kExts + 5, ext) - kExts);
  ASSERT_LT(format, 5);
  const std::string target = mount_point_ + "/shot." + ext;
  const std::string earlier = KnownBytes(20000, 20 + format);
  WriteFileBytes(target, earlier);
  ASSERT_TRUE(ReadFileBytes(target) == earlier);
  Fill(mount_point_ + "/filler");
  const auto entries = Entries(mount_point_);
  const CommandResult r =
      RunGlim(server_->Display(), dir_.Path(),
              {"/full", "/file=" + target, "/format=" + std::to_string(format)});
  EXPECT_TRUE(r.Exited) << Outcome(r);
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_TRUE(HasLine(r.Err, std::string("glim: failed to save ") + kTags[format] + " file " +
                                 target + ": No space left on device"))
      << Outcome(r);
  EXPECT_TRUE(ReadFileBytes(target) == earlier)
      << "the earlier file changed; now " << ReadFileBytes(target).size() << " bytes";
  EXPECT_EQ(Entries(mount_point_), entries) << "now " << Joined(Entries(mount_point_));
}

INSTANTIATE_TEST_SUITE_P(FaultEachFormat, FaultFullDisk,
                         ::testing::Values("bmp", "jpg", "gif", "png", "tif"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace glim::test
