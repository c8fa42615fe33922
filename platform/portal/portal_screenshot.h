#pragma once

#include <functional>
#include <optional>
#include <string>

struct sd_bus;

namespace glim {

struct SdBus;

// glim's side of org.freedesktop.portal.Screenshot on the user's session
// bus: one connection, any number of screenshots of the whole screen.
class PortalScreenshot {
 public:
  PortalScreenshot() = default;
  PortalScreenshot(const PortalScreenshot&) = delete;
  PortalScreenshot& operator=(const PortalScreenshot&) = delete;
  ~PortalScreenshot();

  // Connects to the session bus; false with `problem` when it cannot.
  bool Open(std::string* problem);
  // Whether the bus has a desktop portal, running (with or without a service
  // file) or started on demand (it is started now, which the first
  // screenshot would do anyway).
  bool HasPortal(std::string* problem);
  // A screenshot of the whole screen taken without asking the user
  // (interactive=false), or after SetInteractive(true) of what the user
  // chooses in the desktop's own dialog: the file URI of the image the
  // portal wrote.
  // Only the answer of the connection that owns the portal's name counts;
  // one from any other connection is ignored. Nothing, with `problem`, when
  // the call failed, was refused or cancelled, or no answer came within
  // `timeout_ms`. When no answer has come `notice_ms` after the request,
  // `still_waiting` is called once: a desktop that asks the user first
  // answers only when the user has.
  std::optional<std::string> Take(int timeout_ms, std::string* problem, int notice_ms = 0,
                                  const std::function<void()>& still_waiting = nullptr);

  // Whether the screenshots that follow let the user choose what to take.
  void SetInteractive(bool interactive) { interactive_ = interactive; }
  // The last Take failed because the portal answered that it was cancelled.
  bool Cancelled() const { return cancelled_; }

 private:
  // The unique name of the connection that now owns the portal's name.
  bool PortalOwner(std::string* owner, std::string* problem);

  const SdBus* calls_ = nullptr;
  sd_bus* bus_ = nullptr;
  unsigned requests_ = 0;  // makes each request's handle token unique
  bool interactive_ = false;
  bool cancelled_ = false;
};

// The request object the portal will answer on for `token`, as the portal
// names it: /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER
// being the unique bus name without its ':' and with '.' as '_'.
std::string PortalRequestPath(const std::string& unique_name, const std::string& token);

}  // namespace glim
