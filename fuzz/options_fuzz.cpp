// The tokenizer and both option readers on command lines from the fuzzer:
// each line of the input is read like a script's line, into the same
// settings, on a 1024x768 scripted desktop. After every line the settings
// must lie in their documented ranges.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/log_file.h"
#include "app/read_options.h"
#include "app/tokenizer.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/path_guard.h"
#include "fuzz/scratch_folder.h"
#include "tests/support/test_desktop.h"

namespace glim::fuzz {
namespace {

// The length test comes first because the subtraction would wrap around for a text shorter than
// the suffix.
bool EndsWithIgnoringCase(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringCase(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

// Tests properties that hold for any line, without predicting the exact options, so it needs no
// second tokenizer to compare with.
void CheckTokens(std::string_view line) {
  const OptionList options = TokenizeCommandLine(line);
  size_t slashes = 0;
  for (char c : line) slashes += c == '/';
  // The slash count is only an upper limit, as a slash may also be part of an option's text: "/a
  // /b" may give two options or fewer, not three.
  if (options.Entries().size() > slashes) Finding("tokenizer: more options than \"/\"");
  for (const std::string& entry : options.Entries()) {
    if (entry.empty() || entry.front() != '/') Finding("tokenizer: option without \"/\"");
    if (entry.find('"') != std::string::npos) Finding("tokenizer: a quote kept in an option");
  }
}

// Every field of the settings as text, to see whether a line changed any.
std::string Fingerprint(const JobSettings& s) {
  // The zero bytes keep neighbouring strings apart, so moving a character from the end of one to
  // the start of the next still changes the result. The commas do the same for the numbers. A
  // field added to JobSettings must be added here too, or a change to it goes unnoticed.
  std::string text = s.LogFileName + '\0' + s.WindowTitle + '\0' + s.Delimiter + '\0' +
                     s.Separator + '\0' + s.FileName + '\0';
  for (int32_t v : {int32_t{s.LogEnabled},
                    int32_t{s.FullScreen},
                    int32_t{s.WorkArea},
                    int32_t{s.ActiveWindow},
                    int32_t{s.ClientArea},
                    int32_t{s.NamedWindow},
                    s.Area.Left,
                    s.Area.Top,
                    s.Area.Width,
                    s.Area.Height,
                    int32_t{s.CopyToClipboard},
                    int32_t{s.DrawCursor},
                    int32_t{s.InvertFilter},
                    int32_t{s.GrayscaleFilter},
                    s.SeriesCount,
                    s.IntervalMs,
                    s.StartIndex,
                    int32_t{s.AddDate},
                    int32_t{s.AddTime},
                    static_cast<int32_t>(s.Format),
                    int32_t{s.JpegQuality},
                    int32_t{s.JpegProgressive},
                    static_cast<int32_t>(s.BmpDepth),
                    static_cast<int32_t>(s.Palette),
                    s.ColorBits,
                    static_cast<int32_t>(s.Dither),
                    int32_t{s.UseRle}})
    text += std::to_string(v) + ',';
  return text;
}

// Runs after each non-empty line that does not end the run. Settings carry over from line to line,
// so the ranges must hold for the defaults and for values set earlier, not just for what the last
// line named.
void CheckSettings(const JobSettings& s, const ScreenSize& screen, int32_t previous_bits,
                   Desktop& desktop) {
  if (s.SeriesCount < 0) Finding("SeriesCount %d", s.SeriesCount);
  if (s.IntervalMs < 100) Finding("IntervalMs %d", s.IntervalMs);
  if (s.StartIndex < 0) Finding("StartIndex %d", s.StartIndex);
  if (s.JpegQuality > 100) Finding("JpegQuality %d", s.JpegQuality);
  if (static_cast<int>(s.Format) > 4) Finding("Format code %d", static_cast<int>(s.Format));
  if (static_cast<int>(s.BmpDepth) > 7) Finding("BmpDepth code %d", static_cast<int>(s.BmpDepth));
  const int palette = static_cast<int>(s.Palette);
  if (palette < 1 || palette > 8) Finding("Palette code %d", palette);
  if (static_cast<int>(s.Dither) > 6) Finding("Dither code %d", static_cast<int>(s.Dither));
  // Only the optimized palette may alter ColorBits, and then it must be 3 to 8. With another
  // palette in force the value must equal `previous_bits`, taken just before the line was parsed,
  // even if that line also switched the palette.
  if (s.Palette == ColorReductionMethod::Optimized) {
    if (s.ColorBits < 3 || s.ColorBits > 8) Finding("ColorBits %d", s.ColorBits);
  } else if (s.ColorBits != previous_bits) {
    Finding("ColorBits changed from %d to %d without the optimized palette", previous_bits,
            s.ColorBits);
  }
  if (s.NamedWindow && s.WindowTitle.empty()) Finding("a named window without a title");
  if (s.LogEnabled && !desktop.IsExistingFile(s.LogFileName))
    Finding("logging to \"%s\", which does not exist", s.LogFileName.c_str());
  // The file's extension decides the format.
  static const struct {
    const char* extension;
    OutputFormat format;
  } kExtensions[] = {{".bmp", OutputFormat::Bmp},
                     {".jpg", OutputFormat::Jpg},
                     {".gif", OutputFormat::Gif},
                     {".png", OutputFormat::Png},
                     {".tif", OutputFormat::Tif}};
  // Each extension is four characters long, so name[size - 5] is the character before the dot. A
  // name that is only an extension, such as ".bmp" or "shots/.bmp", is exempt, and the size test
  // must precede the index. For "a.bmp" the index is 0, the "a", so the format must be Bmp.
  for (const auto& e : kExtensions) {
    const std::string& name = s.FileName;
    if (EndsWithIgnoringCase(name, e.extension) && name.size() > 4 &&
        name[name.size() - 5] != '/' && s.Format != e.format)
      Finding("\"%s\" gives format %d", name.c_str(), static_cast<int>(s.Format));
  }
  // These modes do not take their region from the pixel rectangle, so it goes unchecked. Any check
  // meant for every mode has to stand above this return.
  if (s.FullScreen || s.WorkArea || s.ActiveWindow || s.NamedWindow) return;
  // A rectangle given in pixels ends inside the screen.
  const CaptureRect& a = s.Area;
  // Touching the far edge is allowed: on a screen 1024 wide, a left or right edge of 1024 passes
  // and 1025 is a finding.
  if (a.Left < 0 || a.Left > screen.Width || a.Top < 0 || a.Top > screen.Height || a.Width < 0 ||
      a.Height < 0 || a.Right() > screen.Width || a.Bottom() > screen.Height)
    Finding("area %d,%d %dx%d on a %dx%d screen", a.Left, a.Top, a.Width, a.Height, screen.Width,
            screen.Height);
}

}  // namespace

// Desktop, settings and log are new for every input but shared by all its lines, so a later line
// meets what earlier ones set. Each line is tokenized on its own, then parsed, and its effects are
// compared with a snapshot taken just before.
int FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Must come before the folder is entered and any line is parsed, since parsing acts on what the
  // script names.
  if (!ScriptStaysInside(input)) return -1;  // never keep such an input
  static size_t runs = 0;
  ScratchFolder& folder = ScratchFolder::Enter();
  // The counter lasts for the whole process. Between clearings the folder is reused, so an input
  // may find files left by earlier ones.
  if (++runs % 256 == 0) folder.Clear();

  TestDesktop desktop;
  JobSettings settings;
  LogFile log(desktop, settings);
  OptionContext context{desktop, settings, log};
  size_t start = 0;
  // The "<=" lets an empty input, or one ending in a newline, supply a final empty line: "a\n"
  // gives "a" and then "". After the last line `start` is size + 1, which ends the loop.
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    // Advanced before the body, so the `continue` for empty lines cannot repeat the same line.
    start = end + 1;
    CheckTokens(line);
    const int32_t previous_bits = settings.ColorBits;
    const std::string before = Fingerprint(settings);
    // Counts are taken before parsing because the desktop's lists keep growing over the lines;
    // only growth during this line counts.
    const size_t boxes = desktop.MessageBoxes.size();
    const size_t opened = desktop.ShellOpened.size();
    const bool ends = ParseCommandLine(line, context);
    const bool shown = desktop.MessageBoxes.size() > boxes || desktop.ShellOpened.size() > opened;
    // Checked both ways: ending the run without showing anything is a finding, and so is showing
    // something and carrying on.
    if (ends != shown) Finding("the run ends: %d; version box or help file: %d", ends, shown);
    if (ends) break;
    if (line.empty()) {
      // An empty line must have no effect at all. The range checks are skipped for it, as the
      // settings are the same as before.
      if (Fingerprint(settings) != before) Finding("an empty line changed the settings");
      continue;
    }
    CheckSettings(settings, desktop.GetScreenSize(), previous_bits, desktop);
  }
  return 0;
}

}  // namespace glim::fuzz
