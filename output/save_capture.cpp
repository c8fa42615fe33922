#include "output/save_capture.h"

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/path_syntax.h"
#include "core/quoted_name.h"
#include "output/output_formats.h"
#include "output/standard_output_file.h"

namespace glim {

namespace {

// ASCII letters and digits stay; every other character becomes the delimiter.
void AppendWithDelimiter(std::string& out, const std::string& text, const std::string& delimiter) {
  for (const char c : text) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (keep) {
      out += c;
    } else {
      out += delimiter;
    }
  }
}

// Some writers' messages run over several lines; the report is one.
std::string OneLine(const std::string& text) {
  std::string line;
  bool in_break = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      in_break = true;
      continue;
    }
    if (in_break && !line.empty()) line += ": ";
    in_break = false;
    line += c;
  }
  return line;
}

}  // namespace

const char* FormatExtension(OutputFormat format) { return FormatInfo(format).extension.data(); }

std::string BuildBaseName(const JobSettings& s, int32_t capture_count, System& system) {
  const std::string_view stem = std::string_view(s.FileName).substr(0, ExtensionStart(s.FileName));
  std::string base;
  // Room for the number, a date and a time, and the extension the caller
  // appends, so that a long name is not moved to a bigger block on the way.
  base.reserve(stem.size() + 64);
  base += stem;
  if (s.SeriesCount > 0) {
    const int64_t n = int64_t{s.StartIndex} + capture_count;
    if (n < 100) base += '0';
    if (n < 10) base += '0';
    base += std::to_string(n);
  }
  if (s.AddDate) {
    AppendWithDelimiter(base, system.FormatShortDate(system.LocalNow()), s.Delimiter);
  }
  if (s.AddTime) {
    if (s.AddDate) base += s.Separator;
    AppendWithDelimiter(base, system.FormatLongTime(system.LocalNow()), s.Delimiter);
  }
  return base;
}

namespace {

// Writes the image into the file `open` gives; a failure is logged and
// reported with `what` naming the file.
SaveOutcome WriteAndReport(const JobSettings& s, CaptureBitmap& image, System& system,
                           MessageLog& log, const std::string& what,
                           const std::function<std::unique_ptr<OutputFile>()>& open) {
  std::string reason;
  try {
    const auto file = open();
    FormatInfo(s.Format).write(image, s, *file);
    // Only a complete image takes the target's place.
    file->Commit();
    return SaveOutcome::Saved;
  } catch (const CaptureAborted&) {
    throw;  // nothing is saved and nothing said: the caller copies the screen again
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::exception& error) {
    reason = error.what();
  }
  log.WriteLog("Failed to save " + std::string(FormatInfo(s.Format).tag) + " file " + what);
  system.ReportFailure("failed to save " + std::string(FormatInfo(s.Format).tag) + " file " +
                       QuotedName(what) + ": " + OneLine(reason));
  return SaveOutcome::Failed;
}

// Writes the image to standard output; `what` names it in the messages.
SaveOutcome SaveToStandardOutput(const JobSettings& s, CaptureBitmap& image, System& system,
                                 MessageLog& log, const std::string& what) {
  if (system.IsTerminal(StandardChannel::Output)) {
    // Image bytes would only garble the user's terminal.
    log.WriteLog("Failed to save " + std::string(FormatInfo(s.Format).tag) + " file " + what);
    system.ReportFailure("refusing to write image data to a terminal");
    return SaveOutcome::Failed;
  }
  return WriteAndReport(s, image, system, log, what,
                        [&] { return CreateStandardOutputFile(system); });
}

}  // namespace

SaveOutcome SaveCapture(const JobSettings& s, int32_t capture_count, CaptureBitmap& image,
                        System& system, MessageLog& log, std::string* named) {
  if (s.ToStandardOutput) {
    const std::string what = "standard output";
    if (named != nullptr) *named = what;
    return SaveToStandardOutput(s, image, system, log, what);
  }
  if (!HasFileName(s.FileName)) {
    log.WriteLog("File name is not specified.");
    return SaveOutcome::NotNamed;
  }
  // A name may be as long as its line: it is built once, in the caller's
  // string when there is one, and not copied again on the way to the file.
  std::string own_path;
  std::string& output_path = named != nullptr ? *named : own_path;
  // The extension is appended to the base name: the file name's own
  // extension was removed once already, and a dot from the name, the
  // delimiter or the separator must not cut the name a second time.
  output_path = BuildBaseName(s, capture_count, system);
  output_path += FormatExtension(s.Format);
  const std::string* write_path = &output_path;
  std::string in_folder;
  const std::string folder = FolderPart(output_path);
  if (!folder.empty()) {
    const std::string full = system.FullFolderPath(folder);
    std::string problem;
    if (!system.CreateFolderTree(full, &problem)) {
      log.WriteLog("Failed to locate or create folder " + full);
      system.ReportFailure("failed to locate or create folder " + QuotedName(full) + ": " +
                           problem);
      return SaveOutcome::Failed;
    }
    log.WriteLog("Folder: " + full);
    in_folder = full;
    in_folder.append(output_path, FileNameStart(output_path));
    write_path = &in_folder;
  }

  // The file is written under a temporary name and takes the place of
  // `write_path` only when complete: a failure leaves what was there.
  return WriteAndReport(s, image, system, log, output_path,
                        [&] { return system.CreateOutputFile(*write_path); });
}

}  // namespace glim
