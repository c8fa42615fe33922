#include "core/system.h"

namespace glim {

namespace {

// Every line the program says on its error channel starts with its name.
constexpr std::string_view kFailurePrefix = "glim: ";

}  // namespace

void System::ReportFailure(std::string_view line) {
  std::string text;
  text.reserve(kFailurePrefix.size() + line.size());
  text += kFailurePrefix;
  text += line;
  WriteFailureLine(text);
}

void System::ReportFailureOnce(std::string_view line) {
  if (reported_once_.count(line) != 0) return;
  reported_once_.emplace(line);
  ReportFailure(line);
}

}  // namespace glim
