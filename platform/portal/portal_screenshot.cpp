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

// What came back on the request object.
struct Answer {
  const SdBus* calls = nullptr;
  // The unique name of the connection that owns the portal's name: the only
  // sender whose Response counts. The bus delivers a signal addressed to
  // glim from any connection, and sd-bus cannot match a well-known sender
  // name on the receiving side, so a Response from anyone else is ignored.
  std::string portal;
  bool arrived = false;
  PortalResponse response;
};

int OnResponse(sd_bus_message* message, void* user_data, sd_bus_error*) {
  auto& answer = *static_cast<Answer*>(user_data);
  const char* sender = answer.calls->GetSender(message);
  if (answer.arrived || answer.portal.empty() || !sender || answer.portal != sender) return 0;
  answer.arrived = true;
  answer.response = ReadPortalResponse(*answer.calls, message);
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

PortalScreenshot::~PortalScreenshot() {
  if (bus_) calls_->FlushCloseUnref(bus_);
}

bool PortalScreenshot::Open(std::string* problem) {
  if (bus_) return true;
  calls_ = LoadSdBus(problem);
  if (!calls_) return false;
  const int r = calls_->OpenUser(&bus_);
  if (r < 0) {
    bus_ = nullptr;
    *problem = std::string("cannot connect to the session bus: ") + std::strerror(-r);
    return false;
  }
  return true;
}

bool PortalScreenshot::HasPortal(std::string* problem) {
  if (!Open(problem)) return false;
  // A portal the session started itself may have no service file: the bus
  // then refuses to start it although it runs.
  std::string owner;
  std::string not_running;
  if (PortalOwner(&owner, &not_running)) return true;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = calls_->CallMethod(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "StartServiceByName", &error, &reply,
                                   "su", kPortalName, 0u);
  if (r < 0) *problem = "no desktop portal on the session bus: " + ErrorText(error, r);
  calls_->ErrorFree(&error);
  calls_->MessageUnref(reply);
  return r >= 0;
}

bool PortalScreenshot::PortalOwner(std::string* owner, std::string* problem) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r =
      calls_->CallMethod(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s", kPortalName);
  const char* name = nullptr;
  if (r >= 0) r = calls_->Read(reply, "s", &name);
  if (r >= 0 && name && *name) {
    *owner = name;
  } else {
    *problem = "cannot tell which connection is the desktop portal: " +
               ErrorText(error, r < 0 ? r : -ENXIO);
    r = -1;
  }
  calls_->ErrorFree(&error);
  calls_->MessageUnref(reply);
  return r >= 0;
}

std::optional<std::string> PortalScreenshot::Take(int timeout_ms, std::string* problem,
                                                  int notice_ms,
                                                  const std::function<void()>& still_waiting) {
  cancelled_ = false;
  if (!Open(problem)) return std::nullopt;
  const auto asked = std::chrono::steady_clock::now();
  const SdBus& c = *calls_;
  const char* unique_name = nullptr;
  if (c.GetUniqueName(bus_, &unique_name) < 0 || !unique_name) {
    *problem = "the session bus gave no name to this connection";
    return std::nullopt;
  }
  const std::string token = "glim" + std::to_string(getpid()) + "_" + std::to_string(++requests_);
  const std::string expected = PortalRequestPath(unique_name, token);

  // Listen before asking: the answer may come before the call returns.
  Answer answer;
  answer.calls = calls_;
  sd_bus_slot* slot = nullptr;
  int r = c.MatchSignal(bus_, &slot, kPortalName, expected.c_str(),
                        "org.freedesktop.portal.Request", "Response", OnResponse, &answer);
  if (r < 0) {
    *problem = std::string("cannot listen for the desktop portal's answer: ") + std::strerror(-r);
    return std::nullopt;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = c.CallMethod(bus_, kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot",
                   "Screenshot", &error, &reply, "sa{sv}", "", 3, "handle_token", "s",
                   token.c_str(), "interactive", "b", interactive_ ? 1 : 0, "modal", "b", 0);
  sd_bus_slot* other_slot = nullptr;
  if (r < 0) {
    *problem = "the desktop portal refused the screenshot: " + ErrorText(error, r);
  } else {
    // Portals older than the handle_token convention answer on a path of their own.
    const char* handle = nullptr;
    if (c.Read(reply, "o", &handle) >= 0 && handle && expected != handle) {
      c.MatchSignal(bus_, &other_slot, kPortalName, handle, "org.freedesktop.portal.Request",
                    "Response", OnResponse, &answer);
    }
  }
  c.ErrorFree(&error);
  c.MessageUnref(reply);
  // Asked once the call has been answered: the portal was started by then.
  if (r >= 0 && !PortalOwner(&answer.portal, problem)) r = -1;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto notice = asked + std::chrono::milliseconds(notice_ms);
  bool noticed = !still_waiting;
  while (r >= 0 && !answer.arrived) {
    r = c.Process(bus_, nullptr);
    if (r < 0) {
      *problem = std::string("the session bus connection broke: ") + std::strerror(-r);
      break;
    }
    if (r > 0) continue;  // more may be queued
    const auto now = std::chrono::steady_clock::now();
    if (!noticed && now >= notice) {
      noticed = true;
      still_waiting();
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
    if (left.count() <= 0) {
      *problem = "the desktop portal did not answer within " +
                 std::to_string((timeout_ms + 999) / 1000) + " s";
      r = -1;
      break;
    }
    // Woken at the notice's time too, unless it has been given.
    const auto until =
        noticed
            ? left
            : std::min(left, std::chrono::duration_cast<std::chrono::microseconds>(notice - now));
    r = c.Wait(bus_, static_cast<uint64_t>(until.count()));
    if (r < 0) {
      *problem = std::string("the session bus connection broke: ") + std::strerror(-r);
      break;
    }
  }
  c.SlotUnref(slot);
  c.SlotUnref(other_slot);
  if (r < 0) return std::nullopt;

  if (answer.response.Code == 1) {
    cancelled_ = true;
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
