#pragma once

#include <string>
#include <string_view>

#include "app/log_file.h"
#include "app/option_list.h"
#include "capture/capture_area.h"
#include "capture/screen_grab.h"
#include "core/capture_bitmap.h"
#include "core/desktop.h"
#include "core/job_settings.h"

namespace glim {

// Owns the working image and the settings for the whole run; parses each
// command line and runs its job: once, or as a timed series.
class JobRunner {
 public:
  explicit JobRunner(Desktop& desktop) : desktop_(desktop), log_(desktop, settings_) {}

  // Parses the line and, unless it asked for the version box or the help
  // file, runs its job. Returns true when the run must end. The line is let
  // go once its options are read: a long one is not held through its job.
  bool RunLine(std::string line);
  // The same for options already split (the POSIX command line).
  bool RunOptions(const OptionList& options);
  void RunJob();

  // Some save failed, or some job could not reach the display.
  bool AnyFailure() const { return failed_; }
  const JobSettings& Settings() const { return settings_; }
  const CaptureBitmap& Bitmap() const { return bitmap_; }

 private:
  void CopyToClipboard();
  // Asks the user for the area with the mouse and puts it into Area; false
  // (said on standard error and in the log) when the job must end instead.
  // `each_capture` turns true when every capture must ask again.
  bool ChooseArea(bool* each_capture);
  void ReportDisplayProblem(const std::string& problem);
  // One capture of the job; false when the job must end.
  bool RunCapture(int32_t capture_count);
  std::string WhyNothingCaptured(AreaOutcome area, GrabOutcome grab) const;

  Desktop& desktop_;
  JobSettings settings_;
  CaptureBitmap bitmap_;
  LogFile log_;
  bool failed_ = false;
  std::string last_output_;  // where the last capture went, as the messages name it
};

}  // namespace glim
