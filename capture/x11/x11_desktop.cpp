#include "capture/x11/x11_desktop.h"

#include <cstdio>
#include <cstdlib>

#include "capture/posix/posix_desktop.h"

namespace glim {

namespace {

// Placeholder backend: no display can be reached.
class NoDisplayDesktop : public PosixDesktop {
 public:
  bool ConnectDisplay(std::string* problem) override {
    const char* name = std::getenv("DISPLAY");
    *problem = std::string("cannot open display ") + (name ? name : "");
    return false;
  }
  ScreenSize GetScreenSize() override { return {}; }
  ScreenBox GetWorkArea() override { return {}; }
  WindowId GetForegroundWindow() override { return kNoWindow; }
  WindowId FindWindowByTitle(const std::string&) override { return kNoWindow; }
  std::optional<ScreenBox> GetWindowRect(WindowId) override { return std::nullopt; }
  std::optional<ScreenBox> GetClientRect(WindowId) override { return std::nullopt; }
  bool IsMaximized(WindowId) override { return false; }
  void BringToFront(WindowId) override {}
  bool CopyScreen(int32_t, int32_t, CaptureBitmap&) override { return false; }
  std::vector<RgbColor> GetSystemPalette() override { return {}; }
  int GetDisplayBitsPerPixel() override { return 24; }
  std::optional<CursorImage> GetCursor() override { return std::nullopt; }
  bool SetClipboardImage(const ClipboardImage&) override { return false; }
  bool ShellOpen(const std::string&) override { return false; }
  void ShowMessageBox(const std::string& text, const std::string&, MessageIcon) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
};

}  // namespace

std::unique_ptr<Desktop> CreateX11Desktop() { return std::make_unique<NoDisplayDesktop>(); }

}  // namespace glim
