#include "core/quoted_name.h"

namespace glim {

std::string QuotedName(std::string_view name) {
  if (name.size() <= kQuotedNameLimit) return std::string(name);
  size_t cut = kQuotedNameLimit;
  // Back up over continuation bytes (10xxxxxx) to the start of a character,
  // no further than a character's longest run of them.
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80; ++i) {
    --cut;
  }
  std::string quoted(name.substr(0, cut));
  quoted += "... (";
  quoted += std::to_string(name.size());
  quoted += " bytes)";
  return quoted;
}

}  // namespace glim
