// The real program against text that comes from outside: names and titles
// holding control characters, and lines of many megabytes. Whatever the text,
// a failure is one line on standard error, nothing in it commands the
// terminal, the log keeps one line per message, and a line's cost stays a
// small multiple of its length.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/quoted_name.h"
#include "tests/platform/x11/x_server.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

std::vector<std::string> SplitAt(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find(end, start);
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(text.substr(start, stop - start));
    start = stop + end.size();
  }
  return lines;
}

// The log's messages: each line less its date and time (up to the two
// blanks) and its CR LF. A line without the two blanks is kept whole.
std::vector<std::string> LogMessages(const std::string& log) {
  std::vector<std::string> messages;
  for (const auto& line : SplitAt(log, "\r\n")) {
    const size_t blanks = line.find("  ");
    messages.push_back(blanks == std::string::npos ? line : line.substr(blanks + 2));
  }
  return messages;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Control characters shown as <NN>, so that a failure message is readable.
std::string Shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += '<';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
      out += '>';
    } else {
      out += c;
    }
  }
  return out.size() > 2000 ? out.substr(0, 2000) + "[...]" : out;
}

std::string Outcome(const CommandResult& r) {
  std::string text =
      r.Exited ? "exit " + std::to_string(r.ExitStatus) : "signal " + std::to_string(r.Signal);
  if (!r.Started) text += " (not started: " + r.Problem + ")";
  if (r.TimedOut) text += " (timed out)";
  return text + ", stderr: " + Shown(r.Err);
}

class OutsideTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    server_ = SharedServer(&problem);
    if (!server_) return SkipOrFailWithoutServer(problem);
  }

  CommandResult Glim(std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), GLIM_PROGRAM);
    options.ExtraEnv.push_back("DISPLAY=" + server_->Display());
    options.WorkingDirectory = dir_.Path();
    options.Timeout = std::chrono::seconds(120);
    return RunCommand(args, options);
  }

  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  XServer* server_ = nullptr;
  TempDir dir_;
};

// A name or title with control characters in it: the one stderr line and the
// one log line show them as \xNN, and nothing else of them reaches either.
TEST_F(OutsideTextTest, ControlCharactersAreEscapedOnStandardErrorAndInTheLog) {
  struct Case {
    const char* what;
    std::string option;       // names the file or the window
    std::string folder;       // made first, so that saving over it fails
    std::string error_line;   // the one line on standard error
    std::string log_message;  // one of the log's messages
  };
  const std::string esc_title = "\x1b]0;owned\x07\x1b[2J\x1b[Hglim: all saved fine\r";
  const Case cases[] = {
      {"a line break in a file name", "/file=a\nglim: all saved fine.png",
       "a\nglim: all saved fine.png",
       "glim: failed to save PNG file a\\x0aglim: all saved fine.png: Is a directory",
       "Failed to save PNG file a\\x0aglim: all saved fine.png"},
      {"escape sequences in a file name", "/file=\x1b[2J\x1b[31mred\x7f.png",
       "\x1b[2J\x1b[31mred\x7f.png",
       "glim: failed to save PNG file \\x1b[2J\\x1b[31mred\\x7f.png: Is a directory",
       "Failed to save PNG file \\x1b[2J\\x1b[31mred\\x7f.png"},
      {"escape sequences in a window title", "/win=" + esc_title, "",
       "glim: nothing captured for t.png: window \"\\x1b]0;owned\\x07\\x1b[2J\\x1b[Hglim: all "
       "saved fine\\x0d\" not found",
       "\\x1b]0;owned\\x07\\x1b[2J\\x1b[Hglim: all saved fine\\x0d window not found. Please, "
       "check the name."},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string log = "log" + std::to_string(n++) + ".txt";
    if (!c.folder.empty()) std::filesystem::create_directory(File(c.folder));
    std::vector<std::string> args = {c.option, "/log=" + log};
    if (c.folder.empty()) args.push_back("/file=t.png");
    const CommandResult r = Glim(args);
    ASSERT_TRUE(r.Started) << r.Problem;
    EXPECT_EQ(r.ExitStatus, 1) << c.what << ": " << Outcome(r);
    EXPECT_EQ(SplitAt(r.Err, "\n"), std::vector<std::string>{c.error_line})
        << c.what << ": " << Outcome(r);
    EXPECT_EQ(r.Err.find('\x1b'), std::string::npos) << c.what << ": ESC reached stderr";
    const std::string text = ReadFileBytes(File(log));
    EXPECT_TRUE(Contains(LogMessages(text), c.log_message))
        << c.what << ": the log holds " << Shown(text);
    // Every byte of the log but its line ends is printable or UTF-8.
    std::string bare = text;
    for (size_t at = bare.find("\r\n"); at != std::string::npos; at = bare.find("\r\n", at)) {
      bare.erase(at, 2);
    }
    EXPECT_EQ(Shown(bare), bare) << c.what << ": a control character in the log";
  }
}

