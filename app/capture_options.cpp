// The capture, series and naming options of one command line.

#include <string>
#include <string_view>

#include "app/integer_option.h"
#include "app/integer_syntax.h"
#include "app/option_table.h"
#include "app/read_options.h"
#include "core/path_syntax.h"

namespace glim {

namespace {

// The monitor named by its option, counted from 1; 0 when none is asked for
// or there is no such monitor (logged).
int32_t ReadMonitor(const OptionList& options, OptionContext& context) {
  // The lambda holds context by reference, which is enough because it is asked during this call,
  // after the table's own range has passed. With two monitors, 3 is refused and the option's
  // default comes back.
  return ReadIntegerOption(options, context.log, OptionId::Monitor, [&context] {
    return static_cast<int64_t>(context.desktop.GetMonitors().size());
  });
}

// Reads one area field; returns false when the reading failed. A field that
// is not given keeps its value.
bool ReadAreaField(const OptionList& options, OptionId id, int32_t& field) {
  // Empty text counts as not given, so it returns true and leaves the field alone; a failed
  // reading leaves it alone too, and only the result tells them apart.
  const std::string_view text = ValueGiven(options, id);
  if (text.empty()) return true;
  const auto value = ReadInteger(text);
  if (!value) return false;
  field = *value;
  return true;
}

void LogBadValue(OptionContext& context, OptionId id) {
  const OptionSpec& option = Option(id);
  context.log.WriteLog(BadValueLine(option, option.long_name));
}

// Settles the fields in order, since the fallback of a width or height is measured from a left or
// top already put in range. On a screen 1920 wide with Left 100, a bad width becomes 1820.
void ReadExplicitArea(const OptionList& options, OptionContext& context) {
  CaptureRect& area = context.settings.Area;
  const ScreenSize screen = context.desktop.GetScreenSize();
  const int64_t sw = screen.Width;
  const int64_t sh = screen.Height;

  bool ok = ReadAreaField(options, OptionId::Left, area.Left);
  // Left may equal the screen width; the width then falls back to 0, an empty area.
  if (!ok || area.Left < 0 || area.Left > sw) {
    LogBadValue(context, OptionId::Left);
    area.Left = 0;
  }
  ok = ReadAreaField(options, OptionId::Top, area.Top);
  if (!ok || area.Top < 0 || area.Top > sh) {
    LogBadValue(context, OptionId::Top);
    area.Top = 0;
  }
  ok = ReadAreaField(options, OptionId::Width, area.Width);
  // A failed reading falls back even when the value still held would fit.
  if (!ok || area.Width <= 0 || area.Right() > sw) {
    LogBadValue(context, OptionId::Width);
    area.Width = static_cast<int32_t>(sw - area.Left);
  }
  ok = ReadAreaField(options, OptionId::Height, area.Height);
  if (!ok || area.Height <= 0 || area.Bottom() > sh) {
    LogBadValue(context, OptionId::Height);
    area.Height = static_cast<int32_t>(sh - area.Top);
  }
}

}  // namespace

// Must run before ReadFormatOptions, which takes the format from the extension of the FileName set
// here.
void ReadCaptureOptions(const OptionList& options, OptionContext& context) {
  JobSettings& s = context.settings;

  s.FullScreen = FlagGiven(options, OptionId::Full);
  s.WorkArea = FlagGiven(options, OptionId::WorkArea);
  s.ActiveWindow = FlagGiven(options, OptionId::Active);
  s.ClientArea = FlagGiven(options, OptionId::Client);

  const std::string_view window = ValueGiven(options, OptionId::Window);
  s.NamedWindow = !window.empty();
  if (s.NamedWindow) s.WindowTitle = window;

  // A monitor stands in for a rectangle too: none is read then.
  s.Monitor = ReadMonitor(options, context);
  // ClientArea is no source of its own, so it does not stop the rectangle from being read. When
  // another source is given, Area keeps what it held.
  if (!s.FullScreen && !s.WorkArea && !s.ActiveWindow && !s.NamedWindow && s.Monitor == 0) {
    ReadExplicitArea(options, context);
  }

  s.CopyToClipboard = FlagGiven(options, OptionId::Clipboard);
  s.DrawCursor = FlagGiven(options, OptionId::Cursor);
  s.InvertFilter = FlagGiven(options, OptionId::Invert);
  s.GrayscaleFilter = FlagGiven(options, OptionId::Grayscale);

  s.DelayMs = ReadIntegerOption(options, context.log, OptionId::Delay);
  s.SeriesCount = ReadIntegerOption(options, context.log, OptionId::Series);
  s.IntervalMs = ReadIntegerOption(options, context.log, OptionId::Interval);
  s.StartIndex = ReadIntegerOption(options, context.log, OptionId::Index);

  s.AddDate = FlagGiven(options, OptionId::Date);
  s.AddTime = FlagGiven(options, OptionId::Time);
  s.Delimiter = ValueGiven(options, OptionId::Delimiter);
  s.Separator = ValueGiven(options, OptionId::Separator);
  s.FileName = ValueGiven(options, OptionId::File);
  s.ToStandardOutput = FlagGiven(options, OptionId::Stdout);
}

}  // namespace glim
