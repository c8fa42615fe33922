#pragma once

#include <cstdint>
#include <string>

#include "core/capture_rect.h"
#include "core/enums.h"

namespace glim {

// The values one command line yields. At program start every flag is false,
// every number 0 and every text empty; the runner never resets the record.
struct JobSettings {
  // Log
  std::string LogFileName;
  bool LogEnabled = false;

  // Capture mode and area
  bool Select = false;  // the area chosen with the mouse, once per job
  bool FullScreen = false;
  bool WorkArea = false;
  bool ActiveWindow = false;
  bool ClientArea = false;
  bool NamedWindow = false;
  std::string WindowTitle;  // kept from line to line unless a window is named
  CaptureRect Area;         // kept unless given; written back by every resolve
  int32_t Monitor = 0;      // 1 is the primary monitor; 0 is none

  // Switches
  bool CopyToClipboard = false;
  bool DrawCursor = false;
  bool InvertFilter = false;
  bool GrayscaleFilter = false;

  // Series
  int32_t DelayMs = 0;  // before the first capture
  int32_t SeriesCount = 0;
  int32_t IntervalMs = 0;
  int32_t StartIndex = 0;

  // Naming
  bool AddDate = false;
  bool AddTime = false;
  std::string Delimiter;
  std::string Separator;
  std::string FileName;
  bool ToStandardOutput = false;  // the image goes to standard output, not a file

  // Output formats
  OutputFormat Format = OutputFormat::Bmp;
  uint8_t JpegQuality = 0;
  bool JpegProgressive = false;
  BmpBitDepth BmpDepth = BmpBitDepth::Device;
  ColorReductionMethod Palette = ColorReductionMethod{0};
  int32_t ColorBits = 0;  // kept from line to line unless the Optimized palette is chosen
  DitherMethod Dither = DitherMethod::Nearest;
  bool UseRle = false;
};

}  // namespace glim
