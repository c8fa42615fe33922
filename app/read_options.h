#pragma once

#include <string_view>

#include "app/log_file.h"
#include "app/option_list.h"
#include "core/desktop.h"
#include "core/job_settings.h"

namespace glim {

// Everything ReadOptions needs besides the options themselves.
struct OptionContext {
  Desktop& desktop;
  JobSettings& settings;
  LogFile& log;
};

// Turns one command line into the settings of its job, in a fixed order: the
// log, the "/keys" dump, the version and help requests, the capture, series and
// naming options, then the output-format options. Returns true when the line
// asked for the version box or the help file, which ends the run.
bool ReadOptions(const OptionList& options, OptionContext& context);

// The program's own options: the log, the "/keys" dump, the version box and
// the help file; true when the line asked for either of the last two.
bool ReadProgramOptions(const OptionList& options, OptionContext& context);
// The capture, series and naming options (through "/file").
void ReadCaptureOptions(const OptionList& options, OptionContext& context);
// The output-format half: format, quality, depth, palette, colours, dithering, compression.
void ReadFormatOptions(const OptionList& options, OptionContext& context);

// Tokenizes and reads one command line. An empty line is not read at all and
// changes nothing. Returns true when the run must end.
bool ParseCommandLine(std::string_view line, OptionContext& context);

// The text of the version box.
extern const char kVersionText[];

}  // namespace glim
