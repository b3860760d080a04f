// SPDX-License-Identifier: MIT
// The one session of the loaded library: created by the first call that needs it, destroyed
// when the library is unloaded.
#include <memory>
#include <mutex>
#include <new>

#include "library/session/session.h"

namespace zq {
namespace {

struct session_holder {
    std::mutex create_lock;
    std::unique_ptr<session> the_session;
    std::atomic<session *> ready{nullptr};

    ~session_holder() {
        ready.store(nullptr, std::memory_order_release);
        the_session.reset();
    }
};

session_holder holder;

} // namespace

session *obtain_session() {
    if (session *s = holder.ready.load(std::memory_order_acquire))
        return s;
    std::lock_guard<std::mutex> guard(holder.create_lock);
    if (!holder.the_session) {
        try {
            holder.the_session = std::make_unique<session>();
        } catch (const std::bad_alloc &) {
            return nullptr;
        } catch (const std::system_error &) {
            return nullptr; // a thread could not be started
        }
        holder.ready.store(holder.the_session.get(), std::memory_order_release);
    }
    return holder.the_session.get();
}

} // namespace zq
