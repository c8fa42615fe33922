#pragma once

#include <string>
#include <vector>

namespace glim {

// A fresh folder for one test, made the current folder while it lives and
// removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

#ifndef _WIN32
// Makes a fresh folder named `prefix` plus six random characters (mode 0700)
// and returns its path; empty when it cannot be made (errno says why). For
// folders that live beyond one test's TempDir: a server's runtime folder.
std::string MakeFreshFolder(const std::string& prefix);
#endif

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

// The messages of a log file: each line without its "<date time>  " prefix
// and its CR LF. Fails the test when a line does not have that layout.
std::vector<std::string> LogMessages(const std::string& path, const std::string& date_time);

}  // namespace glim
