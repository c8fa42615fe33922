/*
 * Turns argv into an OptionList, closing each option when the next one starts or the arguments
 * end.
 */
#include "app/posix_command_line.h"

#include <string>
#include <string_view>

namespace glim {

ProcessCommandLine PosixCommandLine(int argc, const char* const* argv) {
  ProcessCommandLine result;
  OptionList& options = result.Options.emplace();
  bool open = false;  // an option has begun and may go on in the next argument
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (!arg.empty() && arg[0] == '/') {
      options.Close();
      options.Append(arg);
      open = true;
    } else if (open && !arg.empty()) {
      options.Append(" ");
      options.Append(arg);
    }
  }
  options.Close();
  // Kept raw even when it begins with "/", because RunProgram first tests it as a script file's
  // path.
  if (argc > 1 && argv[1] != nullptr) {
    result.FirstArgument = argv[1];
    result.HasFirstArgument = true;
  }
  return result;
}

}  // namespace glim
