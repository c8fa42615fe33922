#pragma once

#include <cstdint>

namespace glim {

struct RgbColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;

  bool operator==(const RgbColor& o) const {
    return Red == o.Red && Green == o.Green && Blue == o.Blue;
  }
  bool operator!=(const RgbColor& o) const { return !(*this == o); }
};

inline constexpr RgbColor kBlack{0, 0, 0};
inline constexpr RgbColor kWhite{255, 255, 255};

}  // namespace glim
