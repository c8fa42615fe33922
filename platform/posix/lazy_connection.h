#pragma once

#include <string>

namespace glim {

// A display connection that the first service asked for opens, as on a
// desktop that is simply there (option readers ask for the screen size
// before any job runs). After that only an explicit Connect tries again, so
// a lost server stays lost until the caller decides to retry.
// `Connection` has Ok() and Open(name, problem).
template <typename Connection>
class LazyConnection {
 public:
  // Connects when not connected; `forget` runs first, for what belonged to
  // an earlier connection. False with the reason in `problem`.
  template <typename Forget>
  [[nodiscard]] bool Connect(const std::string& name, std::string* problem, Forget&& forget) {
    tried_ = true;
    if (connection_.Ok()) return true;
    forget();
    return connection_.Open(name, problem);
  }

  // The connection when it works, nullptr otherwise; the first call ever
  // connects through `connect` (a call of Connect with what else the
  // desktop does on connecting).
  template <typename ConnectFunction>
  Connection* Live(ConnectFunction&& connect) {
    if (!tried_) {
      std::string problem;
      (void)connect(&problem);
    }
    return connection_.Ok() ? &connection_ : nullptr;
  }

  // The connection whatever its state (for releasing what depends on it).
  Connection& Get() { return connection_; }

 private:
  bool tried_ = false;  // Connect has been called at least once
  Connection connection_;
};

}  // namespace glim
