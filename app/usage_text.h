#pragma once

namespace glim {

// The usage: the synopsis, every option on one line, and where the manual is.
const char* UsageText();

}  // namespace glim
