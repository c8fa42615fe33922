#include "app/posix_command_line.h"
#include "app/program.h"
#include "capture/x11/x11_desktop.h"

int main(int argc, char** argv) {
  auto desktop = glim::CreateX11Desktop();
  return glim::RunProgram(*desktop, glim::RebuildPosixCommandLine(argc, argv));
}
