#include "capture/posix/posix_desktop.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "capture/posix/posix_output_file.h"
#include "core/pixel_memory.h"

namespace glim {

namespace {

// Transparent huge pages are often enabled "on request" only.
void AdviseHugePages(void* block, size_t size) { madvise(block, size, MADV_HUGEPAGE); }

}  // namespace

PosixDesktop::PosixDesktop() {
  // Date and time texts follow the locale of the environment.
  std::setlocale(LC_ALL, "");
  SetLargeBlockAdvice(&AdviseHugePages);
  // Past a file size limit (ulimit -f) a write then fails with EFBIG and the
  // save is reported, instead of the signal ending the whole run.
  std::signal(SIGXFSZ, SIG_IGN);
}

void PosixDesktop::ReportFailure(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<OutputFile> PosixDesktop::CreateOutputFile(const std::string& path) {
  return CreatePosixOutputFile(path);
}

void PosixDesktop::Pause(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::tm PosixDesktop::LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

namespace {

std::string Strftime(const char* format, const std::tm& when) {
  char buffer[256];
  const size_t n = std::strftime(buffer, sizeof buffer, format, &when);
  return std::string(buffer, n);
}

}  // namespace

std::string PosixDesktop::FormatShortDate(const std::tm& when) { return Strftime("%x", when); }

std::string PosixDesktop::FormatLongTime(const std::tm& when) { return Strftime("%X", when); }

bool PosixDesktop::IsExistingFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

std::string ResolveFolderPath(const std::string& current_folder, const std::string& folder) {
  const std::string joined =
      !folder.empty() && folder[0] == '/' ? folder : current_folder + "/" + folder;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full = "/";
  for (const auto& part : parts) full += part + "/";
  return full;
}

std::string PosixDesktop::FullFolderPath(const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') return ResolveFolderPath("/", folder);
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // The current folder has been removed (or cannot be named): a relative
    // folder stays relative, so it is made, or fails, where the process
    // really is, and is never taken from the root instead.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return folder;
    buffer.resize(buffer.size() * 2);
  }
  return ResolveFolderPath(buffer.data(), folder);
}

bool PosixDesktop::CreateFolderTree(const std::string& full_path, std::string* problem) {
  if (full_path.find('\0') != std::string::npos) {
    *problem = kNulInPath;
    return false;
  }
  for (size_t pos = 1; pos <= full_path.size(); ++pos) {
    if (pos != full_path.size() && full_path[pos] != '/') continue;
    const std::string prefix = full_path.substr(0, pos);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      *problem = std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(full_path.c_str(), &st) != 0) {
    *problem = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *problem = std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

std::string PosixDesktop::ProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "glim";
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace glim
