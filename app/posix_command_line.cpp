#include "app/posix_command_line.h"

#include <string_view>

namespace glim {

namespace {

std::string QuoteValueIfNeeded(std::string_view arg) {
  if (arg.empty() || arg[0] != '/') return std::string(arg);
  const size_t eq = arg.find('=');
  if (eq == std::string_view::npos) return std::string(arg);
  const std::string_view value = arg.substr(eq + 1);
  const bool needs_quotes = value.find_first_of(" /") != std::string_view::npos &&
                            value.find('"') == std::string_view::npos;
  if (!needs_quotes) return std::string(arg);
  std::string out(arg.substr(0, eq + 1));
  out += '"';
  out += value;
  out += '"';
  return out;
}

}  // namespace

ProcessCommandLine RebuildPosixCommandLine(int argc, const char* const* argv) {
  ProcessCommandLine result;
  std::string_view program = argc > 0 && argv[0] != nullptr ? argv[0] : "glim";
  const size_t slash = program.rfind('/');
  if (slash != std::string_view::npos) program = program.substr(slash + 1);
  result.Text = std::string(program);
  for (int i = 1; i < argc; ++i) {
    result.Text += ' ';
    result.Text += QuoteValueIfNeeded(argv[i]);
  }
  if (argc > 1) {
    result.FirstArgument = argv[1];
    result.HasFirstArgument = true;
  }
  return result;
}

}  // namespace glim
