#include "app/save_while_copying.h"

#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/screen_grab.h"
#include "core/path_syntax.h"

namespace glim {

namespace {

bool CanOverlap(const JobSettings& s) {
  const bool top_down = s.Format == OutputFormat::Png || s.Format == OutputFormat::Jpg ||
                        s.Format == OutputFormat::Tif;
  return top_down && !s.DrawCursor && !s.CopyToClipboard && !s.InvertFilter && !s.GrayscaleFilter &&
         (s.ToStandardOutput || HasFileName(s.FileName));
}

// Keeps the saver's messages until the copy is known to have worked.
class HeldLog : public MessageLog {
 public:
  void WriteLog(std::string_view message) override { messages_.emplace_back(message); }
  void PassOn(MessageLog& log) const {
    for (const auto& message : messages_) log.WriteLog(message);
  }

 private:
  std::vector<std::string> messages_;
};

}  // namespace

std::optional<SaveOutcome> SaveWhileCopying(Desktop& desktop, const JobSettings& settings,
                                            int32_t capture_count, CaptureBitmap& image,
                                            MessageLog& log, std::string* output_path) {
  if (!CanOverlap(settings)) return std::nullopt;
  if (AllocateGrab(desktop, settings, image) != GrabOutcome::Grabbed) return std::nullopt;

  RowGate rows;
  HeldLog held;
  SaveOutcome saved = SaveOutcome::Failed;
  std::exception_ptr error;
  image.SetRowGate(&rows);
  std::thread saver;
  try {
    saver = std::thread([&] {
      try {
        saved = SaveCapture(settings, capture_count, image, desktop, held, output_path);
      } catch (...) {
        error = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    image.SetRowGate(nullptr);
    return std::nullopt;  // no second thread to be had
  }
  bool copied = false;
  try {
    copied = CopyGrabbedRows(desktop, settings, image, rows);
  } catch (...) {
    rows.Abandon();
    saver.join();
    image.SetRowGate(nullptr);
    throw;
  }
  if (!copied) rows.Abandon();
  saver.join();
  image.SetRowGate(nullptr);
  // The saver waits for the last row, which is published only after a
  // copy that worked: after one that did not, it saved nothing.
  if (!copied) return std::nullopt;
  held.PassOn(log);
  if (error) std::rethrow_exception(error);
  return saved;
}

}  // namespace glim
