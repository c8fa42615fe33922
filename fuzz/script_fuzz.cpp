// The whole program on a script from the fuzzer: RunProgram on a 32x24
// scripted desktop that loses its display after 8 screen copies or 16
// pauses, so any series ends; pauses are recorded, not slept. Every copy must lie on the
// screen and every pause be a valid interval, or a self-timer (/delay) of any positive length.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/option_list.h"
#include "app/program.h"
#include "fuzz/deflate_memory.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/path_guard.h"
#include "fuzz/scratch_folder.h"
#include "tests/support/test_desktop.h"

namespace glim::fuzz {
namespace {

constexpr size_t kCopies = 8;
// Small: this target follows the program's paths (options, names, series,
// scripts); the writers' pixel paths have targets of their own.
constexpr int kScreenWidth = 32;
constexpr int kScreenHeight = 24;
constexpr size_t kPauses = 16;

// A series that copies nothing (a window that is not there) never loses the
// display through copies: this desktop also goes away after 16 pauses.
class FuzzDesktop : public TestDesktop {
 public:
  void Pause(int32_t milliseconds) override {
    TestDesktop::Pause(milliseconds);
    if (Pauses.size() >= kPauses) DisplayReachable = false;
  }
};

// Whether the script holds the option word /delay, in any case the program accepts it in.
bool NamesDelay(std::string_view script) {
  constexpr std::string_view kDelay = "/delay";
  for (size_t i = 0; i + kDelay.size() <= script.size(); ++i)
    if (EqualsIgnoringCase(script.substr(i, kDelay.size()), kDelay)) return true;
  return false;
}

void WriteScript(const std::string& script) {
  std::FILE* file = std::fopen("script.txt", "wb");
  if (file == nullptr || std::fwrite(script.data(), 1, script.size(), file) != script.size()) {
    std::perror("glim fuzz: cannot write script.txt");
    std::abort();
  }
  std::fclose(file);
}

void SetUpDesktop(FuzzDesktop& desktop) {
  desktop.Screen = {kScreenWidth, kScreenHeight};
  desktop.WorkAreaBox = {0, 0, 32, 20};
  desktop.Windows = {{"Report", {1, 2, 20, 15}, {2, 5, 19, 14}, false},
                     {"Big", {-8, -8, 40, 32}, {0, 0, 32, 24}, true},
                     {"Off", {30, 22, 60, 50}, {31, 23, 58, 48}, false}};
  desktop.Foreground = 1;
  TestDesktop::ScriptedCursor cursor;
  cursor.At = CursorPoint{10, 5};
  cursor.Image.HotX = 1, cursor.Image.HotY = 1;
  cursor.Image.Width = 3, cursor.Image.Height = 4;
  cursor.Image.Argb.assign(12, 0x80FF0000u);
  desktop.Cursor = cursor;
  desktop.CopiesBeforeDisplayLost = kCopies;
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  DeflateMemory::InstallOnce();
  const std::string script(reinterpret_cast<const char*>(data), size);
  if (!ScriptStaysInside(script)) return -1;  // never keep such an input
  ScratchFolder& folder = ScratchFolder::Enter();
  folder.Clear();
  WriteScript(script);

  FuzzDesktop desktop;
  SetUpDesktop(desktop);
  ProcessCommandLine command_line;
  command_line.Text = "glim script.txt";
  command_line.FirstArgument = "script.txt";
  command_line.HasFirstArgument = true;
  const int status = RunProgram(desktop, command_line);
  if (status != 0 && status != 1) Finding("exit status %d", status);
  if (desktop.Copies.size() > kCopies)
    Finding("%zu copies after the display went", desktop.Copies.size());
  for (const CaptureRect& c : desktop.Copies) {
    if (c.Width <= 0 || c.Height <= 0 || c.Left < 0 || c.Top < 0 || c.Right() > kScreenWidth ||
        c.Bottom() > kScreenHeight)
      Finding("copied %d,%d %dx%d from a %dx%d screen", c.Left, c.Top, c.Width, c.Height,
              kScreenWidth, kScreenHeight);
  }
  if (desktop.Pauses.size() > kPauses)
    Finding("%zu pauses after the display went", desktop.Pauses.size());
  // A self-timer may be short; the recorded pauses do not say which was one, so a script
  // that names /delay (in any case) keeps only the check for a positive length.
  const bool names_delay = NamesDelay(script);
  for (int32_t pause : desktop.Pauses)
    if (pause < 1 || (pause < 100 && !names_delay)) Finding("paused %d ms", pause);
  return 0;
}

}  // namespace glim::fuzz
