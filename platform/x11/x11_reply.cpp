#include "platform/x11/x11_reply.h"

#include <poll.h>
#include <sys/socket.h>
#include <xcb/xcbext.h>

#include <cerrno>

#include "platform/posix/display_deadline.h"

namespace glim {

namespace {

// Gives up a connection whose server did not answer: with the socket shut,
// XCB's next read meets its end and puts the connection in its error state,
// as when the server goes away. What was still buffered is read and dropped.
void AbandonConnection(xcb_connection_t* connection) {
  if (shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR) != 0) return;
  while (xcb_connection_has_error(connection) == 0) {
    std::free(xcb_poll_for_event(connection));
  }
}

}  // namespace

void* WaitForReply(xcb_connection_t* connection, unsigned int sequence,
                   xcb_generic_error_t** error) {
  if (error) *error = nullptr;
  if (xcb_connection_has_error(connection) != 0) return nullptr;
  // XCB sends requests when its buffer fills or when asked to; a reply only
  // comes for a request the server has.
  if (xcb_flush(connection) <= 0) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kDisplayAnswerTimeout;
  const int fd = xcb_get_file_descriptor(connection);
  for (;;) {
    void* reply = nullptr;
    // Reads what has come without blocking; 1 once the request is answered
    // (or the connection broke).
    if (xcb_poll_for_reply(connection, sequence, &reply, error) != 0) return reply;
    const int left = MillisecondsUntil(deadline);
    if (left == 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) < 0 && errno != EINTR) break;
  }
  AbandonConnection(connection);
  return nullptr;
}

}  // namespace glim
