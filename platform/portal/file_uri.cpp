/*
 * Turns a local file URI into a plain path by checking its scheme and host, then copying the rest
 * while decoding percent escapes.
 */
#include "platform/portal/file_uri.h"

namespace glim {
namespace {

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> FilePathFromUri(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  const size_t path_start = uri.find('/', scheme.size());
  if (path_start == std::string::npos) return std::nullopt;
  const std::string host = uri.substr(scheme.size(), path_start - scheme.size());
  if (!host.empty() && host != "localhost") return std::nullopt;

  std::string path;
  for (size_t i = path_start; i < uri.size(); ++i) {
    const char ch = uri[i];
    // Only raw characters are tested here; an escaped %3F is decoded below and enters the path as
    // a question mark.
    if (ch == '?' || ch == '#') return std::nullopt;  // a file URI carries neither
    if (ch != '%') {
      path += ch;
      continue;
    }
    if (i + 2 >= uri.size()) return std::nullopt;
    const int high = HexValue(uri[i + 1]);
    const int low = HexValue(uri[i + 2]);
    // A decoded zero byte would cut the path short in C string calls such as fopen.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

}  // namespace glim
