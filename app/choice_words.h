#pragma once

// The words that choose a value of /bpp, /palette, /colors and /dithering. The
// format reader matches a line's values against these tables, and the option
// table builds from them the words it offers the completions and the depths its
// usage lists, so a word added here reaches all of them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/enums.h"

namespace glim {

// The names of one value: a number, a name and an abbreviation (empty when
// the value has none).
template <typename Code>
struct WordGroup {
  std::string_view number;
  std::string_view name;
  std::string_view abbreviation;
  Code code;

  // The word the completions offer: the name, or the number of a value that has none.
  constexpr std::string_view Offered() const { return name.empty() ? number : name; }
};

inline constexpr WordGroup<BmpBitDepth> kDepths[] = {
    {"1", {}, {}, BmpBitDepth::Bits1},   {"4", {}, {}, BmpBitDepth::Bits4},
    {"8", {}, {}, BmpBitDepth::Bits8},   {"15", {}, {}, BmpBitDepth::Bits15},
    {"16", {}, {}, BmpBitDepth::Bits16}, {"24", {}, {}, BmpBitDepth::Bits24},
    {"32", {}, {}, BmpBitDepth::Bits32}};

inline constexpr WordGroup<ColorReductionMethod> kPalettes[] = {
    {"0", "WINSYSTEM", "S", ColorReductionMethod::WinSystem},
    {"1", "WINHALFTONE", "H", ColorReductionMethod::WinHalftone},
    {"2", "WINSGRAYSCALE", "WG", ColorReductionMethod::WinGrayscale},
    {"3", "MONOCHROME", "M", ColorReductionMethod::Monochrome},
    {"4", "GRAYSCALE", "G", ColorReductionMethod::Grayscale},
    {"5", "NETSCAPE", "N", ColorReductionMethod::Netscape},
    {"6", "OPTIMIZED", "O", ColorReductionMethod::Optimized},
    {"7", "WINOPTIMIZED", "WO", ColorReductionMethod::WinOptimized},
};

// Colours as bits per index.
inline constexpr WordGroup<int32_t> kColorCounts[] = {{"8", {}, {}, 3},   {"16", {}, {}, 4},
                                                      {"32", {}, {}, 5},  {"64", {}, {}, 6},
                                                      {"128", {}, {}, 7}, {"256", {}, {}, 8}};

inline constexpr WordGroup<DitherMethod> kDithers[] = {
    {"0", "NEAREST", "N", DitherMethod::Nearest},
    {"1", "FLOYDSTEINBERG", "FS", DitherMethod::FloydSteinberg},
    {"2", "STUCKI", "ST", DitherMethod::Stucki},
    {"3", "SIERRA", "SR", DitherMethod::Sierra},
    {"4", "JARVISJUDICENINKE", "JJN", DitherMethod::JarvisJudiceNinke},
    {"5", "STEVENSONARCHE", "SA", DitherMethod::StevensonArce},
    {"6", "BURKES", "B", DitherMethod::Burkes},
};

// A text joined while compiling, for the option table to point into. Writing
// past its capacity is no constant expression, so a list grown too long fails
// to compile.
class JoinedWords {
 public:
  static constexpr size_t kCapacity = 128;

  constexpr void Append(std::string_view text) {
    for (const char c : text) text_[size_++] = c;
  }
  constexpr std::string_view View() const { return {text_, size_}; }

 private:
  char text_[kCapacity] = {};
  size_t size_ = 0;
};

// `before`, then the offered word of each group, `between` separating them.
template <typename Code, size_t N>
constexpr JoinedWords JoinOffered(const WordGroup<Code> (&groups)[N], std::string_view before,
                                  std::string_view between) {
  JoinedWords joined;
  joined.Append(before);
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) joined.Append(between);
    joined.Append(groups[i].Offered());
  }
  return joined;
}

}  // namespace glim
