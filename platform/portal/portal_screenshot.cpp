#include "platform/portal/portal_screenshot.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/portal/portal_response.h"
#include "platform/portal/sd_bus_library.h"

namespace glim {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";
// The bus's own answer to a call whose callee left without replying.
constexpr const char* kNoReply = "org.freedesktop.DBus.Error.NoReply";
constexpr const char* kNameHasNoOwner = "org.freedesktop.DBus.Error.NameHasNoOwner";
// The bus says when the portal's name changes hands; arg0 is the name.
// The most of a request's time kept to ask the bus, when the portal's answer
// has not come, whether the bus still answers: it does at once when it runs.
constexpr int kBusCheckMs = 1000;
constexpr const char* kPortalOwnerChanged =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
    "arg0='org.freedesktop.portal.Desktop'";

// What came back on the request object, and whether the portal left.
struct Answer {
  const SdBus* calls = nullptr;
  // The unique name of the connection that owns the portal's name: the only
  // sender whose Response counts. The bus delivers a signal addressed to
  // glim from any connection, and sd-bus cannot match a well-known sender
  // name on the receiving side, so a Response from anyone else is ignored.
  std::string portal;
  bool arrived = false;
  PortalResponse response;
  // That connection gave up the name without a new owner: it ended, and
  // its answer will never come.
  bool gone = false;
};

int OnResponse(sd_bus_message* message, void* user_data, sd_bus_error*) {
  auto& answer = *static_cast<Answer*>(user_data);
  const char* sender = answer.calls->GetSender(message);
  if (answer.arrived || answer.portal.empty() || !sender || answer.portal != sender) return 0;
  answer.arrived = true;
  answer.response = ReadPortalResponse(*answer.calls, message);
  return 0;
}

int OnPortalOwnerChanged(sd_bus_message* message, void* user_data, sd_bus_error*) {
  auto& answer = *static_cast<Answer*>(user_data);
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (answer.calls->Read(message, "sss", &name, &old_owner, &new_owner) < 0) return 0;
  // Only signals from the bus itself reach here (the match names it), and
  // they are handled once the owner asked is known.
  if (!answer.portal.empty() && old_owner && answer.portal == old_owner && new_owner &&
      !*new_owner) {
    answer.gone = true;
  }
  return 0;
}

std::string ErrorText(const sd_bus_error& error, int code) {
  if (error.message) return error.message;
  if (error.name) return error.name;
  return std::strerror(-code);
}

}  // namespace

