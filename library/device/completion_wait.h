// SPDX-License-Identifier: MIT
// Waiting for a transfer completion that libusb's event handling delivers.
#pragma once

#include <functional>

struct libusb_context;

namespace zq {

// Waits until `done` holds.  `nudge` runs at once and then now and then while the wait
// lasts (to cancel the transfer again, say).  Normally the session's event thread delivers
// the completion and this only sleeps; when no thread is handling events (the event thread
// has ended), the waiting thread handles them itself, so the wait ends in bounded time.
void wait_for_completion(libusb_context *context, const std::function<bool()> &done,
                         const std::function<void()> &nudge);

} // namespace zq
