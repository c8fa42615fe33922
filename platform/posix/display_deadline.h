#pragma once

#include <chrono>

namespace glim {

// How long glim waits for a display server (an X server, a Wayland
// compositor) to answer one thing it asked: the setup of a connection, a
// reply, a round trip, a screen copy. A server that has not answered by then
// is taken as hung, and its connection is given up as if the server had gone
// away, so that nothing after it waits on that connection again.
inline constexpr std::chrono::milliseconds kDisplayAnswerTimeout{5000};

// Milliseconds from now until `deadline`, for poll(): 0 once it has passed.
inline int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace glim
