#include "platform/posix/posix_desktop.h"

#include <poll.h>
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

#include "core/escaped_text.h"
#include "core/pixel_memory.h"
#include "platform/platform_files.h"
#include "platform/posix/standard_descriptors.h"

namespace glim {

namespace {

// Transparent huge pages are often enabled "on request" only.
void AdviseHugePages(void* block, size_t size) { madvise(block, size, MADV_HUGEPAGE); }

// The running program's file, where the manual is looked for.
std::string ProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "glim";
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

PosixDesktop::PosixDesktop() {
  // Date and time texts and the system's error texts follow the locale of the
  // environment. Only the categories they use are loaded: each costs files
  // read at every start.
  for (const int category : {LC_CTYPE, LC_TIME, LC_MESSAGES}) std::setlocale(category, "");
  SetLargeBlockAdvice(&AdviseHugePages);
  // Past a file size limit (ulimit -f) a write then fails with EFBIG and the
  // save is reported, instead of the signal ending the whole run.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader of standard output that goes away (`glim /stdout | head`) makes
  // the write fail with EPIPE, which is reported, rather than end the run.
  std::signal(SIGPIPE, SIG_IGN);
}

namespace {

int ChannelDescriptor(StandardChannel channel) {
  return channel == StandardChannel::Output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool PosixDesktop::IsTerminal(StandardChannel channel) {
  return isatty(ChannelDescriptor(channel)) == 1;
}

void PosixDesktop::WriteStandard(StandardChannel channel, std::string_view bytes) {
  // Text printed through stdio before must come first.
  std::fflush(channel == StandardChannel::Output ? stdout : stderr);
  const int fd = ChannelDescriptor(channel);
  // The channel was closed when the program started: its /dev/null stand-in
  // would swallow the bytes and call that success.
  if (StandardDescriptorWasClosed(fd)) throw FileError(std::strerror(EBADF));
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor the caller made non-blocking (an event loop's pipe):
      // wait until the reader takes more, as a blocking write would.
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) throw FileError(std::strerror(errno));
      continue;
    }
    if (n <= 0) throw FileError(n < 0 ? std::strerror(errno) : "nothing could be written");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string PosixDesktop::HelpFilePath() {
  const std::string program = ProgramPath();
  const std::string folder = program.substr(0, program.rfind('/') + 1);
  const std::string installed = PlatformFullFolderPath(folder + "../share/doc/glim/") + "glim.html";
  const std::string built = folder + "doc/glim.html";
  if (!PlatformIsExistingFile(installed) && PlatformIsExistingFile(built)) return built;
  return installed;
}

void PosixDesktop::WriteFailureLine(std::string_view line) {
  // The line quotes names, titles and error texts from outside: escaped, it
  // stays one line and cannot command the terminal.
  std::string text = EscapedText(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<OutputFile> PosixDesktop::CreateOutputFile(const std::string& path) {
  return PlatformCreateOutputFile(path);
}

void PosixDesktop::CreateLogFile(const std::string& path) { PlatformCreateLogFile(path); }

void PosixDesktop::AppendToLogFile(const std::string& path, std::string_view text) {
  PlatformAppendToLogFile(path, text);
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

bool PosixDesktop::IsExistingFile(const std::string& path) { return PlatformIsExistingFile(path); }

std::FILE* PosixDesktop::OpenScriptFile(const std::string& path, std::string* problem) {
  return PlatformOpenScriptFile(path, problem);
}

std::string PosixDesktop::FullFolderPath(const std::string& folder) {
  return PlatformFullFolderPath(folder);
}

bool PosixDesktop::CreateFolderTree(const std::string& full_path, std::string* problem) {
  return PlatformCreateFolderTree(full_path, problem);
}

}  // namespace glim
