#pragma once

#include <string>
#include <string_view>

namespace glim {

// Characters that end the folder part of a path: the folder part runs up to
// and including the last of them, the file-name part is the rest.
#ifdef _WIN32
inline constexpr std::string_view kFolderSeparators = "\\:";
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr std::string_view kFolderSeparators = "/";
inline constexpr char kFolderSeparator = '/';
#endif

// Where the file-name part and the extension begin (path.size() when there
// is none): the parts below without a copy, for names of any length.
size_t FileNameStart(std::string_view path);
size_t ExtensionStart(std::string_view path);
std::string FolderPart(std::string_view path);
// Whether the path names a file: its file-name part is not empty ("shots/"
// names a folder only).
bool HasFileName(std::string_view path);
std::string FileNamePart(std::string_view path);
// From the last "." of the file-name part on; empty when it has none.
std::string ExtensionOf(std::string_view path);
std::string WithoutExtension(std::string_view path);

}  // namespace glim
