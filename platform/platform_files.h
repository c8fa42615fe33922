#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/output_file.h"

namespace glim {

// The file services of the platform the program was built for; every
// desktop, the tests' scripted one included, answers its file services with
// these. Each backend folder implements them once.

// Whether `path` names an existing file; a folder does not count.
bool PlatformIsExistingFile(const std::string& path);
// The script reader's file (System::OpenScriptFile).
std::FILE* PlatformOpenScriptFile(const std::string& path, std::string* problem);
// The absolute form of a folder path, ending in the folder separator.
std::string PlatformFullFolderPath(const std::string& folder);
// Creates the folder and every missing parent; false with the reason in `problem`.
bool PlatformCreateFolderTree(const std::string& full_path, std::string* problem);
// A new file for `path` (see OutputFile); throws FileError.
std::unique_ptr<OutputFile> PlatformCreateOutputFile(const std::string& path);
// The log's file services (System::CreateLogFile, AppendToLogFile); throw FileError.
void PlatformCreateLogFile(const std::string& path);
void PlatformAppendToLogFile(const std::string& path, std::string_view text);

}  // namespace glim
