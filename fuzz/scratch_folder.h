#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace glim::fuzz {

// The current folder of a target whose program writes files: a fresh folder
// eight levels below a new one in $TMPDIR, so that even a path that escaped
// the input filter with a few ".." stays inside. Removed at exit; emptied by
// Clear() between inputs.
class ScratchFolder {
 public:
  static ScratchFolder& Enter() {
    static ScratchFolder folder;
    return folder;
  }

  void Clear() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(work_, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }

 private:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/glim-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("glim fuzz: cannot create a scratch folder");
      std::abort();
    }
    root_ = pattern;
    work_ = root_ + "/1/2/3/4/5/6/7/8/work";
    std::filesystem::create_directories(work_);
    if (::chdir(work_.c_str()) != 0) {
      std::perror("glim fuzz: cannot enter the scratch folder");
      std::abort();
    }
    // At exit the folder object may already be destroyed: keep the path in plain storage.
    static char root_at_exit[4096];
    std::snprintf(root_at_exit, sizeof root_at_exit, "%s", root_.c_str());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root_at_exit, ignored);
    });
  }

  std::string root_;
  std::string work_;
};

}  // namespace glim::fuzz
