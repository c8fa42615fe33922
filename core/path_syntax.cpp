/*
 * Splits a path purely as text: two functions find where the file name and the extension begin,
 * and the others cut there, so the two halves of a cut always join back into the path.
 */
#include "core/path_syntax.h"

namespace glim {

size_t FileNameStart(std::string_view path) {
  const size_t sep = path.find_last_of(kFolderSeparators);
  return sep == std::string_view::npos ? 0 : sep + 1;
}

bool HasFileName(std::string_view path) { return FileNameStart(path) < path.size(); }

size_t ExtensionStart(std::string_view path) {
  const size_t start = FileNameStart(path);
  const size_t dot = path.rfind('.');
  // A dot before the file name belongs to a folder and does not count; a name such as ".rc" is all
  // extension.
  return dot == std::string_view::npos || dot < start ? path.size() : dot;
}

std::string FolderPart(std::string_view path) {
  return std::string(path.substr(0, FileNameStart(path)));
}

std::string FileNamePart(std::string_view path) {
  return std::string(path.substr(FileNameStart(path)));
}

std::string ExtensionOf(std::string_view path) {
  return std::string(path.substr(ExtensionStart(path)));
}

std::string WithoutExtension(std::string_view path) {
  return std::string(path.substr(0, ExtensionStart(path)));
}

}  // namespace glim
