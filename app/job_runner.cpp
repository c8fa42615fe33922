#include "app/job_runner.h"

#include <cstdio>
#include <string>

#include "app/read_options.h"
#include "capture/capture_area.h"
#include "capture/pixel_filters.h"
#include "capture/screen_grab.h"
#include "output/bmp_output.h"
#include "output/png_writer.h"
#include "output/save_capture.h"

namespace glim {

bool JobRunner::RunLine(std::string_view line) {
  OptionContext context{desktop_, settings_, log_};
  if (ParseCommandLine(line, context)) return true;
  RunJob();
  return false;
}

void JobRunner::ReportDisplayProblem(const std::string& problem) {
  std::fprintf(stderr, "glim: %s\n", problem.c_str());
  failed_ = true;
}

void JobRunner::CopyToClipboard() {
  if (bitmap_.Empty()) return;
  ClipboardImage data;
  data.Image = &bitmap_;
  try {
    data.Bmp = EncodeBmp(bitmap_);
    data.Png = EncodePng(bitmap_);
  } catch (const std::exception&) {
    // Offer what could be encoded; the clipboard is never worth ending the run.
  }
  desktop_.SetClipboardImage(data);
}

void JobRunner::RunJob() {
  int32_t capture_count = 0;
  for (;;) {
    std::string problem;
    if (!desktop_.ConnectDisplay(&problem)) {
      ReportDisplayProblem(problem);
      return;
    }
    ResolveCaptureArea(desktop_, settings_, log_);
    if (!GrabScreen(desktop_, settings_, bitmap_)) {
      if (desktop_.ConnectDisplay(&problem)) problem = "cannot read the screen";
      ReportDisplayProblem(problem);
      return;
    }
    if (settings_.CopyToClipboard) CopyToClipboard();
    ApplyFilters(settings_, bitmap_);
    if (SaveCapture(settings_, capture_count, bitmap_, desktop_, log_) == SaveOutcome::Failed) {
      failed_ = true;
    }
    ++capture_count;
    if (capture_count >= settings_.SeriesCount) return;
    desktop_.Pause(settings_.IntervalMs);
  }
}

}  // namespace glim
