// The whole program on a script from the fuzzer: RunProgram on a 64x48
// scripted desktop that loses its display after 16 screen copies or 64
// pauses, so any series ends; pauses are recorded, not slept. Every copy must lie on the
// screen and every pause be a valid interval.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/program.h"
#include "fuzz/deflate_memory.h"
#include "fuzz/finding.h"
#include "fuzz/path_guard.h"
#include "fuzz/scratch_folder.h"
#include "tests/support/test_desktop.h"

namespace glim::fuzz {
namespace {

constexpr size_t kCopies = 16;
constexpr size_t kPauses = 64;

// A series that copies nothing (a window that is not there) never loses the
// display through copies: this desktop also goes away after 64 pauses.
class FuzzDesktop : public TestDesktop {
 public:
  void Pause(int32_t milliseconds) override {
    TestDesktop::Pause(milliseconds);
    if (Pauses.size() >= kPauses) DisplayReachable = false;
  }
};

void WriteScript(const std::string& script) {
  std::FILE* file = std::fopen("script.txt", "wb");
  if (file == nullptr || std::fwrite(script.data(), 1, script.size(), file) != script.size()) {
    std::perror("glim fuzz: cannot write script.txt");
    std::abort();
  }
  std::fclose(file);
}

void SetUpDesktop(FuzzDesktop& desktop) {
  desktop.Screen = {64, 48};
  desktop.WorkAreaBox = {0, 0, 64, 40};
  desktop.Windows = {{"Report", {2, 3, 40, 30}, {4, 10, 38, 28}, false},
                     {"Big", {-8, -8, 72, 56}, {0, 0, 64, 48}, true},
                     {"Off", {60, 44, 100, 90}, {62, 46, 98, 88}, false}};
  desktop.Foreground = 1;
  TestDesktop::ScriptedCursor cursor;
  cursor.At = CursorPoint{20, 10};
  cursor.Image.HotX = 1, cursor.Image.HotY = 1;
  cursor.Image.Width = 3, cursor.Image.Height = 4;
  cursor.Image.Argb.assign(12, 0x80FF0000u);
  desktop.Cursor = cursor;
  desktop.CopiesBeforeDisplayLost = kCopies;
}

}  // namespace
}  // namespace glim::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glim;
  using namespace glim::fuzz;
  static const bool kDeflateMemory = (DeflateMemory::Install(), true);
  (void)kDeflateMemory;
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
    if (c.Width <= 0 || c.Height <= 0 || c.Left < 0 || c.Top < 0 || c.Right() > 64 ||
        c.Bottom() > 48)
      Finding("copied %d,%d %dx%d from a 64x48 screen", c.Left, c.Top, c.Width, c.Height);
  }
  if (desktop.Pauses.size() > kPauses)
    Finding("%zu pauses after the display went", desktop.Pauses.size());
  for (int32_t pause : desktop.Pauses)
    if (pause < 100) Finding("paused %d ms", pause);
  return 0;
}
