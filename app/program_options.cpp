// The program's own options of one command line (the log, the /keys dump,
// the version box and the help file), and the order in which a line's
// options are read.

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "app/option_table.h"
#include "app/read_options.h"
#include "app/tokenizer.h"
#include "app/usage_text.h"
#include "core/product.h"
#include "core/quoted_name.h"

namespace glim {

const char kVersionText[] = GLIM_PRODUCT_NAME
    " 3.0\n\r"
    "Copyright (c) 2026 the glim developers. MIT License.";

namespace {

void WriteKeysFile(const OptionList& options, OptionContext& context) {
  const std::string path(ValueGiven(options, OptionId::Keys));
  if (path.empty()) return;
  std::string text;
  for (const std::string_view entry : options) {
    text += entry;
    text += "\r\n";
  }
  std::string reason;
  try {
    const auto file = context.desktop.CreateOutputFile(path);
    file->Write(text.data(), text.size());
    file->Commit();
    return;
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::exception& error) {
    reason = error.what();
  }
  const OptionSpec& keys = Option(OptionId::Keys);
  context.log.WriteLog(BadValueLine(keys, keys.long_name));
  context.desktop.ReportFailure("failed to write " + std::string(keys.long_name) + " file " +
                                QuotedName(path) + ": " + reason);
}

void OpenHelpFile(OptionContext& context) {
  Desktop& desktop = context.desktop;
  const std::string help = desktop.HelpFilePath();
  if (!desktop.DisplayAvailable()) {
    // No one could see a viewer or close a box: where the manual is and the
    // usage go to standard output instead.
    const std::string where =
        desktop.IsExistingFile(help) ? "Manual: " + help : "Can't open help file";
    try {
      desktop.WriteStandard(StandardChannel::Output, where + "\n\n" + UsageText());
    } catch (const FileError&) {
      // Nowhere to say it: the help request still ends the run.
    }
    return;
  }
  if (!desktop.ShellOpen(help)) {
    desktop.ShowMessageBox("Can't open help file", kProductName, MessageIcon::Warning);
  }
}

}  // namespace

bool ReadProgramOptions(const OptionList& options, OptionContext& context) {
  context.log.OpenLog(options);
  WriteKeysFile(options, context);
  if (FlagGiven(options, OptionId::Version)) {
    context.desktop.ShowMessageBox(kVersionText, "Version Info", MessageIcon::None);
    return true;
  }
  if (FlagGiven(options, OptionId::Help)) {
    OpenHelpFile(context);
    return true;
  }
  return false;
}

bool ReadOptions(const OptionList& options, OptionContext& context) {
  if (ReadProgramOptions(options, context)) return true;
  ReadCaptureOptions(options, context);
  ReadFormatOptions(options, context);
  return false;
}

bool ParseCommandLine(std::string_view line, OptionContext& context) {
  if (line.empty()) return false;
  return ReadOptions(TokenizeCommandLine(line), context);
}

}  // namespace glim
