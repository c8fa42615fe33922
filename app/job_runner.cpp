/*
 * Reads the options of a command line into the shared settings, then runs one job from them: an
 * optional delay, an optional choice of area, and captures until the series is full. A capture
 * connects the display, settles the area, fills the one working bitmap and saves it. A failed save
 * or display sets a flag that nothing here clears, so it marks the whole run.
 */
#include "app/job_runner.h"

#include <exception>
#include <new>
#include <optional>
#include <string>

#include "app/read_options.h"
#include "app/save_while_copying.h"
#include "app/series_progress.h"
#include "capture/capture_area.h"
#include "capture/pixel_filters.h"
#include "capture/screen_grab.h"
#include "core/path_syntax.h"
#include "core/quoted_name.h"
#include "output/bmp_output.h"
#include "output/png_writer.h"
#include "output/save_capture.h"

namespace glim {

// False means only that the run goes on: it is also returned when memory ran out and the job was
// skipped, which failed_ records.
bool JobRunner::RunLine(std::string line) {
  try {
    OptionContext context{desktop_, settings_, log_};
    if (ParseCommandLine(line, context)) return true;
  } catch (const std::bad_alloc&) {
    desktop_.ReportFailure("out of memory while reading a command line");
    failed_ = true;
    return false;
  }
  // Swapping with an empty temporary gives the buffer back, which clear() need not do. Nothing
  // below reads the line.
  std::string().swap(line);
  RunJob();
  return false;
}

bool JobRunner::RunOptions(const OptionList& options) {
  try {
    OptionContext context{desktop_, settings_, log_};
    if (ReadOptions(options, context)) return true;
  } catch (const std::bad_alloc&) {
    desktop_.ReportFailure("out of memory while reading a command line");
    failed_ = true;
    return false;
  }
  RunJob();
  return false;
}

void JobRunner::ReportDisplayProblem(const std::string& problem) {
  desktop_.ReportFailure(problem);
  failed_ = true;
}

void JobRunner::CopyToClipboard() {
  if (bitmap_.Empty()) return;
  // The backend encodes only the forms it offers; a clipboard that fails is
  // never worth ending the run.
  ClipboardImage data;
  data.Image = &bitmap_;
  data.EncodeBmp = [this] { return EncodeBmp(bitmap_); };
  data.EncodePng = [this] { return EncodePng(bitmap_); };
  (void)desktop_.SetClipboardImage(data);
}

// A usable box ends in settings_.Area; an empty one after the switch takes the common failure
// path, which fills in a reason when the desktop gave none.
bool JobRunner::ChooseArea(bool* each_capture) {
  const AreaSelection chosen = desktop_.SelectArea();
  using Outcome = AreaSelection::Outcome;
  std::optional<ScreenBox> box;
  std::string problem = chosen.Problem;
  switch (chosen.Result) {
    case Outcome::Dragged:
      box = chosen.Box;
      break;
    case Outcome::Pictured:
      box = chosen.Box;
      *each_capture = true;
      break;
    case Outcome::Clicked:
      // No window there (the desktop's background): the whole screen.
      if (chosen.Window == kNoWindow) {
        box = desktop_.GetVirtualScreen();
      } else {
        box = settings_.ClientArea ? desktop_.GetClientRect(chosen.Window)
                                   : desktop_.GetWindowRect(chosen.Window);
        if (!box) problem = "the window chosen has gone";
      }
      break;
    case Outcome::Cancelled:
      log_.WriteLog("Selection cancelled.");
      desktop_.ReportFailure("selection cancelled");
      failed_ = true;
      return false;
    case Outcome::Failed:
      break;
  }
  if (!box) {
    if (problem.empty()) problem = "the area could not be chosen";
    log_.WriteLog("Selection failed: " + problem);
    desktop_.ReportFailure(problem);
    failed_ = true;
    return false;
  }
  // Subtracted in 64 bits, as the edges may lie far apart on both sides of 0. A box from -100 to
  // 540 gives a width of 640.
  settings_.Area =
      CaptureRect{box->Left, box->Top, static_cast<int32_t>(int64_t{box->Right} - box->Left),
                  static_cast<int32_t>(int64_t{box->Bottom} - box->Top)};
  return true;
}

// The grab's outcome is looked at first, since it can explain an empty bitmap even when the area
// was settled.
std::string JobRunner::WhyNothingCaptured(AreaOutcome area, GrabOutcome grab) const {
  const CaptureRect& a = settings_.Area;
  const std::string size = std::to_string(a.Width) + "x" + std::to_string(a.Height);
  switch (grab) {
    case GrabOutcome::TooLarge:
      return "the capture of " + size + " pixels is larger than the limit of " +
             std::to_string(CaptureBitmap::kMaxPixels) + " pixels";
    case GrabOutcome::OutOfMemory:
      return "out of memory for a capture of " + size + " pixels";
    default:
      break;
  }
  switch (area) {
    case AreaOutcome::WindowNotFound:
      return "window \"" + QuotedName(settings_.WindowTitle) + "\" not found";
    case AreaOutcome::NoActiveWindow:
      return "no active window";
    case AreaOutcome::Settled:
      break;
  }
  return "the capture area is empty";
}

// False ends the series, as the display is gone or unreadable; running out of memory for one
// picture returns true, so the next is still tried.
bool JobRunner::RunCapture(int32_t capture_count) {
  std::string problem;
  if (!desktop_.ConnectDisplay(&problem)) {
    ReportDisplayProblem(problem);
    return false;
  }
  const AreaOutcome area = ResolveCaptureArea(desktop_, settings_, log_);
  // An empty area may be a display that went away, or stopped answering,
  // while the area was worked out: then nothing is saved, not even the
  // previous capture, and the target keeps what it holds.
  if ((settings_.Area.Width <= 0 || settings_.Area.Height <= 0) &&
      !desktop_.ConnectDisplay(&problem)) {
    ReportDisplayProblem(problem);
    return false;
  }
  // This is last_output_ itself, so RunJob can pass the name on to the progress after this
  // returns.
  std::string& output_path = last_output_;
  output_path.clear();
  GrabOutcome grab = GrabOutcome::Grabbed;
  std::optional<SaveOutcome> overlapped =
      SaveWhileCopying(desktop_, settings_, capture_count, bitmap_, log_, &output_path);
  // No value means the overlapped way did not save, so the picture is grabbed whole and saved
  // below. The name is cleared again in case that attempt set it.
  if (!overlapped) {
    output_path.clear();
    grab = GrabScreen(desktop_, settings_, bitmap_);
    if (grab == GrabOutcome::ScreenUnreadable) {
      // A display that still connects leaves the screen itself to blame; otherwise the reason from
      // ConnectDisplay is the one reported.
      if (desktop_.ConnectDisplay(&problem)) problem = "cannot read the screen";
      ReportDisplayProblem(problem);
      return false;
    }
    if (grab == GrabOutcome::OutOfMemory) {
      // Nothing is saved: a file already at the target keeps what it holds.
      if (settings_.ToStandardOutput || !FileNamePart(settings_.FileName).empty()) {
        const std::string name = settings_.ToStandardOutput
                                     ? std::string("standard output")
                                     : BuildBaseName(settings_, capture_count, desktop_) +
                                           FormatExtension(settings_.Format);
        desktop_.ReportFailure("nothing captured for " + QuotedName(name) + ": " +
                               WhyNothingCaptured(area, grab));
        failed_ = true;
      }
      return true;
    }
    // The clipboard is served before the filters run on the same bitmap, so swapping these lines
    // would change what is copied.
    if (settings_.CopyToClipboard) CopyToClipboard();
    ApplyFilters(settings_, bitmap_);
  }
  const SaveOutcome saved =
      overlapped ? *overlapped
                 : SaveCapture(settings_, capture_count, bitmap_, desktop_, log_, &output_path);
  if (saved == SaveOutcome::NotNamed) output_path.clear();
  if (saved == SaveOutcome::Failed) failed_ = true;
  // The empty file stays as the formats write it, but the job did not do
  // what it was asked.
  if (saved == SaveOutcome::Saved && bitmap_.Empty()) {
    desktop_.ReportFailure("nothing captured for " + QuotedName(output_path) + ": " +
                           WhyNothingCaptured(area, grab));
    failed_ = true;
  }
  return true;
}

// With SeriesCount 3, RunCapture gets 0, 1 and 2, Shot gets 1, 2 and 3, and there are two pauses
// between them. The count is tested after the capture, so even 0 takes one.
void JobRunner::RunJob() {
  if (settings_.DelayMs > 0) desktop_.Pause(settings_.DelayMs);
  // The area is chosen once for the whole series, unless the desktop's own
  // chooser must be asked for each picture.
  bool choose_each_capture = false;
  if (settings_.Select && !ChooseArea(&choose_each_capture)) return;
  SeriesProgress progress(desktop_, settings_.SeriesCount);
  int32_t capture_count = 0;
  for (;;) {
    // Cleared here too, so a capture that runs out of memory early does not report the previous
    // name.
    last_output_.clear();
    // The first capture uses the area chosen above. ChooseArea only turns the flag on, so once set
    // it asks before each later capture.
    if (capture_count > 0 && choose_each_capture && !ChooseArea(&choose_each_capture)) return;
    try {
      if (!RunCapture(capture_count)) return;
    } catch (const std::bad_alloc&) {
      // Whatever ran short, the next capture and the next line still run.
      desktop_.ReportFailure("out of memory during a capture");
      failed_ = true;
    }
    ++capture_count;
    progress.Shot(capture_count, last_output_, settings_.IntervalMs);
    if (capture_count >= settings_.SeriesCount) return;
    desktop_.Pause(settings_.IntervalMs);
  }
}

}  // namespace glim
