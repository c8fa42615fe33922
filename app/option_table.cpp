/*
 * Builds the option table and answers questions about a line from it. The constexpr builders each
 * fill one kind of entry on top of Named, and a compile-time check ties each entry's position to
 * its id, which Option() relies on to index directly. FormsGiven looks up an entry's long and
 * short names in the OptionList and lets the entry's rule decide which count; FlagGiven and
 * ValueGiven only reduce its result. BadValueLine and UsageName make log and usage text from the
 * same entries.
 */
#include "app/option_table.h"

#include "app/choice_words.h"

namespace glim {

namespace {

// The largest value max_value can hold, so a comparison with it rejects no int32_t as too large.
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();
// BadValueLine puts the option's name in place of the braces, so "/quality" gives "Incorrect
// /quality value. Set to default."
constexpr std::string_view kIncorrect = "Incorrect {} value. Set to default.";

// The fields every kind shares.
constexpr OptionSpec Named(OptionId id, OptionKind kind, std::string_view long_name,
                           std::string_view short_name, UsageSection section,
                           std::string_view argument, std::string_view help) {
  // Value-initialised, so whatever a builder leaves alone is zero or an empty view; an empty
  // bad_value_log, for one, means that a bad value is not logged.
  OptionSpec option{};
  option.id = id;
  option.long_name = long_name;
  option.short_name = short_name;
  option.kind = kind;
  // A starting value: Free, Counter and AreaField replace it, Choice keeps it, and for flags
  // FormsGiven does not look at it.
  option.rule = FormRule::Either;
  option.bad_value_name = BadValueName::Long;
  option.section = section;
  option.argument = argument;
  option.help = help;
  return option;
}

constexpr OptionSpec Flag(OptionId id, std::string_view long_name, std::string_view short_name,
                          UsageSection section, std::string_view help) {
  return Named(id, OptionKind::Flag, long_name, short_name, section, {}, help);
}

// A free text or a file name; `rule` matters only with a short form.
constexpr OptionSpec Free(OptionId id, OptionKind kind, std::string_view long_name,
                          std::string_view short_name, FormRule rule, UsageSection section,
                          std::string_view argument, std::string_view help,
                          std::string_view bad_value_log = {}) {
  OptionSpec option = Named(id, kind, long_name, short_name, section, argument, help);
  option.rule = rule;
  option.bad_value_log = bad_value_log;
  return option;
}

// A number that stands alone: the long form counts when it is given, and a
// value out of [min, max] leaves the default.
constexpr OptionSpec Counter(OptionId id, std::string_view long_name, std::string_view short_name,
                             int32_t default_value, int32_t min_value, int32_t max_value,
                             BadValueName bad_value_name, UsageSection section,
                             std::string_view argument, std::string_view help) {
  OptionSpec option =
      Named(id, OptionKind::Integer, long_name, short_name, section, argument, help);
  // With "/series= /s=5" the empty long value counts and the 5 is ignored.
  option.rule = FormRule::LongGiven;
  option.default_value = default_value;
  option.min_value = min_value;
  option.max_value = max_value;
  option.bad_value_log = kIncorrect;
  option.bad_value_name = bad_value_name;
  return option;
}

// An edge or side of the capture rectangle: its range and default depend on
// the screen and the other fields (see ReadCaptureOptions).
constexpr OptionSpec AreaField(OptionId id, std::string_view long_name, std::string_view short_name,
                               std::string_view help) {
  OptionSpec option =
      Named(id, OptionKind::Integer, long_name, short_name, UsageSection::Capture, "N", help);
  // The short form wins here, unlike in the other integer options. The default and both bounds
  // stay 0 and must not be taken for a real range.
  option.rule = FormRule::ShortNotEmpty;
  option.bad_value_log = kIncorrect;
  return option;
}

// The rule stays Either, so a reader is handed both values when both forms carry one, and can fall
// back on the second if the first names no choice.
constexpr OptionSpec Choice(OptionId id, std::string_view long_name, std::string_view short_name,
                            std::string_view values, std::string_view default_choice,
                            std::string_view argument, std::string_view help) {
  OptionSpec option =
      Named(id, OptionKind::Choice, long_name, short_name, UsageSection::Formats, argument, help);
  option.values = values;
  option.default_choice = default_choice;
  return option;
}

// What the choices offer the completions, and the depths the usage lists.
constexpr JoinedWords kDepthWords = JoinOffered(kDepths, {}, " ");
// The table stores only views, so joined text needs a named constant that lasts as long as the
// table does.
constexpr JoinedWords kDepthHelp = JoinOffered(kDepths, "BMP bits per pixel: ", ", ");
constexpr JoinedWords kPaletteWords = JoinOffered(kPalettes, {}, " ");
constexpr JoinedWords kColorCountWords = JoinOffered(kColorCounts, {}, " ");
constexpr JoinedWords kDitherWords = JoinOffered(kDithers, {}, " ");

using K = OptionKind;
using O = OptionId;
using R = FormRule;
using S = UsageSection;

}  // namespace

// constexpr: built while compiling, so it is in place before any static object reads it.
constexpr std::array<OptionSpec, kOptionCount> kOptionTable = {{
    Flag(O::Select, "/select", "/sel", S::Capture,
         "choose with the mouse: drag a rectangle or click a window"),
    Flag(O::Full, "/full", "/fs", S::Capture, "the whole screen"),
    Flag(O::WorkArea, "/workarea", "/wa", S::Capture, "the work area"),
    Flag(O::Active, "/active", "/a", S::Capture, "the active window, frame included"),
    Free(O::Window, K::Text, "/window", "/win", R::LongNotEmpty, S::Capture, "TITLE",
         "the window with this title, brought to the front"),
    Flag(O::Client, "/client", "/cl", S::Capture, "with /active or /win: the client area only"),
    AreaField(O::Left, "/left", "/l", "left edge of a rectangle in pixels"),
    AreaField(O::Top, "/top", "/t", "top edge"),
    AreaField(O::Width, "/width", "/w", "width"),
    AreaField(O::Height, "/height", "/h", "height"),
    // Its upper bound is the number of monitors.
    Counter(O::Monitor, "/monitor", {}, 0, 1, kNoLimit, BadValueName::Long, S::Capture, "N",
            "monitor N (1 is the primary one)"),
    Flag(O::Cursor, "/cursor", "/cr", S::Capture, "draw the mouse cursor into the capture"),
    Flag(O::Clipboard, "/clipboard", "/cb", S::Capture, "copy the capture to the clipboard"),
    Flag(O::Invert, "/invert", "/inv", S::Capture, "invert the colours"),
    Flag(O::Grayscale, "/grayscale", "/gs", S::Capture, "turn the capture grey"),

    Free(O::File, K::Path, "/file", "/f", R::LongNotEmpty, S::Series, "PATH",
         "the output file (none: nothing is saved)"),
    Flag(O::Stdout, "/stdout", {}, S::Series, "write the image to standard output instead"),
    Counter(O::Delay, "/delay", {}, 0, 0, kNoLimit, BadValueName::FormGiven, S::Series, "MS",
            "wait before the first capture (0)"),
    Counter(O::Series, "/series", "/s", 0, 0, kNoLimit, BadValueName::FormGiven, S::Series, "N",
            "take N captures, numbered in the file names"),
    // Shorter pauses would outrun the grab itself.
    Counter(O::Interval, "/interval", "/i", 1000, 100, kNoLimit, BadValueName::FormGiven, S::Series,
            "MS", "milliseconds between captures (1000)"),
    Counter(O::Index, "/index", "/ix", 0, 0, kNoLimit, BadValueName::FormGiven, S::Series, "N",
            "the first number of a series (0)"),
    Flag(O::Date, "/date", {}, S::Series, "append the date to the file name"),
    Flag(O::Time, "/time", {}, S::Series, "append the time to the file name"),
    Free(O::Delimiter, K::Text, "/del", {}, R::LongGiven, S::Series, "TEXT",
         "replaces the date's and time's other characters"),
    Free(O::Separator, K::Text, "/sep", {}, R::LongGiven, S::Series, "TEXT",
         "stands between the date and the time"),

    Choice(O::Format, "/format", "/fm", "BMP JPG GIF PNG TIF", "BMP", "F",
           "BMP, JPG, GIF, PNG or TIF, or 0 to 4 (BMP)"),
    Counter(O::Quality, "/quality", "/q", 75, 0, 100, BadValueName::Long, S::Formats, "N",
            "JPEG quality, 0 to 100 (75)"),
    Flag(O::Progressive, "/progressive", "/pr", S::Formats, "progressive JPEG"),
    // No name for the default: the depth of the display.
    Choice(O::Bpp, "/bpp", {}, kDepthWords.View(), {}, "N", kDepthHelp.View()),
    Choice(O::Palette, "/palette", "/pt", kPaletteWords.View(), "WINOPTIMIZED", "P",
           "GIF palette (WINOPTIMIZED)"),
    Choice(O::Colors, "/colors", "/c", kColorCountWords.View(), "32", "N",
           "colours of the OPTIMIZED palette (32)"),
    Choice(O::Dithering, "/dithering", "/d", kDitherWords.View(), "NEAREST", "D",
           "GIF dithering (NEAREST)"),
    Flag(O::Rle, "/rle", {}, S::Formats, "GIF compressed by runs instead of LZW"),

    Free(O::Log, K::Path, "/log", {}, R::LongGiven, S::Program, "PATH",
         "write a log of what was done"),
    Free(O::Keys, K::Path, "/keys", {}, R::LongGiven, S::Program, "PATH",
         "write the options of the line", "Failed to write {} file. Please, check the file name."),
    Flag(O::Version, "/version", "/v", S::Program, "show the version and end"),
    Flag(O::Help, "/help", "/?", S::Program, "open the manual and end"),
}};

namespace {

// Option() finds an entry by its id: the entries stand in the order of OptionId.
constexpr bool EntriesStandAtTheirIds() {
  // A missing entry is caught as well as a misplaced one: the array would end in a zeroed element
  // whose id is Select (0), which does not match index 36.
  for (size_t i = 0; i < kOptionTable.size(); ++i) {
    if (static_cast<size_t>(kOptionTable[i].id) != i) return false;
  }
  return true;
}
// Option() does no check of its own, so a new option needs its enumerator and its entry at the
// same position, or the build stops here.
static_assert(EntriesStandAtTheirIds(), "an option table entry is out of the order of OptionId");

}  // namespace

// Adds at most one form per name, which is what keeps GivenForms::Add, which has no bounds check,
// inside its array of two. The returned views are valid only as long as the options they came
// from.
GivenForms FormsGiven(const OptionList& options, const OptionSpec& option) {
  GivenForms given;
  const std::string_view names[] = {option.long_name, option.short_name};
  if (option.kind == OptionKind::Flag) {
    // A flag has no value: either form sets it, whatever the rule, and the
    // first one found is enough (a line may hold millions of entries to look through).
    for (const std::string_view name : names) {
      // An option without a short form has an empty name there, which must not be looked up.
      if (!name.empty() && options.HasFlag(name)) {
        given.Add({name, {}});
        break;
      }
    }
    return given;
  }
  // The optional keeps "not given" apart from "given with an empty value"; LongGiven depends on
  // that difference.
  std::optional<std::string_view> values[2];
  for (size_t i = 0; i < 2; ++i) {
    // A missing short form leaves its slot without a value, so every rule below falls back to the
    // long form alone without a special case.
    if (!names[i].empty()) values[i] = options.FindValue(names[i]);
  }
  // Dereferences the optional, so call it only once values[i] is known to hold something.
  const auto add = [&](size_t i) { given.Add({names[i], *values[i]}); };
  const auto not_empty = [&](size_t i) { return values[i] && !values[i]->empty(); };
  switch (option.rule) {
    case FormRule::Either:
      // Long form first: "/format=XYZ /fm=PNG" yields XYZ and then PNG, while "/format= /fm=PNG"
      // yields PNG alone.
      for (size_t i = 0; i < 2; ++i) {
        if (not_empty(i)) add(i);
      }
      break;
    case FormRule::LongGiven:
      // Tests presence, not content, so an empty value is added as a form. A caller of FormsGiven
      // can thus tell "/del=" (one form, empty value) from no "/del" at all (no form).
      if (values[0]) {
        add(0);
      } else if (values[1]) {
        add(1);
      }
      break;
    case FormRule::LongNotEmpty:
      // "/window= /win=Report" gives Report; if both values are empty, nothing is added and the
      // option counts as not given.
      if (not_empty(0)) {
        add(0);
      } else if (not_empty(1)) {
        add(1);
      }
      break;
    case FormRule::ShortNotEmpty:
      // The mirror image of the case above: "/l=10 /left=20" gives 10, and "/l= /left=20" gives
      // 20.
      if (not_empty(1)) {
        add(1);
      } else if (not_empty(0)) {
        add(0);
      }
      break;
  }
  return given;
}

bool FlagGiven(const OptionList& options, OptionId id) {
  return !FormsGiven(options, Option(id)).empty();
}

// An empty result can mean that no form counts or, under LongGiven, that the counting form is
// empty; use FormsGiven where that matters. The view must not outlive the options.
std::string_view ValueGiven(const OptionList& options, OptionId id) {
  const GivenForms given = FormsGiven(options, Option(id));
  // Under Either this is the long form's value when both are present, as that one was added first.
  return given.empty() ? std::string_view() : given.front().value;
}

// Replaces only the first "{}". The caller picks the name, since the entry's bad_value_name is not
// consulted here.
std::string BadValueLine(const OptionSpec& option, std::string_view name) {
  const std::string_view text = option.bad_value_log;
  const size_t at = text.find("{}");
  // A text without the mark is returned unchanged, so an option with no log text yields an empty
  // string.
  if (at == std::string_view::npos) return std::string(text);
  std::string line(text.substr(0, at));
  line += name;
  // The 2 skips the braces themselves.
  line += text.substr(at + 2);
  return line;
}

// The placeholder follows the long form only: the series entry reads "/series=N, /s", and
// "/stdout", with neither argument nor short form, stays as it is.
std::string UsageName(const OptionSpec& option) {
  std::string name(option.long_name);
  if (!option.argument.empty()) {
    name += '=';
    name += option.argument;
  }
  if (!option.short_name.empty()) {
    name += ", ";
    name += option.short_name;
  }
  return name;
}

}  // namespace glim
