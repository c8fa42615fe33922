#pragma once

#include <cstdint>
#include <string>

#include "core/capture_bitmap.h"
#include "core/job_settings.h"
#include "core/message_log.h"
#include "core/system.h"

namespace glim {

enum class SaveOutcome {
  Saved,
  NotNamed,  // no file name: nothing to save, not a failure
  Failed,    // the folder could not be made or the writer failed (logged)
};

// Names the output file of capture number `capture_count` of the job, makes
// its folder, and hands the image to the writer of settings.Format. Every
// outcome is logged, and every failure of the folder or the writer also
// reported through the system with its reason. Two things are thrown:
// CaptureAborted, when the image was being filled by a screen copy that gave
// up (core/row_gate.h), and std::bad_alloc when the name itself cannot be
// built (the caller says it as a capture that ran out of memory). `output_path`, when
// given, receives the file's name as the log gives it.
SaveOutcome SaveCapture(const JobSettings& settings, int32_t capture_count, CaptureBitmap& image,
                        System& system, MessageLog& log, std::string* output_path = nullptr);

// The name without extension and folder creation: FileName less its
// extension, then the series number, the date and the time.
std::string BuildBaseName(const JobSettings& settings, int32_t capture_count, System& system);

// Lower-case extension of a format: ".bmp", ".jpg", ".gif", ".png", ".tif".
const char* FormatExtension(OutputFormat format);

}  // namespace glim
