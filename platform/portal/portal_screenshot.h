#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct sd_bus;

namespace glim {

struct SdBus;

// glim's side of org.freedesktop.portal.Screenshot on the user's session
// bus: one connection, any number of screenshots of the whole screen. Each
// question has one deadline for everything it waits on: the bus taking the
// connection in, every call on the bus, and the portal's answer.
class PortalScreenshot {
 public:
  PortalScreenshot() = default;
  PortalScreenshot(const PortalScreenshot&) = delete;
  PortalScreenshot& operator=(const PortalScreenshot&) = delete;
  ~PortalScreenshot();

  // Connects to the session bus without waiting on it; false with `problem`
  // when it cannot.
  bool Open(std::string* problem);
  // Whether the bus has a desktop portal, running (with or without a service
  // file) or started on demand (it is started now, which the first
  // screenshot would do anyway), known within `timeout_ms`.
  bool HasPortal(int timeout_ms, std::string* problem);
  // A screenshot of the whole screen taken without asking the user
  // (interactive=false): the file URI of the image the portal wrote.
  // Only the answer of the connection that owns the portal's name counts;
  // one from any other connection is ignored. Nothing, with `problem`, when
  // the call failed, was refused or cancelled, the portal's connection lost
  // the name before answering ("the desktop portal went away"), or the bus
  // and the portal together did not answer within `timeout_ms`. When no
  // answer has come `notice_ms` after the request, `still_waiting` is called
  // once: a desktop that asks the user first answers only when the user has.
  std::optional<std::string> Take(int timeout_ms, std::string* problem, int notice_ms = 0,
                                  const std::function<void()>& still_waiting = nullptr);

 private:
  using Clock = std::chrono::steady_clock;
  // When a question must be answered by, and what is said when it is not.
  struct Deadline {
    explicit Deadline(int timeout_ms);
    // What is left of it for the next wait; 0 when it has passed.
    uint64_t LeftUs() const;
    // Whether a call that failed with `code` ran out of it: sd-bus reports
    // its own timeout and the bus's "no reply" alike, as -ETIMEDOUT.
    bool Passed(int code) const;
    // "WHO did not answer within N s".
    std::string Missed(const char* who) const;
    // The same deadline, `ms` earlier (the same N s said).
    Deadline Earlier(int ms) const;
    Clock::time_point At;
    int Seconds;
  };
  enum class Owner { Found, None, Unknown };

  // Waits until the bus has taken the connection in (authenticated it and
  // answered its Hello).
  bool Connected(const Deadline& deadline, std::string* problem);
  // Gives the next call on the bus what is left of `deadline`; false when
  // nothing is.
  bool Bound(const Deadline& deadline);
  // What is said when the portal's part of `deadline` has run out: that the
  // bus did not answer, unless it still does within what is left.
  std::string PortalMissed(const Deadline& deadline);
  // The unique name of the connection that now owns the portal's name: None
  // when no connection owns it.
  Owner PortalOwner(const Deadline& deadline, std::string* owner, std::string* problem);

  const SdBus* calls_ = nullptr;
  sd_bus* bus_ = nullptr;
  unsigned requests_ = 0;  // makes each request's handle token unique
};

// The request object the portal will answer on for `token`, as the portal
// names it: /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER
// being the unique bus name without its ':' and with '.' as '_'.
std::string PortalRequestPath(const std::string& unique_name, const std::string& token);

}  // namespace glim