std::string PortalRequestPath(const std::string& unique_name, const std::string& token) {
  std::string sender = unique_name;
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& ch : sender) {
    if (ch == '.') ch = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

PortalScreenshot::Deadline::Deadline(int timeout_ms)
    : At(Clock::now() + std::chrono::milliseconds(timeout_ms)),
      Seconds((timeout_ms + 999) / 1000) {}

uint64_t PortalScreenshot::Deadline::LeftUs() const {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(At - Clock::now());
  return left.count() > 0 ? static_cast<uint64_t>(left.count()) : 0;
}

std::string PortalScreenshot::Deadline::Missed(const char* who) const {
  return std::string(who) + " did not answer within " + std::to_string(Seconds) + " s";
}

PortalScreenshot::~PortalScreenshot() {
  // Nothing sent is left to deliver (every call has had its answer), and a
  // flush would wait without limit on a bus that never took the connection in.
  if (bus_) calls_->CloseUnref(bus_);
}

bool PortalScreenshot::Open(std::string* problem) {
  if (bus_) return true;
  calls_ = LoadSdBus(problem);
  if (!calls_) return false;
  // Only connects and starts the handshake; Connected waits for its end.
  const int r = calls_->OpenUser(&bus_);
  if (r < 0) {
    bus_ = nullptr;
    *problem = std::string("cannot connect to the session bus: ") + std::strerror(-r);
    return false;
  }
  return true;
}

bool PortalScreenshot::Connected(const Deadline& deadline, std::string* problem) {
  // sd-bus would wait for the handshake on the first call without a limit
  // of ours (its own is 90 s).
  for (;;) {
    int r = calls_->IsReady(bus_);
    if (r > 0) return true;
    if (r == 0) r = calls_->Process(bus_, nullptr);
    if (r > 0) continue;
    if (r == 0) {
      const uint64_t left = deadline.LeftUs();
      if (left == 0) {
        *problem = deadline.Missed("the session bus");
        return false;
      }
      r = calls_->Wait(bus_, left);
    }
    if (r < 0) {
      *problem = std::string("cannot connect to the session bus: ") + std::strerror(-r);
      return false;
    }
  }
}

bool PortalScreenshot::Deadline::Passed(int code) const {
  return code == -ETIMEDOUT && LeftUs() == 0;
}

PortalScreenshot::Deadline PortalScreenshot::Deadline::Earlier(int ms) const {
  Deadline earlier = *this;
  earlier.At -= std::chrono::milliseconds(ms);
  return earlier;
}

bool PortalScreenshot::Bound(const Deadline& deadline) {
  const uint64_t left = deadline.LeftUs();
  // 0 would mean sd-bus's own default.
  return left > 0 && calls_->SetMethodCallTimeout(bus_, left) >= 0;
}

bool PortalScreenshot::HasPortal(int timeout_ms, std::string* problem) {
  const Deadline deadline(timeout_ms);
  if (!Open(problem) || !Connected(deadline, problem)) return false;
  // A portal the session started itself may have no service file: the bus
  // then refuses to start it although it runs.
  std::string owner;
  std::string not_running;
  const Owner known = PortalOwner(deadline, &owner, &not_running);
  if (known == Owner::Found) return true;
  if (!Bound(deadline)) {
    *problem = deadline.Missed("the session bus");
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = calls_->CallMethod(bus_, kBusName, kBusPath, kBusInterface, "StartServiceByName",
                                   &error, &reply, "su", kPortalName, 0u);
  if (deadline.Passed(r)) {
    *problem = deadline.Missed("the session bus");
  } else if (r < 0) {
    *problem = "no desktop portal on the session bus: " + ErrorText(error, r);
  }
  calls_->ErrorFree(&error);
  calls_->MessageUnref(reply);
  return r >= 0;
}

std::string PortalScreenshot::PortalMissed(const Deadline& deadline) {
  // The portal's answers pass through the bus: a hung bus looks like a
  // silent portal until the bus itself is asked.
  if (!Bound(deadline)) return deadline.Missed("the desktop portal");
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = calls_->CallMethod(bus_, kBusName, kBusPath, "org.freedesktop.DBus.Peer", "Ping",
                                   &error, nullptr, "");
  calls_->ErrorFree(&error);
  return deadline.Missed(deadline.Passed(r) ? "the session bus" : "the desktop portal");
}

PortalScreenshot::Owner PortalScreenshot::PortalOwner(const Deadline& deadline, std::string* owner,
                                                      std::string* problem) {
  if (!Bound(deadline)) {
    *problem = deadline.Missed("the session bus");
    return Owner::Unknown;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = calls_->CallMethod(bus_, kBusName, kBusPath, kBusInterface, "GetNameOwner", &error,
                             &reply, "s", kPortalName);
  const char* name = nullptr;
  if (r >= 0) r = calls_->Read(reply, "s", &name);
  Owner known = Owner::Unknown;
  if (r >= 0 && name && *name) {
    *owner = name;
    known = Owner::Found;
  } else if (deadline.Passed(r)) {
    *problem = deadline.Missed("the session bus");
  } else {
    if (error.name && std::strcmp(error.name, kNameHasNoOwner) == 0) known = Owner::None;
    *problem = "cannot tell which connection is the desktop portal: " +
               ErrorText(error, r < 0 ? r : -ENXIO);
  }
  calls_->ErrorFree(&error);
  calls_->MessageUnref(reply);
  return known;
}

std::optional<std::string> PortalScreenshot::Take(int timeout_ms, std::string* problem,
                                                  int notice_ms,
                                                  const std::function<void()>& still_waiting) {
  const Deadline deadline(timeout_ms);
  // The portal's part ends a moment earlier, which is left to ask the bus
  // whether it is the one that did not answer.
  const Deadline portal_deadline = deadline.Earlier(std::min(kBusCheckMs, timeout_ms / 10));
  const auto asked = Clock::now();
  if (!Open(problem) || !Connected(deadline, problem)) return std::nullopt;
  const SdBus& c = *calls_;
  const char* unique_name = nullptr;
  if (c.GetUniqueName(bus_, &unique_name) < 0 || !unique_name) {
    *problem = "the session bus gave no name to this connection";
    return std::nullopt;
  }
  const std::string token = "glim" + std::to_string(getpid()) + "_" + std::to_string(++requests_);
  const std::string expected = PortalRequestPath(unique_name, token);

  // Listen before asking: the answer may come before the call returns, and
  // the portal may end before it.
  Answer answer;
  answer.calls = calls_;
  sd_bus_slot* slot = nullptr;
  sd_bus_slot* owner_slot = nullptr;
  int r = Bound(deadline)
              ? c.MatchSignal(bus_, &slot, kPortalName, expected.c_str(),
                              "org.freedesktop.portal.Request", "Response", OnResponse, &answer)
              : -ETIMEDOUT;
  if (r >= 0) {
    r = Bound(deadline)
            ? c.AddMatch(bus_, &owner_slot, kPortalOwnerChanged, OnPortalOwnerChanged, &answer)
            : -ETIMEDOUT;
  }
  if (deadline.Passed(r)) {
    *problem = deadline.Missed("the session bus");
  } else if (r < 0) {
    *problem = std::string("cannot listen for the desktop portal's answer: ") + std::strerror(-r);
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  sd_bus_slot* other_slot = nullptr;
  bool left_unreplied = false;
  if (r >= 0) {
    r = Bound(portal_deadline)
            ? c.CallMethod(bus_, kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot",
                           "Screenshot", &error, &reply, "sa{sv}", "", 3, "handle_token", "s",
                           token.c_str(), "interactive", "b", 0, "modal", "b", 0)
            : -ETIMEDOUT;
    if (portal_deadline.Passed(r)) {
      *problem = PortalMissed(deadline);
    } else if (r < 0) {
      left_unreplied = error.name && std::strcmp(error.name, kNoReply) == 0;
      *problem = "the desktop portal refused the screenshot: " + ErrorText(error, r);
    } else {
      // Portals older than the handle_token convention answer on a path of their own.
      const char* handle = nullptr;
      if (c.Read(reply, "o", &handle) >= 0 && handle && expected != handle && Bound(deadline)) {
        c.MatchSignal(bus_, &other_slot, kPortalName, handle, "org.freedesktop.portal.Request",
                      "Response", OnResponse, &answer);
      }
    }
  }
  c.ErrorFree(&error);
  c.MessageUnref(reply);
  // Asked once the call has been answered: the portal was started by then,
  // so a name without an owner now means that the portal has ended.
  if (r >= 0 || left_unreplied) {
    std::string unknown;
    const Owner known = PortalOwner(deadline, &answer.portal, &unknown);
    if (known == Owner::None) {
      *problem = "the desktop portal went away";
      r = -1;
    } else if (r >= 0 && known == Owner::Unknown) {
      *problem = unknown;
      r = -1;
    }
  }

  const auto notice = asked + std::chrono::milliseconds(notice_ms);
  bool noticed = !still_waiting;
  while (r >= 0 && !answer.arrived) {
    if (answer.gone) {
      *problem = "the desktop portal went away";
      r = -1;
      break;
    }
    r = c.Process(bus_, nullptr);
    if (r < 0) {
      *problem = std::string("the session bus connection broke: ") + std::strerror(-r);
      break;
    }
    if (r > 0) continue;  // more may be queued
    const auto now = Clock::now();
    if (!noticed && now >= notice) {
      noticed = true;
      still_waiting();
    }
    const uint64_t left = portal_deadline.LeftUs();
    if (left == 0) {
      *problem = PortalMissed(deadline);
      r = -1;
      break;
    }
    // Woken at the notice's time too, unless it has been given.
    const uint64_t until =
        noticed
            ? left
            : std::min<uint64_t>(
                  left,
                  static_cast<uint64_t>(
                      std::chrono::duration_cast<std::chrono::microseconds>(notice - now).count()));
    r = c.Wait(bus_, until);
    if (r < 0) {
      *problem = std::string("the session bus connection broke: ") + std::strerror(-r);
      break;
    }
  }
  c.SlotUnref(slot);
  c.SlotUnref(owner_slot);
  c.SlotUnref(other_slot);
  if (r < 0) return std::nullopt;

  if (answer.response.Code == 1) {
    *problem = "the desktop portal's screenshot was cancelled";
    return std::nullopt;
  }
  if (answer.response.Code != 0) {
    *problem = "the desktop portal could not take a screenshot";
    return std::nullopt;
  }
  if (answer.response.Uri.empty()) {
    *problem = "the desktop portal answered without an image";
    return std::nullopt;
  }
  return answer.response.Uri;
}

}  // namespace glim
