// The output-format options of one command line. Every value is compared as
// text: numbers digit for digit, names and abbreviations without regard to
// case.

#include <string>
#include <string_view>

#include "app/integer_syntax.h"
#include "app/read_options.h"
#include "core/path_syntax.h"

namespace glim {

namespace {

// `text` begins with `prefix`, letters compared without regard to case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The values of a long and a short option, as views into the options: a
// value may be as long as its line, and only its first bytes matter.
struct OptionPair {
  std::string_view long_value, short_value;

  OptionPair(const OptionList& options, const char* long_name, const char* short_name)
      : long_value(options.ValueView(long_name)), short_value(options.ValueView(short_name)) {}

  bool NumberIs(std::string_view number) const {
    return long_value == number || short_value == number;
  }
  bool NameIs(std::string_view name) const {
    return EqualsIgnoringCase(long_value, name) || EqualsIgnoringCase(short_value, name);
  }
  bool NameStartsWith(std::string_view prefix) const {
    return StartsWithIgnoringCase(long_value, prefix) ||
           StartsWithIgnoringCase(short_value, prefix);
  }
};

template <typename Code>
struct WordGroup {
  const char* number;
  const char* name;
  const char* abbreviation;
  Code code;
};

// The first group whose number, name or abbreviation either option matches.
template <typename Code, size_t N>
bool MatchGroups(const OptionPair& values, const WordGroup<Code> (&groups)[N], Code& code) {
  for (const auto& group : groups) {
    if (values.NumberIs(group.number) || values.NameIs(group.name) ||
        values.NameIs(group.abbreviation)) {
      code = group.code;
      return true;
    }
  }
  return false;
}

OutputFormat ReadFormat(const OptionList& options, const std::string& file_name) {
  const std::string_view extension = std::string_view(file_name).substr(ExtensionStart(file_name));
  if (EqualsIgnoringCase(extension, ".BMP")) return OutputFormat::Bmp;
  if (EqualsIgnoringCase(extension, ".JPG")) return OutputFormat::Jpg;
  if (EqualsIgnoringCase(extension, ".GIF")) return OutputFormat::Gif;
  if (EqualsIgnoringCase(extension, ".PNG")) return OutputFormat::Png;
  if (EqualsIgnoringCase(extension, ".TIF")) return OutputFormat::Tif;

  const OptionPair format(options, "/format", "/fm");
  if (format.NumberIs("0") || format.NameIs("BMP")) return OutputFormat::Bmp;
  if (format.NumberIs("1") || format.NameStartsWith("JP")) return OutputFormat::Jpg;
  if (format.NumberIs("2") || format.NameIs("GIF")) return OutputFormat::Gif;
  if (format.NumberIs("3") || format.NameIs("PNG")) return OutputFormat::Png;
  if (format.NumberIs("4") || format.NameStartsWith("TIF")) return OutputFormat::Tif;
  return OutputFormat::Bmp;
}

uint8_t ReadQuality(const OptionList& options, OptionContext& context) {
  const char* name = options.HasValueEntry("/quality") ? "/quality"
                     : options.HasValueEntry("/q")     ? "/q"
                                                       : nullptr;
  if (name == nullptr) return 75;
  const auto value = ReadInteger(options.ValueView(name));
  if (!value || *value < 0 || *value > 100) {
    context.log.WriteLog("Incorrect /quality value. Set to default.");
    return 75;
  }
  return static_cast<uint8_t>(*value);
}

BmpBitDepth ReadBmpDepth(const OptionList& options) {
  static const struct {
    const char* bpp;
    BmpBitDepth depth;
  } kDepths[] = {{"1", BmpBitDepth::Bits1},   {"4", BmpBitDepth::Bits4},
                 {"8", BmpBitDepth::Bits8},   {"15", BmpBitDepth::Bits15},
                 {"16", BmpBitDepth::Bits16}, {"24", BmpBitDepth::Bits24},
                 {"32", BmpBitDepth::Bits32}};
  const std::string_view value = options.ValueView("/bpp");
  for (const auto& d : kDepths) {
    if (value == d.bpp) return d.depth;
  }
  return BmpBitDepth::Device;
}

const WordGroup<ColorReductionMethod> kPalettes[] = {
    {"0", "WINSYSTEM", "S", ColorReductionMethod::WinSystem},
    {"1", "WINHALFTONE", "H", ColorReductionMethod::WinHalftone},
    {"2", "WINSGRAYSCALE", "WG", ColorReductionMethod::WinGrayscale},
    {"3", "MONOCHROME", "M", ColorReductionMethod::Monochrome},
    {"4", "GRAYSCALE", "G", ColorReductionMethod::Grayscale},
    {"5", "NETSCAPE", "N", ColorReductionMethod::Netscape},
    {"6", "OPTIMIZED", "O", ColorReductionMethod::Optimized},
    {"7", "WINOPTIMIZED", "WO", ColorReductionMethod::WinOptimized},
};

const WordGroup<DitherMethod> kDithers[] = {
    {"0", "NEAREST", "N", DitherMethod::Nearest},
    {"1", "FLOYDSTEINBERG", "FS", DitherMethod::FloydSteinberg},
    {"2", "STUCKI", "ST", DitherMethod::Stucki},
    {"3", "SIERRA", "SR", DitherMethod::Sierra},
    {"4", "JARVISJUDICENINKE", "JJN", DitherMethod::JarvisJudiceNinke},
    {"5", "STEVENSONARCHE", "SA", DitherMethod::StevensonArce},
    {"6", "BURKES", "B", DitherMethod::Burkes},
};

int32_t ReadColorBits(const OptionList& options) {
  static const struct {
    const char* colors;
    int32_t bits;
  } kCounts[] = {{"8", 3}, {"16", 4}, {"32", 5}, {"64", 6}, {"128", 7}, {"256", 8}};
  const OptionPair colors(options, "/colors", "/c");
  for (const auto& c : kCounts) {
    if (colors.NumberIs(c.colors)) return c.bits;
  }
  return 5;
}

}  // namespace

void ReadFormatOptions(const OptionList& options, OptionContext& context) {
  JobSettings& s = context.settings;
  s.Format = ReadFormat(options, s.FileName);
  s.JpegQuality = ReadQuality(options, context);
  s.JpegProgressive = options.HasFlag("/progressive") || options.HasFlag("/pr");
  s.BmpDepth = ReadBmpDepth(options);

  s.Palette = ColorReductionMethod::WinOptimized;
  MatchGroups(OptionPair(options, "/palette", "/pt"), kPalettes, s.Palette);
  if (s.Palette == ColorReductionMethod::Optimized) s.ColorBits = ReadColorBits(options);

  s.Dither = DitherMethod::Nearest;
  MatchGroups(OptionPair(options, "/dithering", "/d"), kDithers, s.Dither);

  s.UseRle = options.HasFlag("/rle");
}

}  // namespace glim
