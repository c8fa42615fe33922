/*
 * Gives tests a folder of their own and helpers to read and write files in it. TempDir changes the
 * current folder of the whole process, so relative paths in the helpers and in the tested code
 * lead into it while it lives. Nested ones must end in reverse order, as each returns to the
 * folder it found.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace glim {

TempDir::TempDir() {
  // A fresh name, made exclusively: create_directory fails on an existing one.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; path_.empty(); ++attempt) {
    // Attempts 0 to 99 are made; so many failures point to an unusable base folder, not to name
    // clashes.
    if (attempt == 100) std::abort();
    const auto candidate = base / ("glim-test-" + std::to_string(random() % 1000000000));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.string();
  }
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leaves the folder first, since some systems refuse to remove a current folder. The error_code
  // overloads keep failures here from throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  // Folders a test made read-only must become writable again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

#ifndef _WIN32
std::string MakeFreshFolder(const std::string& prefix) {
  std::string pattern = prefix + "-XXXXXX";
  // mkdtemp replaces the six X's in place, so `pattern` then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}
#endif

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> LogMessages(const std::string& path, const std::string& date_time) {
  std::vector<std::string> messages;
  const std::string text = ReadFileBytes(path);
  const std::string prefix = date_time + "  ";
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "log line without CR LF: " << text.substr(start);
      break;
    }
    const std::string line = text.substr(start, end - start);
    // A wrong prefix fails the test but reading goes on with the next line; a missing CR LF stops
    // it, as no next line can be found.
    if (line.compare(0, prefix.size(), prefix) != 0) {
      ADD_FAILURE() << "log line without the date-time prefix \"" << prefix << "\": " << line;
    } else {
      messages.push_back(line.substr(prefix.size()));
    }
    start = end + 2;
  }
  return messages;
}

}  // namespace glim
