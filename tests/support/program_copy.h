#pragma once

#include <string>

namespace glim {

// A copy of a program of the build, for a test that runs it as another user
// (nobody) or inside a mount namespace whose /tmp is private. The build may
// lie where neither reaches it: in a home of mode 0700, or under /tmp. The
// copy sits in a fresh folder of its own under /var/tmp, which every user
// may enter and a private /tmp does not cover; the folder goes with it.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& program);
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  // The copy's path; empty when it could not be made, and Problem says why.
  const std::string& Path() const { return path_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string folder_;
  std::string path_;
  std::string problem_;
};

}  // namespace glim
