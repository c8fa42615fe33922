#include "platform/x11/x11_selection_server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "platform/x11/x11_reply.h"

namespace glim {

namespace {

// Data larger than this goes by INCR in chunks of this size. ICCCM leaves the
// size to the owner; 256 KiB keeps each ChangeProperty request modest.
constexpr size_t kIncrChunk = 256 * 1024;
// A requestor that stops reading an INCR transfer for this long has gone away.
constexpr std::chrono::seconds kIncrStall{10};

}  // namespace

SelectionServer::SelectionServer(X11Connection& x, const ByteBuffer& bmp, const ByteBuffer& png)
    : x_(x), bmp_(bmp), png_(png), chunk_(kIncrChunk) {
  if (!x_.Ok()) return;
  // The largest request the server takes, less room for the request header.
  const size_t max_request = size_t{xcb_get_maximum_request_length(x_.Get())} * 4;
  chunk_ = std::min(kIncrChunk, max_request > 1024 ? max_request - 1024 : size_t{1024});
}

bool SelectionServer::TakeOwnership() {
  if (!x_.Ok()) return false;
  xcb_connection_t* c = x_.Get();
  window_ = xcb_generate_id(c);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_.Root(), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  // Who serves the clipboard can be told from the window (EWMH).
  const uint32_t pid = static_cast<uint32_t>(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_.Atoms().NetWmPid, XCB_ATOM_CARDINAL, 32,
                      1, &pid);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLIENT_MACHINE,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(std::strlen(host)), host);
  }
  static const char kName[] = "glim clipboard";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof kName - 1, kName);
  // ICCCM: a selection is taken with the time of a real event, never CurrentTime.
  owned_since_ = x_.ServerTime(window_);
  if (owned_since_ == XCB_CURRENT_TIME) return false;
  xcb_set_selection_owner(c, window_, x_.Atoms().Clipboard, owned_since_);
  const auto owner =
      TakeReply(c, xcb_get_selection_owner_reply, xcb_get_selection_owner(c, x_.Atoms().Clipboard));
  return owner && owner->owner == window_;
}

std::vector<xcb_atom_t> SelectionServer::Targets() const {
  const X11Atoms& a = x_.Atoms();
  std::vector<xcb_atom_t> targets{a.Targets, a.Timestamp, a.Multiple};
  if (!png_.empty()) targets.push_back(a.ImagePng);
  if (!bmp_.empty()) targets.push_back(a.ImageBmp);
  return targets;
}

bool SelectionServer::SendData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                               const ByteBuffer& data) {
  xcb_connection_t* c = x_.Get();
  if (data.size() <= chunk_) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                        static_cast<uint32_t>(data.size()), data.data());
    return true;
  }
  // A new request into the same property ends the transfer it held; beyond
  // that, the number of transfers is capped so that requestors that never
  // read cannot pile them up.
  transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& t) {
                                    return t.Requestor == requestor && t.Property == property;
                                  }),
                   transfers_.end());
  if (transfers_.size() >= kMaxTransfers) return false;
  // INCR: announce the size; each deletion of the property by the requestor
  // asks for the next chunk, and an empty chunk ends the transfer.
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &events);
  const uint32_t size = static_cast<uint32_t>(std::min<size_t>(data.size(), UINT32_MAX));
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, x_.Atoms().Incr, 32, 1, &size);
  Transfer transfer;
  transfer.Requestor = requestor;
  transfer.Property = property;
  transfer.Type = type;
  transfer.Data = &data;
  transfer.LastActivity = Clock::now();
  transfers_.push_back(transfer);
  return true;
}

bool SelectionServer::Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
  const X11Atoms& a = x_.Atoms();
  xcb_connection_t* c = x_.Get();
  if (target == a.Targets) {
    const auto targets = Targets();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(targets.size()), targets.data());
    return true;
  }
  if (target == a.Timestamp) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                        &owned_since_);
    return true;
  }
  if (target == a.ImagePng && !png_.empty()) return SendData(requestor, property, a.ImagePng, png_);
  if (target == a.ImageBmp && !bmp_.empty()) return SendData(requestor, property, a.ImageBmp, bmp_);
  return false;
}

bool SelectionServer::ConvertMultiple(xcb_window_t requestor, xcb_atom_t property) {
  // The property holds (target, property) pairs of type ATOM_PAIR; a pair we
  // cannot convert gets None as its property. No more than the cap's worth
  // is read: a longer list is refused whole, as is one of another shape.
  xcb_connection_t* c = x_.Get();
  const X11Atoms& a = x_.Atoms();
  const auto value =
      TakeReply(c, xcb_get_property_reply,
                xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                 static_cast<uint32_t>(2 * kMaxMultiplePairs)));
  if (!value || value->type != a.AtomPair || value->format != 32 || value->bytes_after != 0) {
    return false;
  }
  const int length = xcb_get_property_value_length(value.get());
  if (length < 0 || length % 8 != 0) return false;
  const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(value.get()));
  std::vector<uint32_t> pairs(items, items + length / 4);
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const xcb_atom_t target = pairs[i];
    const xcb_atom_t pair_property = pairs[i + 1];
    const bool ok = target != a.Multiple && pair_property != XCB_ATOM_NONE &&
                    Convert(requestor, target, pair_property);
    if (!ok) pairs[i + 1] = XCB_ATOM_NONE;
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, a.AtomPair, 32,
                      static_cast<uint32_t>(pairs.size()), pairs.data());
  return true;
}

