#pragma once

#include <string>
#include <vector>

namespace glim::test {

// Watches folders (not their subfolders) through inotify for the names that
// appear in them (made or moved in) and the names that go (removed or moved
// out), from its start on: whether a file came and went between two looks.
class FolderWatch {
 public:
  explicit FolderWatch(const std::vector<std::string>& folders);
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // Empty when every folder is watched; else what failed.
  const std::string& Problem() const { return problem_; }

  // Reads what happened so far; the paths of the names that appeared and
  // went, in order, including hidden ones.
  void Collect();
  const std::vector<std::string>& Appeared() const { return appeared_; }
  const std::vector<std::string>& Went() const { return went_; }

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::string>> watches_;
  std::vector<std::string> appeared_;
  std::vector<std::string> went_;
  std::string problem_;
};

}  // namespace glim::test
