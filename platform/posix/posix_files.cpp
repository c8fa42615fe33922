#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_files.h"
#include "platform/posix/posix_desktop.h"
#include "platform/posix/posix_output_file.h"

namespace glim {

bool PlatformIsExistingFile(const std::string& path) {
  struct stat st{};
  return !path.empty() && path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

std::FILE* PlatformOpenScriptFile(const std::string& path, std::string* problem) {
  if (path.find('\0') != std::string::npos) {
    *problem = std::strerror(ENOENT);
    return nullptr;
  }
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    struct stat st{};
    // A socket does not open at all (ENXIO): say what it is.
    const bool socket = stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    *problem = socket ? "it is a socket, not a file" : std::strerror(error);
    return nullptr;
  }
  struct stat st{};
  int first = EOF;  // a byte read ahead from a pipe, handed back below
  if (fstat(fd, &st) != 0) {
    *problem = std::strerror(errno);
  } else if (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd))) {
    problem->clear();
  } else if (S_ISFIFO(st.st_mode)) {
    // A pipe tells apart "nothing yet" (EAGAIN: someone writes) from "no
    // writer and nothing in it" (0) only by a read.
    unsigned char byte = 0;
    ssize_t n = 0;
    do {
      n = read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
      first = byte;
      problem->clear();
    } else if (n < 0 && errno == EAGAIN) {
      problem->clear();
    } else if (n == 0) {
      *problem = "it is a named pipe that no program writes to";
    } else {
      *problem = std::strerror(errno);
    }
  } else if (S_ISSOCK(st.st_mode)) {
    *problem = "it is a socket, not a file";
  } else {
    *problem = "it is a device, not a file";
  }
  if (!problem->empty()) {
    close(fd);
    return nullptr;
  }
  // From here the reads wait for the writer, as a pipe into a filter does.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    *problem = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  if (first != EOF) (void)std::ungetc(first, file);
  return file;
}

namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const auto& part : parts) path += "/" + part;
  return path.empty() ? std::string("/") : path;
}

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string ResolveFolderPath(const std::string& current_folder, const std::string& folder) {
  const std::string joined =
      !folder.empty() && folder[0] == '/' ? folder : current_folder + "/" + folder;
  std::vector<std::string> parts;
  // Once a ".." cannot be taken as the system takes it, the rest stays as
  // written, and creating the folder fails with the system's reason.
  bool as_written = false;
  for (auto& part : Parts(joined)) {
    if (part != ".." || as_written) {
      parts.push_back(std::move(part));
      continue;
    }
    if (!parts.empty()) {
      const std::string so_far = Joined(parts);
      struct stat st{};
      const bool exists = lstat(so_far.c_str(), &st) == 0;
      const int error = errno;
      if (exists && S_ISLNK(st.st_mode)) {
        // The system goes up from where the link leads, not back past its name.
        char* real = realpath(so_far.c_str(), nullptr);
        if (real != nullptr) {
          parts = Parts(real);
          std::free(real);
        } else {
          as_written = true;
        }
      } else if (exists ? !S_ISDIR(st.st_mode) : error != ENOENT) {
        as_written = true;
      }
      // A folder that does not exist yet is left by the text: it is the
      // folder after the ".." that will be created.
    }
    if (as_written) {
      parts.push_back(std::move(part));
    } else if (!parts.empty()) {
      parts.pop_back();
    }
  }
  std::string full = Joined(parts);
  if (full.back() != '/') full += '/';
  return full;
}

std::string PlatformFullFolderPath(const std::string& folder) {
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

bool PlatformCreateFolderTree(const std::string& full_path, std::string* problem) {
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
  struct stat st{};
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

std::unique_ptr<OutputFile> PlatformCreateOutputFile(const std::string& path) {
  return CreatePosixOutputFile(path);
}

}  // namespace glim
