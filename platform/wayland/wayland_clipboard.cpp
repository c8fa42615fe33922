#include "platform/wayland/wayland_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/posix/serving_child.h"
#include "platform/wayland/wayland_connection.h"

namespace glim {

namespace {

constexpr char kPng[] = "image/png";
constexpr char kBmp[] = "image/bmp";
// How long glim waits for the child to say whether it owns the selection.
constexpr std::chrono::seconds kChildReport{5};

// A reader that takes no byte for this long has gone away (as the X11
// server's INCR transfers): it is given up so that it holds nothing.
constexpr std::chrono::seconds kReaderStall{10};
// Readers served at once; more are turned away (their pipe closed at once),
// so that readers that never read cannot pile up descriptors.
constexpr size_t kMaxReaders = 8;
// How often the serving loop wakes with nothing to do, to give up stalled readers.
constexpr int kStallCheckMs = 1000;

using Clock = std::chrono::steady_clock;

// One paste under way: the reader's pipe and how much of the form it has.
struct Transfer {
  int Fd = -1;
  const ByteBuffer* Data = nullptr;
  size_t Offset = 0;
  Clock::time_point LastProgress;
};

struct Serving {
  const ByteBuffer* Bmp = nullptr;
  const ByteBuffer* Png = nullptr;
  bool Cancelled = false;
  Clock::time_point CancelledAt;
  std::vector<Transfer> Transfers;
};

// Writes what the reader's pipe takes now, never waiting; false when the
// transfer has ended (all written, or the reader went away).
bool WriteSome(Transfer& t) {
  while (t.Offset < t.Data->size()) {
    const ssize_t n = write(t.Fd, t.Data->data() + t.Offset, t.Data->size() - t.Offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    t.Offset += static_cast<size_t>(n);
    t.LastProgress = Clock::now();
  }
  return false;
}

const zwlr_data_control_source_v1_listener kSourceListener = {
    // send: a client pastes; the descriptor is its pipe
    [](void* data, zwlr_data_control_source_v1*, const char* mime_type, int32_t fd) {
      auto* s = static_cast<Serving*>(data);
      const ByteBuffer* form = nullptr;
      if (std::strcmp(mime_type, kPng) == 0 && !s->Png->empty()) form = s->Png;
      if (std::strcmp(mime_type, kBmp) == 0) form = s->Bmp;
      if (!form || s->Cancelled || s->Transfers.size() >= kMaxReaders) {
        close(fd);
        return;
      }
      // Served bit by bit as the reader takes it, alongside every other reader.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      s->Transfers.push_back({fd, form, 0, Clock::now()});
    },
    // cancelled: another client took the selection
    [](void* data, zwlr_data_control_source_v1*) {
      auto* s = static_cast<Serving*>(data);
      if (!s->Cancelled) s->CancelledAt = Clock::now();
      s->Cancelled = true;
    },
};

// Serves the readers and the compositor until the selection is lost and the
// pastes under way have ended, or the compositor goes away. After the loss,
// readers get kReaderStall in all to finish what they asked for before it.
void ServeReaders(WaylandConnection& own, Serving& serving) {
  std::vector<pollfd> pipes;
  while (true) {
    const auto now = Clock::now();
    auto& transfers = serving.Transfers;
    transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                   [&](const Transfer& t) {
                                     if (now - t.LastProgress <= kReaderStall) return false;
                                     close(t.Fd);
                                     return true;
                                   }),
                    transfers.end());
    if (serving.Cancelled && (transfers.empty() || now - serving.CancelledAt > kReaderStall)) {
      break;
    }
    pipes.clear();
    for (const Transfer& t : transfers) pipes.push_back({t.Fd, POLLOUT, 0});
    if (!own.DispatchAlongside(pipes, kStallCheckMs)) break;
    // Pipes handed over by this dispatch come after the polled ones and are
    // written at once: an empty pipe takes 64 KiB.
    for (size_t i = 0; i < transfers.size();) {
      if (i < pipes.size() && pipes[i].revents == 0) {
        ++i;
        continue;
      }
      if (WriteSome(transfers[i])) {
        ++i;
        continue;
      }
      close(transfers[i].Fd);
      transfers.erase(transfers.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < pipes.size()) pipes.erase(pipes.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (const Transfer& t : serving.Transfers) close(t.Fd);
  serving.Transfers.clear();
}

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
  Serving serving;
  serving.Bmp = &bmp;
  serving.Png = &png;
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
  if (owned) ServeReaders(own, serving);
  _exit(owned ? 0 : 1);
}

}  // namespace

bool PutImageOnWaylandClipboard(const std::string& display, const ByteBuffer& bmp,
                                const ByteBuffer& png, std::string* problem) {
  if (bmp.empty()) return false;
  return StartServingChild([&](int report) { ServeAsChild(display, bmp, png, report); },
                           kChildReport, problem);
}

bool OfferCaptureOnWaylandClipboard(const std::string& display, const ClipboardImage& clipboard,
                                    std::string* problem) {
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
  return PutImageOnWaylandClipboard(display, bmp, png, problem);
}

}  // namespace glim
