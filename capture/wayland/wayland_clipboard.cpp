#include "capture/wayland/wayland_clipboard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "capture/posix/serving_child.h"
#include "capture/wayland/wayland_connection.h"

namespace glim {

namespace {

constexpr char kPng[] = "image/png";
constexpr char kBmp[] = "image/bmp";
// How long glim waits for the child to say whether it owns the selection.
constexpr std::chrono::seconds kChildReport{5};

struct Serving {
  const ByteBuffer* Bmp = nullptr;
  const ByteBuffer* Png = nullptr;
  bool Cancelled = false;
};

void WriteAll(int fd, const ByteBuffer& bytes) {
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away
    p += n;
    left -= static_cast<size_t>(n);
  }
}

const zwlr_data_control_source_v1_listener kSourceListener = {
    // send: a client pastes; the descriptor is its pipe
    [](void* data, zwlr_data_control_source_v1*, const char* mime_type, int32_t fd) {
      const auto* s = static_cast<Serving*>(data);
      // The pipe may come non-blocking; a large image must reach the reader whole.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      if (std::strcmp(mime_type, kPng) == 0 && !s->Png->empty()) WriteAll(fd, *s->Png);
      if (std::strcmp(mime_type, kBmp) == 0) WriteAll(fd, *s->Bmp);
      close(fd);
    },
    // cancelled: another client took the selection
    [](void* data, zwlr_data_control_source_v1*) { static_cast<Serving*>(data)->Cancelled = true; },
};

// Offers of other clients' selections are not read: each is let go at once.
const zwlr_data_control_device_v1_listener kDeviceListener = {
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      zwlr_data_control_offer_v1_destroy(offer);
    },
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
    [](void*, zwlr_data_control_device_v1*) {},
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
};

// Runs in the serving process; never returns. It keeps nothing of the
// parent's but the bytes it serves: its own connection, standard channels
// on /dev/null, no folder held busy.
void ServeAsChild(const std::string& display, const ByteBuffer& bmp, const ByteBuffer& png,
                  int report) {
  signal(SIGPIPE, SIG_IGN);  // a reader that closes early must not end the server
  WaylandConnection own;
  std::string problem;
  Serving serving{&bmp, &png, false};
  bool owned = own.Open(display, &problem) && own.DataControl() && own.Seat();
  if (owned) {
    auto* source = zwlr_data_control_manager_v1_create_data_source(own.DataControl());
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &serving);
    if (!png.empty()) zwlr_data_control_source_v1_offer(source, kPng);
    zwlr_data_control_source_v1_offer(source, kBmp);
    auto* device = zwlr_data_control_manager_v1_get_data_device(own.DataControl(), own.Seat());
    zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, nullptr);
    zwlr_data_control_device_v1_set_selection(device, source);
    owned = own.Roundtrip() && !serving.Cancelled;
  }
  ReportOwnership(report, owned);
  while (owned && !serving.Cancelled && own.Dispatch()) {
  }
  _exit(owned ? 0 : 1);
}

}  // namespace

bool PutImageOnWaylandClipboard(const std::string& display, const ByteBuffer& bmp,
                                const ByteBuffer& png) {
  if (bmp.empty()) return false;
  return StartServingChild([&](int report) { ServeAsChild(display, bmp, png, report); },
                           kChildReport);
}

bool OfferCaptureOnWaylandClipboard(const std::string& display, const ClipboardImage& clipboard) {
  ByteBuffer bmp, png;
  try {
    if (clipboard.EncodeBmp) bmp = clipboard.EncodeBmp();
  } catch (const std::exception&) {
    return false;  // image/bmp is the form every reader can fall back on
  }
  try {
    if (clipboard.EncodePng) png = clipboard.EncodePng();
  } catch (const std::exception&) {
    png.clear();  // offered without image/png
  }
  return PutImageOnWaylandClipboard(display, bmp, png);
}

}  // namespace glim