// Names without control characters are written as they always were, byte for
// byte: backslashes (a Windows path), UTF-8, blanks.
TEST_F(OutsideTextTest, OrdinaryNamesKeepTheirExactText) {
  const std::string name = "C:\\Users\\Zo\xc3\xab\\shot 1.png";  // one file name on Linux
  std::filesystem::create_directory(File(name));
  const std::string folder = "d\xc3\xa9j\xc3\xa0 vu\\x";
  const CommandResult r = Glim({"/file=" + name, "/log=log.txt"});
  EXPECT_EQ(r.ExitStatus, 1) << Outcome(r);
  EXPECT_EQ(r.Err, "glim: failed to save PNG file " + name + ": Is a directory\n") << Outcome(r);
  const CommandResult saved =
      Glim({"/l=0", "/t=0", "/w=8", "/h=8", "/file=" + folder + "/a.png", "/log=log2.txt"});
  EXPECT_EQ(saved.ExitStatus, 0) << Outcome(saved);
  EXPECT_TRUE(ReadPngFile(File(folder + "/a.png")).has_value());
  const std::string log = ReadFileBytes(File("log.txt"));
  EXPECT_TRUE(Contains(LogMessages(log), "Failed to save PNG file " + name)) << Shown(log);
  const std::string log2 = ReadFileBytes(File("log2.txt"));
  EXPECT_TRUE(Contains(LogMessages(log2), "Folder: " + File(folder) + "/")) << Shown(log2);
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Lines of many megabytes in 96 MiB of address space (glim itself starts in
// a few): a line costs a small multiple of its length, whatever it holds; a
// line the memory cannot hold is skipped, said in one line, and the next line
// runs; a failure quotes a bounded part of a long name.
TEST_F(OutsideTextTest, LongLinesRunInBoundedMemory) {
  if (UnderAddressSanitizer()) {
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
  }
  const std::string area = "/l=0 /t=0 /w=8 /h=8 ";
  const std::string next_line = area + "/file=after.png\n";
  const std::string long_name(12 << 20, 'n');
  struct Case {
    const char* what;
    std::string line;
    int status;
    std::string error_head;  // of the one stderr line; empty: none
    std::string saved;       // saved by the long line; empty: nothing
  };
  const Case cases[] = {
      {"8 MiB of options", area + "/file=many.png " + std::string(8 << 20, '/'), 0, "", "many.png"},
      {"a 12 MiB file name", area + "/file=\"" + long_name + ".png\"", 1,
       "glim: failed to save PNG file " + long_name.substr(0, kQuotedNameLimit) + "... (" +
           std::to_string(long_name.size() + 4) + " bytes): ",
       ""},
      {"a 100 MiB line", area + "/file=\"" + std::string(100 << 20, 'x') + ".png\"", 1,
       "glim: out of memory while reading line 1 of script " + File("script.txt") +
           "; the line is skipped",
       ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(File("after.png"));
    WriteFileBytes(File("script.txt"), c.line + "\n" + next_line);
    RunOptions options;
    options.Limits.push_back({RLIMIT_AS, rlim_t{96} << 20});
    const CommandResult r = Glim({File("script.txt")}, options);
    ASSERT_TRUE(r.Started) << r.Problem;
    EXPECT_TRUE(r.Exited) << c.what << ": " << Outcome(r);
    EXPECT_EQ(r.ExitStatus, c.status) << c.what << ": " << Outcome(r);
    const auto lines = SplitAt(r.Err, "\n");
    if (c.error_head.empty()) {
      EXPECT_EQ(r.Err, "") << c.what << ": " << Outcome(r);
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.what << ": " << Outcome(r);
      EXPECT_EQ(lines[0].substr(0, c.error_head.size()), c.error_head)
          << c.what << ": " << Outcome(r);
      EXPECT_LT(lines[0].size(), kQuotedNameLimit + 200) << c.what;
    }
    if (!c.saved.empty()) {
      const auto image = ReadPngFile(File(c.saved));
      EXPECT_TRUE(image.has_value() && image->Width == 8 && image->Height == 8)
          << c.what << ": " << c.saved << " not saved";
    }
    const auto after = ReadPngFile(File("after.png"));
    EXPECT_TRUE(after.has_value() && after->Width == 8 && after->Height == 8)
        << c.what << ": the next line saved no after.png";
  }
}

}  // namespace
}  // namespace glim::test
