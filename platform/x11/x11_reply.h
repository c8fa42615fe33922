#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace glim {

// XCB hands out replies and events allocated with malloc; the caller frees them.
struct FreeWithFree {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeWithFree>;

// The reply (or the error, for a request without one) to request `sequence`,
// waiting at most kDisplayAnswerTimeout; nullptr for an error, a lost
// connection or a server that did not answer in time. XCB's own *_reply
// functions wait for ever on a server that stopped answering; every reply
// glim waits for comes through here instead. After a missed deadline the
// connection is ended: it is in XCB's error state, and every later wait on it
// returns at once. `error`, when given, takes the server's error (the
// caller frees it); otherwise errors are dropped.
void* WaitForReply(xcb_connection_t* connection, unsigned int sequence,
                   xcb_generic_error_t** error = nullptr);

// WaitForReply typed as the request's own reply function, which names the
// reply's type (it is not called): TakeReply(c, xcb_get_geometry_reply, cookie).
template <typename Reply, typename Cookie>
XcbPtr<Reply> TakeReply(xcb_connection_t* connection,
                        Reply* (*)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                        Cookie cookie) {
  return XcbPtr<Reply>(static_cast<Reply*>(WaitForReply(connection, cookie.sequence)));
}

}  // namespace glim
