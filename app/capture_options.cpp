// The capture, series and naming options of one command line.

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "app/integer_syntax.h"
#include "app/read_options.h"
#include "app/usage_text.h"
#include "core/path_syntax.h"
#include "core/quoted_name.h"

namespace glim {

const char kVersionText[] =
    "Glimmerstroke 3.0\n\r"
    "Copyright (c) 2026 the glim developers. MIT License.";

namespace {

bool HasAnyFlag(const OptionList& options, const char* long_name, const char* short_name) {
  return options.HasFlag(long_name) || options.HasFlag(short_name);
}

void WriteKeysFile(const OptionList& options, OptionContext& context) {
  const std::string path = options.ValueOf("/keys");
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
  context.log.WriteLog("Failed to write /keys file. Please, check the file name.");
  context.desktop.ReportFailure("failed to write /keys file " + QuotedName(path) + ": " + reason);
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
    desktop.ShowMessageBox("Can't open help file", "Glimmerstroke", MessageIcon::Warning);
  }
}

// The monitor named by /monitor, counted from 1; 0 when none is asked for or
// there is no such monitor (logged).
int32_t ReadMonitor(const OptionList& options, OptionContext& context) {
  if (!options.HasValueEntry("/monitor")) return 0;
  const auto value = ReadInteger(options.ValueView("/monitor"));
  if (value && *value >= 1 && static_cast<size_t>(*value) <= context.desktop.GetMonitors().size()) {
    return *value;
  }
  context.log.WriteLog("Incorrect /monitor value. Set to default.");
  return 0;
}

// The short option's value when it is not empty, else the long option's.
std::string_view ShortOrLong(const OptionList& options, const char* short_name,
                             const char* long_name) {
  const std::string_view value = options.ValueView(short_name);
  return value.empty() ? options.ValueView(long_name) : value;
}

// Reads one area field; returns false when the reading failed. A field that
// is not given keeps its value.
bool ReadAreaField(const OptionList& options, const char* short_name, const char* long_name,
                   int32_t& field) {
  const std::string_view text = ShortOrLong(options, short_name, long_name);
  if (text.empty()) return true;
  const auto value = ReadInteger(text);
  if (!value) return false;
  field = *value;
  return true;
}

void ReadExplicitArea(const OptionList& options, OptionContext& context) {
  CaptureRect& area = context.settings.Area;
  const ScreenSize screen = context.desktop.GetScreenSize();
  const int64_t sw = screen.Width;
  const int64_t sh = screen.Height;

  bool ok = ReadAreaField(options, "/l", "/left", area.Left);
  if (!ok || area.Left < 0 || area.Left > sw) {
    context.log.WriteLog("Incorrect /left value. Set to default.");
    area.Left = 0;
  }
  ok = ReadAreaField(options, "/t", "/top", area.Top);
  if (!ok || area.Top < 0 || area.Top > sh) {
    context.log.WriteLog("Incorrect /top value. Set to default.");
    area.Top = 0;
  }
  ok = ReadAreaField(options, "/w", "/width", area.Width);
  if (!ok || area.Width <= 0 || area.Right() > sw) {
    context.log.WriteLog("Incorrect /width value. Set to default.");
    area.Width = static_cast<int32_t>(sw - area.Left);
  }
  ok = ReadAreaField(options, "/h", "/height", area.Height);
  if (!ok || area.Height <= 0 || area.Bottom() > sh) {
    context.log.WriteLog("Incorrect /height value. Set to default.");
    area.Height = static_cast<int32_t>(sh - area.Top);
  }
}

// A counter read from the long option, else the short one; a failed reading
// is logged with the name of the option it came from.
int32_t ReadCounter(const OptionList& options, OptionContext& context, const char* long_name,
                    const char* short_name, int32_t default_value) {
  const char* name = options.HasValueEntry(long_name)    ? long_name
                     : options.HasValueEntry(short_name) ? short_name
                                                         : nullptr;
  if (name == nullptr) return default_value;
  const auto value = ReadInteger(options.ValueView(name));
  if (value) return *value;
  context.log.WriteLog(std::string("Incorrect ") + name + " value. Set to default.");
  return default_value;
}

}  // namespace

bool ReadCaptureOptions(const OptionList& options, OptionContext& context) {
  JobSettings& s = context.settings;

  context.log.OpenLog(options);
  WriteKeysFile(options, context);

  if (HasAnyFlag(options, "/version", "/v")) {
    context.desktop.ShowMessageBox(kVersionText, "Version Info", MessageIcon::None);
    return true;
  }
  if (HasAnyFlag(options, "/help", "/?")) {
    OpenHelpFile(context);
    return true;
  }

  s.FullScreen = HasAnyFlag(options, "/full", "/fs");
  s.WorkArea = HasAnyFlag(options, "/workarea", "/wa");
  s.ActiveWindow = HasAnyFlag(options, "/active", "/a");
  s.ClientArea = HasAnyFlag(options, "/client", "/cl");

  const std::string_view win = options.ValueView("/win");
  const std::string_view window = options.ValueView("/window");
  s.NamedWindow = !win.empty() || !window.empty();
  if (s.NamedWindow) s.WindowTitle = window.empty() ? win : window;

  // A monitor stands in for a rectangle too: none is read then.
  s.Monitor = ReadMonitor(options, context);
  if (!s.FullScreen && !s.WorkArea && !s.ActiveWindow && !s.NamedWindow && s.Monitor == 0) {
    ReadExplicitArea(options, context);
  }

  s.CopyToClipboard = HasAnyFlag(options, "/clipboard", "/cb");
  s.DrawCursor = HasAnyFlag(options, "/cursor", "/cr");
  s.InvertFilter = HasAnyFlag(options, "/invert", "/inv");
  s.GrayscaleFilter = HasAnyFlag(options, "/grayscale", "/gs");

  s.DelayMs = ReadCounter(options, context, "/delay", "/delay", 0);
  if (s.DelayMs < 0) {
    context.log.WriteLog("Incorrect /delay value. Set to default.");
    s.DelayMs = 0;
  }
  s.SeriesCount = ReadCounter(options, context, "/series", "/s", 0);
  if (s.SeriesCount < 0) {
    context.log.WriteLog("Incorrect /series value. Set to default.");
    s.SeriesCount = 0;
  }
  s.IntervalMs = ReadCounter(options, context, "/interval", "/i", 1000);
  if (s.IntervalMs < 100) {
    context.log.WriteLog("Incorrect /interval value. Set to default.");
    s.IntervalMs = 1000;
  }
  s.StartIndex = ReadCounter(options, context, "/index", "/ix", 0);
  if (s.StartIndex < 0) {
    context.log.WriteLog("Incorrect /index value. Set to default.");
    s.StartIndex = 0;
  }

  s.AddDate = options.HasFlag("/date");
  s.AddTime = options.HasFlag("/time");
  s.Delimiter = options.ValueOf("/del");
  s.Separator = options.ValueOf("/sep");
  s.FileName = options.ValueOf("/file");
  if (s.FileName.empty()) s.FileName = options.ValueOf("/f");
  s.ToStandardOutput = options.HasFlag("/stdout");
  return false;
}

}  // namespace glim
