#pragma once

#include <string>

#include "core/desktop.h"

namespace glim {

// The system services every POSIX backend shares: clock, pause, standard
// channels, files and folders; and the help file. The display is the backend's.
class PosixDesktop : public Desktop {
 public:
  PosixDesktop();

  void Pause(int32_t milliseconds) override;
  bool IsTerminal(StandardChannel channel) override;
  void WriteStandard(StandardChannel channel, std::string_view bytes) override;
  // The HTML manual: installed beside the program's prefix
  // (bin/../share/doc/glim/glim.html), else in the build tree (doc/glim.html).
  std::string HelpFilePath() override;
  std::tm LocalNow() override;
  std::string FormatShortDate(const std::tm& when) override;
  std::string FormatLongTime(const std::tm& when) override;
  bool IsExistingFile(const std::string& path) override;
  std::FILE* OpenScriptFile(const std::string& path, std::string* problem) override;
  std::string FullFolderPath(const std::string& folder) override;
  [[nodiscard]] bool CreateFolderTree(const std::string& full_path, std::string* problem) override;
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;
  void CreateLogFile(const std::string& path) override;
  void AppendToLogFile(const std::string& path, std::string_view text) override;

 protected:
  void WriteFailureLine(std::string_view line) override;
};

// The absolute form of `folder` seen from `current_folder`, ending in "/".
// "." is dropped; ".." goes up from where the path so far leads, as the
// system goes: past a symbolic link from the link's target, and by the text
// where the path so far is a folder or does not exist yet (the folder to be
// created). Other symbolic links keep their names.
std::string ResolveFolderPath(const std::string& current_folder, const std::string& folder);

}  // namespace glim
