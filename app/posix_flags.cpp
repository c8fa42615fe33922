/*
 * Answers a lone help or version flag on standard output and returns an exit status, or nullopt so
 * that the caller carries on.
 */
#include "app/posix_flags.h"

#include <cstring>
#include <string>

#include "app/read_options.h"
#include "app/usage_text.h"

namespace glim {

namespace {

// The version box's text with the line breaks a terminal expects.
std::string VersionLines() {
  std::string text = kVersionText;
  // Drops the CR after each LF; the search resumes just past the LF it kept.
  for (size_t at = text.find("\n\r"); at != std::string::npos; at = text.find("\n\r", at + 1)) {
    text.erase(at + 1, 1);
  }
  return text + "\n";
}

}  // namespace

std::optional<int> AnswerPosixFlag(int argc, const char* const* argv, Desktop& desktop) {
  // With any further argument, even a second "--help", this declines the line.
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  const char* flag = argv[1];
  std::string text;
  if (std::strcmp(flag, "--help") == 0 || std::strcmp(flag, "-h") == 0) {
    text = UsageText();
  } else if (std::strcmp(flag, "--version") == 0) {
    text = VersionLines();
  } else {
    return std::nullopt;
  }
  try {
    desktop.WriteStandard(StandardChannel::Output, text);
  } catch (const FileError& error) {
    desktop.ReportFailure(std::string("cannot write to standard output: ") + error.what());
    return 1;
  }
  return 0;
}

}  // namespace glim
