#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace glim {

// sway's IPC message types glim asks for.
enum class SwayRequest : uint32_t { GetWorkspaces = 1, GetTree = 4 };

// One exchange with sway, all of it: connecting, sending the request and
// reading the whole reply. sway answers at once; a sway (or anything else at
// $SWAYSOCK) that does not, or that answers a byte at a time, must not hold
// up a capture longer than this.
constexpr std::chrono::milliseconds kSwayIpcDeadline{2000};

// The largest reply glim reads. sway's tree is about 1.6 KB of JSON per
// window (a workspace list far less): 4 MiB holds some two thousand windows,
// far beyond any desktop, while the worst 4 MiB to parse (nothing but
// nesting) still costs only about 160 MB and 1.5 s. A header announcing
// more is refused before anything is read or allocated.
constexpr uint32_t kMaxSwayReply = uint32_t{4} << 20;

// Sends one request to sway's IPC socket (`socket_path`, as in $SWAYSOCK) and
// returns the JSON of the reply. Nothing, with `problem` saying why, when the
// socket cannot be reached, the exchange does not end within
// kSwayIpcDeadline, or the reply is not framed as sway's, is cut short or is
// larger than kMaxSwayReply.
std::optional<std::string> AskSway(const std::string& socket_path, SwayRequest request,
                                   std::string* problem);

// Reads one reply from the connected socket `fd` (non-blocking) until
// `deadline`: the header, then the body as it comes, never more than
// kMaxSwayReply. Nothing, with `problem` saying what went wrong, otherwise.
std::optional<std::string> ReadSwayReply(int fd, std::chrono::steady_clock::time_point deadline,
                                         std::string* problem);

}  // namespace glim