void SelectionServer::OnSelectionRequest(const xcb_selection_request_event_t& request) {
  // Obsolete clients leave the property None and mean the target's name.
  const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
  const bool ours =
      !lost_ && request.selection == x_.Atoms().Clipboard && request.owner == window_ &&
      (request.time == XCB_CURRENT_TIME || ServerTimeNotBefore(request.time, owned_since_));
  bool ok = false;
  if (ours) {
    ok = request.target == x_.Atoms().Multiple
             ? request.property != XCB_ATOM_NONE && ConvertMultiple(request.requestor, property)
             : Convert(request.requestor, request.target, property);
  }
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = ok ? property : xcb_atom_t{XCB_ATOM_NONE};
  xcb_send_event(x_.Get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
}

void SelectionServer::OnPropertyNotify(const xcb_property_notify_event_t& notify) {
  if (notify.state != XCB_PROPERTY_DELETE) return;
  for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
    if (it->Requestor != notify.window || it->Property != notify.atom) continue;
    const size_t size = std::min(it->Data->size() - it->Offset, chunk_);
    xcb_change_property(x_.Get(), XCB_PROP_MODE_REPLACE, it->Requestor, it->Property, it->Type, 8,
                        static_cast<uint32_t>(size), it->Data->data() + it->Offset);
    it->Offset += size;
    if (size == 0) {  // the empty chunk that ends the transfer is written
      transfers_.erase(it);
      return;
    }
    it->LastActivity = Clock::now();
    return;
  }
}

void SelectionServer::DropStalledTransfers() {
  const auto now = Clock::now();
  transfers_.erase(
      std::remove_if(transfers_.begin(), transfers_.end(),
                     [&](const Transfer& t) { return now - t.LastActivity > kIncrStall; }),
      transfers_.end());
}

void SelectionServer::Handle(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7f) {
    case XCB_SELECTION_REQUEST:
      OnSelectionRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
      break;
    case XCB_SELECTION_CLEAR: {
      const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
      if (clear.selection == x_.Atoms().Clipboard) lost_ = true;
      break;
    }
    case XCB_PROPERTY_NOTIFY:
      OnPropertyNotify(reinterpret_cast<const xcb_property_notify_event_t&>(event));
      break;
    case XCB_SELECTION_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
      if (notify.requestor == window_ && notify.selection == x_.Atoms().ClipboardManager &&
          notify.target == x_.Atoms().SaveTargets) {
        manager_answer_ = notify.property == XCB_ATOM_NONE ? -1 : 1;
      }
      break;
    }
    default:
      break;  // errors of requests to requestors that went away, among others
  }
}

template <typename Done>
void SelectionServer::Loop(Done done, Clock::time_point deadline) {
  xcb_connection_t* c = x_.Get();
  const int fd = xcb_get_file_descriptor(c);
  while (x_.Ok()) {
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) Handle(*event);
    DropStalledTransfers();
    if (done()) break;
    xcb_flush(c);
    auto wait = std::chrono::milliseconds(1000);
    if (deadline != Clock::time_point::max()) {
      const auto now = Clock::now();
      if (now >= deadline) break;
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                std::chrono::milliseconds(1));
    }
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(wait.count()));
  }
  if (x_.Ok()) xcb_flush(c);
}

SelectionServer::HandOver SelectionServer::HandToManager(std::chrono::milliseconds timeout) {
  if (!x_.Ok()) return HandOver::Failed;
  xcb_connection_t* c = x_.Get();
  const X11Atoms& a = x_.Atoms();
  // The targets worth saving; the manager asks for each of them.
  std::vector<xcb_atom_t> save;
  if (!png_.empty()) save.push_back(a.ImagePng);
  if (!bmp_.empty()) save.push_back(a.ImageBmp);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, a.GlimSelection, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(save.size()), save.data());
  xcb_convert_selection(c, window_, a.ClipboardManager, a.SaveTargets, a.GlimSelection,
                        owned_since_);
  manager_answer_ = 0;
  Loop([this] { return manager_answer_ != 0; }, Clock::now() + timeout);
  if (manager_answer_ == 0) return x_.Ok() ? HandOver::NoAnswer : HandOver::Failed;
  return manager_answer_ == 1 ? HandOver::Saved : HandOver::Failed;
}

void SelectionServer::ServeUntilLost() {
  Loop([this] { return lost_ && transfers_.empty(); }, Clock::time_point::max());
}

}  // namespace glim
