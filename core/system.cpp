/*
 * Prefixes failure lines and passes them to the backend's WriteFailureLine, dropping repeats on
 * request.
 */
#include "core/system.h"

#include "core/product.h"

namespace glim {

void System::ReportFailure(std::string_view line) {
  std::string text;
  text.reserve(kMessagePrefix.size() + line.size());
  text += kMessagePrefix;
  text += line;
  WriteFailureLine(text);
}

void System::ReportFailureOnce(std::string_view line) {
  // The set's transparent comparison looks up the view without building a string.
  if (reported_once_.count(line) != 0) return;
  reported_once_.emplace(line);
  ReportFailure(line);
}

}  // namespace glim
