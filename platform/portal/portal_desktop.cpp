#include "platform/portal/portal_desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/on_screen_part.h"
#include "core/quoted_name.h"
#include "platform/portal/file_uri.h"
#include "platform/portal/png_file_reader.h"
#include "platform/portal/portal_image_file.h"
#include "platform/portal/portal_platform.h"
#include "platform/posix/message_lines.h"
#include "platform/posix/xdg_open.h"
#include "platform/wayland/wayland_clipboard.h"

namespace glim {
namespace {

// An output file whose identity is recorded once it is in place, so that a
// portal answer naming it is never taken for the portal's own file.
class RecordedOutputFile : public OutputFile {
 public:
  RecordedOutputFile(std::unique_ptr<OutputFile> file, std::string path,
                     std::set<FileIdentity>& written, std::mutex& lock)
      : file_(std::move(file)), path_(std::move(path)), written_(written), lock_(lock) {}
  void Write(const void* data, size_t size) override { file_->Write(data, size); }
  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    file_->WriteAt(offset, data, size);
  }
  void Commit() override {
    file_->Commit();
    struct stat saved{};
    if (stat(path_.c_str(), &saved) == 0) {
      const std::lock_guard<std::mutex> hold(lock_);
      written_.insert({saved.st_dev, saved.st_ino});
    }
  }

 private:
  std::unique_ptr<OutputFile> file_;
  std::string path_;
  std::set<FileIdentity>& written_;
  std::mutex& lock_;
};

struct StreamCloser {
  void operator()(FILE* stream) const { std::fclose(stream); }
};

}  // namespace

PortalDesktop::PortalDesktop(std::string wayland_name, int answer_timeout_ms)
    : wayland_name_(std::move(wayland_name)), answer_timeout_ms_(answer_timeout_ms) {}

bool PortalDesktop::HasPortal() {
  std::string problem;
  return portal_.HasPortal(answer_timeout_ms_, &problem);
}

bool PortalDesktop::HasCompositor() {
  if (!wayland_tried_ && !wayland_name_.empty()) {
    wayland_tried_ = true;
    std::string problem;
    (void)wayland_.Open(wayland_name_, &problem);
  }
  return wayland_.Ok();
}

// Each capture starts here: the screen can be reached when the portal gives
// its screenshot, which then serves the capture's size and copy.
bool PortalDesktop::ConnectDisplay(std::string* problem) {
  (void)HasCompositor();  // only the clipboard needs it
  if (shot_state_ == Shot::Fresh) return true;
  if (shot_state_ == Shot::Failed) {
    // This capture's screenshot was asked for already (the screen size for
    // its options) and refused: a user who said no is not asked again for
    // the same capture. The next capture asks anew.
    *problem = shot_problem_;
    shot_state_ = Shot::Stale;
    return false;
  }
  if (TakeShot(problem)) return true;
  shot_state_ = Shot::Stale;  // said by the caller; the next capture asks anew
  return false;
}

bool PortalDesktop::DisplayAvailable() {
  std::string problem;
  return HasCompositor() || portal_.Open(&problem);
}

bool PortalDesktop::TakeShot(std::string* problem, bool user_chooses) {
  if (TakeShotOnce(problem, user_chooses)) return true;
  shot_problem_ = *problem;
  return false;
}

bool PortalDesktop::TakeShotOnce(std::string* problem, bool user_chooses) {
  shot_state_ = Shot::Failed;
  const timespec asked = FileClockTickStart();
  portal_.SetInteractive(user_chooses);
  // Said once per run: a series waits the same way for each capture.
  const auto uri =
      user_chooses
          ? portal_.Take(kUserChoiceTimeoutMs, problem)
          : portal_.Take(answer_timeout_ms_, problem, kWaitingNoticeMs, [this] {
              ReportFailureOnce(
                  "waiting for the desktop to answer the screenshot request (it may be asking "
                  "whether to allow it)");
            });
  portal_.SetInteractive(false);
  if (!uri) return false;
  const auto path = FilePathFromUri(*uri);
  if (!path) {
    *problem = "the desktop portal's image is not a local file: " + QuotedName(*uri);
    return false;
  }
  PortalImageFile file;
  if (!file.Open(*path, problem)) return false;
  const std::unique_ptr<FILE, StreamCloser> stream(file.Stream());
  if (!stream) {
    *problem = "cannot read the image " + QuotedName(*path) + ": " + std::strerror(errno);
    return false;
  }
  if (!ReadPngStream(stream.get(), *path, shot_, problem)) return false;
  // The portal wrote the file for this request alone; the capture is saved
  // where the user asked, so the portal's copy would only pile up. Any file
  // glim cannot tell for that one is read and left where it is.
  std::string kept;
  {
    const std::lock_guard<std::mutex> hold(written_lock_);
    kept = file.WhyKept(asked, written_);
  }
  if (kept.empty()) kept = file.Remove();
  if (!kept.empty())
    ReportFailureOnce("kept the desktop portal's image " + QuotedName(*path) + ": " + kept);
  shot_state_ = Shot::Fresh;
  return true;
}

std::unique_ptr<OutputFile> PortalDesktop::CreateOutputFile(const std::string& path) {
  return std::make_unique<RecordedOutputFile>(PosixDesktop::CreateOutputFile(path), path, written_,
                                              written_lock_);
}

