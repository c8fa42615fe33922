#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/capture_bitmap.h"
#include "core/desktop.h"
#include "core/job_settings.h"
#include "core/message_log.h"
#include "output/save_capture.h"

namespace glim {

// Grabs settings.Area and saves it with the writer already encoding the top
// of the screen while the bottom is still being copied: the two cores of a
// small machine share the work, and the file's bytes are those of a grab
// followed by a save. Only for captures that need nothing between the two (no
// cursor, clipboard or filter) and writers that read the rows from the top
// (PNG, JPEG, TIFF). Nothing when it did not happen: the caller then grabs
// and saves as usual, and nothing of this attempt (file, log line, message)
// remains.
std::optional<SaveOutcome> SaveWhileCopying(Desktop& desktop, const JobSettings& settings,
                                            int32_t capture_count, CaptureBitmap& image,
                                            MessageLog& log, std::string* output_path);

}  // namespace glim
