#pragma once

#include <string_view>

#include "app/option_list.h"

namespace glim {

// Splits one command line into options, each beginning with "/". Text before
// the first "/" is not looked at; between double quotes "/" and blanks are
// ordinary characters and the quotes themselves are dropped.
OptionList TokenizeCommandLine(std::string_view text);

}  // namespace glim
