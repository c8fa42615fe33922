#pragma once

#include <string_view>

// The product's name, as the version box, the message boxes and the TIFF
// files' Software entry give it. A macro as well, for texts joined with it
// at compile time.
#define GLIM_PRODUCT_NAME "Glimmerstroke"

namespace glim {

inline constexpr char kProductName[] = GLIM_PRODUCT_NAME;

// Every line the program says on its error channel begins with its name.
inline constexpr std::string_view kMessagePrefix = "glim: ";

}  // namespace glim
