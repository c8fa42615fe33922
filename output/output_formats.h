#pragma once

#include <string_view>

#include "core/capture_bitmap.h"
#include "core/enums.h"
#include "core/job_settings.h"
#include "core/output_file.h"

namespace glim {

// Everything glim knows of one output format, in one row: the words that
// choose it with /format, the extension that chooses it in a file name and
// ends the names it saves, the tag its messages give, and its writer.
struct OutputFormatInfo {
  OutputFormat format;
  std::string_view number;     // "/format=1"
  std::string_view name;       // "/format=BMP", in any letter case
  bool name_is_prefix;         // "JP" and "TIF" match every word they begin ("JPEG", "TIFF")
  std::string_view extension;  // ".jpg", lower case; matched in any case
  std::string_view tag;        // "JPG" in "failed to save JPG file a.jpg"
  // Encodes `image` into `sink` with the settings the format reads.
  void (*write)(CaptureBitmap& image, const JobSettings& settings, OutputFile& sink);
};

// The formats in the order of their numbers, BMP first.
extern const OutputFormatInfo kOutputFormats[5];

const OutputFormatInfo& FormatInfo(OutputFormat format);

}  // namespace glim
