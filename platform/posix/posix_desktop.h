#pragma once

#include <string>

#include "core/desktop.h"

namespace glim {

// The desktop services every POSIX backend shares: clock, pause, files and folders.
class PosixDesktop : public Desktop {
 public:
  PosixDesktop();

  void Pause(int32_t milliseconds) override;
  void ReportFailure(std::string_view line) override;
  bool IsTerminal(StandardChannel channel) override;
  void WriteStandard(StandardChannel channel, std::string_view bytes) override;
  // The HTML manual: installed beside the program's prefix
  // (bin/../share/doc/glim/glim.html), else in the build tree (doc/glim.html).
  std::string HelpFilePath() override;
  std::tm LocalNow() override;
  std::string FormatShortDate(const std::tm& when) override;
  std::string FormatLongTime(const std::tm& when) override;
  bool IsExistingFile(const std::string& path) override;
  std::string FullFolderPath(const std::string& folder) override;
  bool CreateFolderTree(const std::string& full_path, std::string* problem) override;
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;
  void CreateLogFile(const std::string& path) override;
  void AppendToLogFile(const std::string& path, std::string_view text) override;
  std::string ProgramPath() override;
};

// The absolute form of `folder` seen from `current_folder`, ending in "/".
// "." is dropped; ".." goes up from where the path so far leads, as the
// system goes: past a symbolic link from the link's target, and by the text
// where the path so far is a folder or does not exist yet (the folder to be
// created). Other symbolic links keep their names.
std::string ResolveFolderPath(const std::string& current_folder, const std::string& folder);

}  // namespace glim
