/*
 * Tokenizes a command line and passes its options to the readers, capture before format; an empty
 * line stops before tokenizing.
 */
#include "app/read_options.h"

#include "app/tokenizer.h"

namespace glim {

bool ReadOptions(const OptionList& options, OptionContext& context) {
  if (ReadCaptureOptions(options, context)) return true;
  ReadFormatOptions(options, context);
  return false;
}

bool ParseCommandLine(std::string_view line, OptionContext& context) {
  if (line.empty()) return false;
  return ReadOptions(TokenizeCommandLine(line), context);
}

}  // namespace glim