void PortalDesktop::Pause(int32_t milliseconds) {
  PosixDesktop::Pause(milliseconds);
  shot_state_ = Shot::Stale;  // the screen may have changed meanwhile
}

ScreenSize PortalDesktop::GetScreenSize() {
  // A failure is said by ConnectDisplay or CopyScreen, which the capture
  // meets next.
  std::string problem;
  if (shot_state_ == Shot::Stale) (void)TakeShot(&problem);
  if (shot_state_ != Shot::Fresh) return ScreenSize{};
  return ScreenSize{shot_.Width(), shot_.Height()};
}

ScreenBox PortalDesktop::GetWorkArea() {
  ReportFailureOnce("the desktop portal gives no work area: the whole screen stands for it");
  const ScreenSize screen = GetScreenSize();
  return ScreenBox{0, 0, screen.Width, screen.Height};
}

std::vector<ScreenBox> PortalDesktop::GetMonitors() {
  ReportFailureOnce("the desktop portal gives no monitors");
  return {};
}

WindowId PortalDesktop::GetForegroundWindow() {
  ReportFailureOnce("the desktop portal gives no windows: /active and /win find none");
  return kNoWindow;
}

WindowId PortalDesktop::FindWindowByTitle(const std::string&) { return GetForegroundWindow(); }

std::optional<ScreenBox> PortalDesktop::GetWindowRect(WindowId) { return std::nullopt; }
std::optional<ScreenBox> PortalDesktop::GetClientRect(WindowId) { return std::nullopt; }
bool PortalDesktop::IsMaximized(WindowId) { return false; }
void PortalDesktop::BringToFront(WindowId) {}

bool PortalDesktop::CopyScreen(int32_t left, int32_t top, CaptureBitmap& image, bool with_cursor) {
  if (with_cursor) ReportFailureOnce("the desktop portal decides whether the cursor shows");
  std::string problem;
  if (shot_state_ == Shot::Stale && !TakeShot(&problem)) ReportFailure(problem);
  const bool fresh = shot_state_ == Shot::Fresh;
  shot_state_ = Shot::Stale;  // the next capture takes a screenshot of its own
  if (!fresh) return false;
  // The screenshot serves this copy only: it is given back when the copy is
  // done, so the save that follows does not hold a second screen's worth.
  const CaptureBitmap shot = std::move(shot_);
  shot_ = CaptureBitmap{};
  // Only the part of the block that lies on the screen is copied.
  const OnScreenPart part =
      FindOnScreenPart(left, top, image.Width(), image.Height(), shot.Width(), shot.Height());
  const size_t bytes = static_cast<size_t>(part.Width) * 3;
  for (int32_t y = 0; y < part.Height; ++y) {
    std::memcpy(image.Row(part.ImageTop + y) + size_t{3} * part.ImageLeft,
                shot.Row(part.ScreenTop + y) + size_t{3} * part.ScreenLeft, bytes);
  }
  return true;
}

std::vector<RgbColor> PortalDesktop::GetSystemPalette() { return {}; }

int PortalDesktop::GetDisplayBitsPerPixel() { return 32; }

std::optional<CursorPoint> PortalDesktop::GetCursorPosition() { return std::nullopt; }

void PortalDesktop::DrawCursor(CaptureBitmap&, CursorPoint, int32_t, int32_t) {}

// The desktop shows its own chooser and answers with the picture the user
// chose; where that lies on the screen it does not say.
AreaSelection PortalDesktop::SelectArea() {
  AreaSelection chosen;
  (void)HasCompositor();  // only the clipboard needs it
  if (TakeShot(&chosen.Problem, /*user_chooses=*/true)) {
    chosen.Result = AreaSelection::Outcome::Pictured;
    chosen.Box = ScreenBox{0, 0, shot_.Width(), shot_.Height()};
    return chosen;
  }
  if (portal_.Cancelled()) chosen.Result = AreaSelection::Outcome::Cancelled;
  // The job ends here: the next capture asks the portal anew.
  shot_state_ = Shot::Stale;
  return chosen;
}

bool PortalDesktop::SetClipboardImage(const ClipboardImage& clipboard) {
  if (!HasCompositor() || !wayland_.DataControl() || !wayland_.Seat()) {
    ReportFailureOnce(
        "this compositor offers no clipboard access for programs "
        "without a window (zwlr_data_control_manager_v1)");
    return false;
  }
  std::string problem;
  if (OfferCaptureOnWaylandClipboard(wayland_name_, clipboard, &problem)) return true;
  if (!problem.empty()) ReportFailureOnce("the image cannot be put on the clipboard: " + problem);
  return false;
}

bool PortalDesktop::ShellOpen(const std::string& path) { return XdgOpen(path); }

void PortalDesktop::ShowMessageBox(const std::string& text, const std::string&, MessageIcon) {
  // As on the other Wayland desktop: no windows of glim's own, the text
  // goes to standard output line by line.
  PrintMessageLines(text);
}

std::unique_ptr<Desktop> CreatePortalDesktop(bool required) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  auto desktop = std::make_unique<PortalDesktop>(name ? name : "");
  if (required) return desktop;
  if (!desktop->HasCompositor() || !desktop->HasPortal()) return nullptr;
  return desktop;
}

}  // namespace glim
