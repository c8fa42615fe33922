// The output-format options of one command line. Every value is compared as
// text: numbers digit for digit, names and abbreviations without regard to
// case.

#include <optional>
#include <string>
#include <string_view>

#include "app/choice_words.h"
#include "app/integer_option.h"
#include "app/option_table.h"
#include "app/read_options.h"
#include "core/path_syntax.h"
#include "output/output_formats.h"

namespace glim {

namespace {

// `text` begins with `prefix`, letters compared without regard to case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The values of a choice option, as views into the options: a value may be
// as long as its line, and only its first bytes matter.
class ChoiceValues {
 public:
  ChoiceValues(const OptionList& options, OptionId id) : given_(FormsGiven(options, Option(id))) {}
  // A default, which no form gives; an empty one names nothing.
  explicit ChoiceValues(std::string_view value) {
    if (!value.empty()) given_.Add({{}, value});
  }

  bool NumberIs(std::string_view number) const {
    for (const GivenForm& form : given_) {
      if (form.value == number) return true;
    }
    return false;
  }
  bool NameIs(std::string_view name) const {
    for (const GivenForm& form : given_) {
      if (EqualsIgnoringCase(form.value, name)) return true;
    }
    return false;
  }
  bool NameStartsWith(std::string_view prefix) const {
    for (const GivenForm& form : given_) {
      if (StartsWithIgnoringCase(form.value, prefix)) return true;
    }
    return false;
  }

 private:
  GivenForms given_;
};

// The first group whose number, name or abbreviation one of the values matches.
template <typename Code, size_t N>
std::optional<Code> MatchGroups(const ChoiceValues& values, const WordGroup<Code> (&groups)[N]) {
  for (const auto& group : groups) {
    if (values.NumberIs(group.number) || (!group.name.empty() && values.NameIs(group.name)) ||
        (!group.abbreviation.empty() && values.NameIs(group.abbreviation))) {
      return group.code;
    }
  }
  return std::nullopt;
}

// The value the line chooses, else the table's default; nothing when neither
// names one.
template <typename Code, size_t N>
std::optional<Code> Choose(const OptionList& options, OptionId id,
                           const WordGroup<Code> (&groups)[N]) {
  const std::optional<Code> chosen = MatchGroups(ChoiceValues(options, id), groups);
  return chosen ? chosen : MatchGroups(ChoiceValues(Option(id).default_choice), groups);
}

std::optional<OutputFormat> MatchFormat(const ChoiceValues& format) {
  for (const OutputFormatInfo& info : kOutputFormats) {
    const bool named =
        info.name_is_prefix ? format.NameStartsWith(info.name) : format.NameIs(info.name);
    if (format.NumberIs(info.number) || named) return info.format;
  }
  return std::nullopt;
}

OutputFormat ReadFormat(const OptionList& options, const std::string& file_name) {
  const std::string_view extension = std::string_view(file_name).substr(ExtensionStart(file_name));
  for (const OutputFormatInfo& info : kOutputFormats) {
    if (EqualsIgnoringCase(extension, info.extension)) return info.format;
  }
  const std::optional<OutputFormat> chosen = MatchFormat(ChoiceValues(options, OptionId::Format));
  if (chosen) return *chosen;
  return MatchFormat(ChoiceValues(Option(OptionId::Format).default_choice)).value();
}

}  // namespace

void ReadFormatOptions(const OptionList& options, OptionContext& context) {
  JobSettings& s = context.settings;
  s.Format = ReadFormat(options, s.FileName);
  s.JpegQuality = static_cast<uint8_t>(ReadIntegerOption(options, context.log, OptionId::Quality));
  s.JpegProgressive = FlagGiven(options, OptionId::Progressive);
  // The depth's default has no name: the display's own.
  s.BmpDepth = Choose(options, OptionId::Bpp, kDepths).value_or(BmpBitDepth::Device);

  s.Palette = Choose(options, OptionId::Palette, kPalettes).value();
  if (s.Palette == ColorReductionMethod::Optimized) {
    s.ColorBits = Choose(options, OptionId::Colors, kColorCounts).value();
  }
  s.Dither = Choose(options, OptionId::Dithering, kDithers).value();

  s.UseRle = FlagGiven(options, OptionId::Rle);
}

}  // namespace glim
