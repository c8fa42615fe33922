#include "tests/support/program_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace glim {

namespace {

// Neither the system's /tmp (a portal's namespace covers it) nor TMPDIR
// (which may lie in a home of mode 0700).
constexpr const char* kFolderPrefix = "/var/tmp/glim-program";

}  // namespace

ProgramCopy::ProgramCopy(const std::string& program) {
  folder_ = MakeFreshFolder(kFolderPrefix);
  if (folder_.empty()) {
    problem_ = "cannot make a folder under /var/tmp: " + std::string(std::strerror(errno));
    return;
  }
  // The folder starts at 0700; others must enter it and run what it holds.
  if (chmod(folder_.c_str(), 0755) != 0) {
    problem_ = "cannot open " + folder_ + " to everyone: " + std::strerror(errno);
    return;
  }
  const std::string copy = folder_ + "/" + std::filesystem::path(program).filename().string();
  std::error_code ec;
  if (!std::filesystem::copy_file(program, copy, ec)) {
    problem_ = "cannot copy " + program + " to " + copy + ": " + ec.message();
    return;
  }
  if (chmod(copy.c_str(), 0755) != 0) {
    problem_ = "cannot make " + copy + " runnable by everyone: " + std::strerror(errno);
    return;
  }
  path_ = copy;
}

ProgramCopy::~ProgramCopy() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace glim
