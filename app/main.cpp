/*
 * Starts the platform, takes the command line either as the system's raw text or from argv, and
 * returns the status of RunProgram.
 */
#include "app/posix_command_line.h"
#include "app/posix_flags.h"
#include "app/program.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  glim::PlatformStartUp();
  auto desktop = glim::CreatePlatformDesktop();
  glim::ProcessCommandLine command_line;
  if (const auto raw = glim::PlatformRawCommandLine()) {
    // The system's own text, exactly as it was passed (Windows).
    command_line.Text = *raw;
    const auto first = glim::PlatformFirstArgument();
    command_line.HasFirstArgument = first.has_value();
    if (first) command_line.FirstArgument = *first;
  } else {
    // A flag answered here sets the exit status, and the program itself never runs.
    if (const auto status = glim::AnswerPosixFlag(argc, argv, *desktop)) return *status;
    command_line = glim::PosixCommandLine(argc, argv);
  }
  return glim::RunProgram(*desktop, command_line);
}
