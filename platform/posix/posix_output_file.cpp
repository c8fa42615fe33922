#include "platform/posix/posix_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/path_syntax.h"

namespace glim {

namespace {

[[noreturn]] void Fail(int error) { throw FileError(std::strerror(error)); }

// The named temporary file under way, for the signal handlers. One at a time:
// the program is single-threaded and saves one file after the other.
char g_pending_name[4096];
std::atomic<bool> g_pending{false};

extern "C" void RemovePendingAndDie(int signal_number) {
  if (g_pending.load()) unlink(g_pending_name);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void InstallCleanupHandlersOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old{};
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction act{};
      act.sa_handler = &RemovePendingAndDie;
      sigemptyset(&act.sa_mask);
      sigaction(s, &act, nullptr);
    }
  }
}

// "./" for a path without a folder part, else the folder part itself.
std::string FolderOf(const std::string& path) {
  const std::string folder = FolderPart(path);
  return folder.empty() ? std::string("./") : folder;
}

// A hidden name of its own length (".glim" and 8 random hex digits, ".tmp"),
// whatever the target's: every name the file system takes can be saved.
std::string HiddenName(const std::string& folder) {
  static std::minstd_rand random(static_cast<unsigned>(getpid()) ^
                                 static_cast<unsigned>(std::random_device{}()));
  char name[32];
  std::snprintf(name, sizeof name, ".glim%08x.tmp", static_cast<unsigned>(random()));
  return folder + name;
}

// The name itself, never what a symbolic link there leads to, decides: a
// regular file, a link (wherever it leads, dangling or not) or nothing may
// be replaced; a device, pipe or socket (/dev/null, /dev/stdout) is never
// replaced by a file, nor written through; a folder cannot be.
void RefuseSpecialTarget(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return;
  if (S_ISDIR(st.st_mode)) Fail(EISDIR);
  throw FileError("not a regular file");
}

// A fresh hidden name beside the target, made known to the signal handlers
// before the file exists under it.
std::string PendingName(const std::string& folder) {
  InstallCleanupHandlersOnce();
  std::string name = HiddenName(folder);
  if (name.size() >= sizeof g_pending_name) Fail(ENAMETOOLONG);
  std::memcpy(g_pending_name, name.c_str(), name.size() + 1);
  g_pending.store(true);
  return name;
}

class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(const std::string& path) : path_(path), folder_(FolderOf(path)) {
    RefuseSpecialTarget(path_);
    fd_ = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    // A folder that has been removed (the current one, say) still opens but
    // takes no new file; say so rather than the system's EPERM.
    struct stat st{};
    if (stat(folder_.c_str(), &st) == 0 && st.st_nlink == 0) Fail(ENOENT);
    // Older kernels and some file systems (NFS, FUSE) have no O_TMPFILE.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = PendingName(folder_);
      fd_ = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        temp_name_ = std::move(name);
        return;
      }
      g_pending.store(false);
      if (errno != EEXIST) Fail(errno);
    }
    Fail(EEXIST);
  }

  ~PosixOutputFile() override {
    if (fd_ >= 0) close(fd_);
    if (!temp_name_.empty() && !committed_) unlink(temp_name_.c_str());
    g_pending.store(false);
  }

  void Write(const void* data, size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = write(fd_, bytes, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      bytes += n;
      size -= static_cast<size_t>(n);
    }
  }

  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = pwrite(fd_, bytes, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      bytes += n;
      size -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
  }

  void Commit() override {
    if (temp_name_.empty()) {
      // With nothing at the target, the unnamed file takes its name in one
      // step, and at no moment does a hidden name exist that a kill could
      // leave behind. linkat() never replaces: anything there (a file, a
      // link, a pipe) makes it fail with EEXIST, and the usual way follows.
      if (LinkUnnamedFileAt(path_)) {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) {
          const int error = errno;
          unlink(path_.c_str());
          Fail(error);
        }
        committed_ = true;
        return;
      }
      if (errno != EEXIST) Fail(errno);
      LinkUnnamedFile();
    }
    const int fd = fd_;
    fd_ = -1;
    // close() is where some file systems (NFS) report a failed write.
    if (close(fd) != 0) Fail(errno);
    RefuseSpecialTarget(path_);
    if (rename(temp_name_.c_str(), path_.c_str()) != 0) Fail(errno);
    committed_ = true;
    g_pending.store(false);
  }

 private:
  // Gives the unnamed file a hidden name in the target's folder, from which
  // rename() can move it over the target in one step.
  // Gives the unnamed file the name `name`; false with errno set when it fails.
  bool LinkUnnamedFileAt(const std::string& name) {
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd_);
    if (linkat(AT_FDCWD, proc_path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc, AT_EMPTY_PATH does the same for a privileged process.
    return errno == ENOENT && linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
  }

  void LinkUnnamedFile() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = PendingName(folder_);
      if (LinkUnnamedFileAt(name)) {
        temp_name_ = std::move(name);
        return;
      }
      g_pending.store(false);
      if (errno != EEXIST) Fail(errno);
    }
    Fail(EEXIST);
  }

  std::string path_;
  std::string folder_;
  std::string temp_name_;  // the hidden name, once the file has one
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> CreatePosixOutputFile(const std::string& path) {
  RefuseNulInPath(path);
  return std::make_unique<PosixOutputFile>(path);
}

}  // namespace glim
