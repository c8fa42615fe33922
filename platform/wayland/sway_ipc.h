#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace glim {

// sway's IPC message types glim asks for.
enum class SwayRequest : uint32_t { GetWorkspaces = 1, GetTree = 4 };

// Sends one request to sway's IPC socket (`socket_path`, as in $SWAYSOCK) and
// returns the JSON of the reply; nothing when the socket cannot be reached or
// the reply is cut short.
std::optional<std::string> AskSway(const std::string& socket_path, SwayRequest request);

}  // namespace glim
