// Files and folders: the Platform* file functions and the output file.
#include "platform/win32/win32_files.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/output_file.h"
#include "platform/platform_files.h"
#include "platform/win32/win32_error.h"

namespace glim {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

[[noreturn]] void FailWithLastError() { throw FileError(LastErrorText()); }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

bool IsDeviceName(std::string_view path) {
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
      (path[2] == '.' || path[2] == '?') && IsSeparator(path[3])) {
    return true;
  }
  size_t start = path.find_last_of("\\/:");
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view name = path.substr(start);
  // "NUL.txt" and "con  " name the device as well.
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string upper = Upper(name);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
      upper == "CONOUT$") {
    return true;
  }
  return upper.size() == 4 &&
         (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '1' &&
         upper[3] <= '9';
}

bool PlatformIsExistingFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos || IsDeviceName(path)) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::FILE* PlatformOpenScriptFile(const std::string& path, std::string* problem) {
  std::FILE* file = path.find('\0') == std::string::npos ? std::fopen(path.c_str(), "rb") : nullptr;
  *problem = file == nullptr ? std::strerror(errno) : std::string();
  return file;
}

std::string PlatformFullFolderPath(const std::string& folder) {
  const std::string asked = folder.empty() ? std::string(".") : folder;
  if (asked.find('\0') != std::string::npos) return folder;
  std::string full(MAX_PATH, '\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameA(asked.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return folder;
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
  if (full.empty() || !IsSeparator(full.back())) full += '\\';
  return full;
}

namespace {

// Where the folders that can be created start: past "C:\" or "\\server\share\".
size_t FirstCreatableFolder(const std::string& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t pos = 2;
    for (int part = 0; part < 2 && pos < path.size(); ++part) {
      while (pos < path.size() && !IsSeparator(path[pos])) ++pos;
      if (pos < path.size()) ++pos;
    }
    return pos;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  return IsSeparator(path[0]) ? 1 : 0;
}

}  // namespace

bool PlatformCreateFolderTree(const std::string& full_path, std::string* problem) {
  if (full_path.find('\0') != std::string::npos) {
    *problem = kNulInPath;
    return false;
  }
  if (full_path.empty()) {
    *problem = Win32ErrorText(ERROR_PATH_NOT_FOUND);
    return false;
  }
  for (size_t pos = FirstCreatableFolder(full_path); pos <= full_path.size(); ++pos) {
    if (pos != full_path.size() && !IsSeparator(full_path[pos])) continue;
    if (pos == 0 || IsSeparator(full_path[pos - 1])) continue;
    const std::string prefix = full_path.substr(0, pos);
    if (CreateDirectoryA(prefix.c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(prefix.c_str());
    // An existing folder is fine whatever the refusal said (a drive's root
    // answers "access denied", a share "already exists").
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    *problem = Win32ErrorText(attributes != INVALID_FILE_ATTRIBUTES ? ERROR_DIRECTORY : error);
    return false;
  }
  const DWORD attributes = GetFileAttributesA(full_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *problem =
        Win32ErrorText(attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY);
    return false;
  }
  return true;
}

namespace {

// A target that is a folder or a device is never replaced by a file, nor is
// a read-only file (Windows refuses that rename; some file systems would not).
void RefuseSpecialTarget(const std::string& path) {
  if (IsDeviceName(path)) throw FileError("the name is a device, not a file");
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw FileError("the name is a folder");
  if (attributes & FILE_ATTRIBUTE_READONLY) throw FileError(Win32ErrorText(ERROR_ACCESS_DENIED));
}

// A hidden name of its own length (".glim", 8 random hex digits, ".tmp"),
// whatever the target's: a target near MAX_PATH is not pushed past it.
std::string HiddenName(const std::string& folder) {
  static std::minstd_rand random(static_cast<unsigned>(GetCurrentProcessId()) ^
                                 static_cast<unsigned>(GetTickCount()));
  char name[32];
  wsprintfA(name, ".glim%08lx.tmp", static_cast<unsigned long>(random()));
  return folder + name;
}

class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(const std::string& path) : path_(path) {
    RefuseSpecialTarget(path_);
    // The system takes "/" as a folder separator too: the temporary file goes where the
    // system will put the target.
    const size_t cut = path_.find_last_of("\\/:") + 1;  // 0 when there is no folder part
    const std::string folder = path_.substr(0, cut);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = HiddenName(folder);
      // Nobody else opens it meanwhile: no sharing. Hidden and temporary until
      // it is complete; Commit() gives it a plain file's attributes.
      file_ = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
      if (file_ != INVALID_HANDLE_VALUE) {
        temp_name_ = std::move(name);
        return;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
        FailWithLastError();
      }
    }
    throw FileError(Win32ErrorText(ERROR_FILE_EXISTS));
  }

  ~Win32OutputFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (!committed_ && !temp_name_.empty()) DeleteFileA(temp_name_.c_str());
  }

  void Write(const void* data, size_t size) override { WriteHere(data, size); }

  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) FailWithLastError();
    WriteHere(data, size);
    // Write() appends: back to the end.
    LARGE_INTEGER none{};
    if (!SetFilePointerEx(file_, none, nullptr, FILE_END)) FailWithLastError();
  }

  void Commit() override {
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) FailWithLastError();
    if (!SetFileAttributesA(temp_name_.c_str(), FILE_ATTRIBUTE_ARCHIVE)) FailWithLastError();
    RefuseSpecialTarget(path_);
    ReplaceTarget();
    committed_ = true;
  }

 private:
  // An antivirus scanner or the search indexer may open the new file, or the
  // target, for a moment just as it is to be replaced: the move then fails with
  // a sharing violation (or access denied, for a target open without delete
  // sharing). Such moves are tried again for up to about a second before the
  // failure is reported; the earlier file stays either way.
  static constexpr int kReplaceAttempts = 20;
  static constexpr DWORD kReplaceRetryPauseMs = 50;

  void ReplaceTarget() {
    for (int attempt = 1;; ++attempt) {
      if (MoveFileExA(temp_name_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
      const DWORD error = GetLastError();
      const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                        error == ERROR_ACCESS_DENIED;
      if (!held || attempt == kReplaceAttempts) throw FileError(Win32ErrorText(error));
      Sleep(kReplaceRetryPauseMs);
    }
  }

  void WriteHere(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(size < (size_t{1} << 30) ? size : (size_t{1} << 30));
      DWORD written = 0;
      if (!WriteFile(file_, bytes, chunk, &written, nullptr)) FailWithLastError();
      if (written == 0) throw FileError(Win32ErrorText(ERROR_WRITE_FAULT));
      bytes += written;
      size -= written;
    }
  }

  std::string path_;
  std::string temp_name_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> PlatformCreateOutputFile(const std::string& path) {
  RefuseNulInPath(path);
  return std::make_unique<Win32OutputFile>(path);
}

void PlatformCreateLogFile(const std::string& path) { CreateEmptyFile(path); }

void PlatformAppendToLogFile(const std::string& path, std::string_view text) {
  AppendToFile(path, text);
}

}  // namespace glim
