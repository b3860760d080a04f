// SPDX-License-Identifier: MIT
// The one session of the loaded library: created by the first call that needs it, destroyed
// when the library is unloaded.  A child made by fork() inherits the session, its open handles
// and the descriptors of its chips, shared with the parent, but none of its threads: the child
// abandons the session (it is never torn down there, so nothing of the parent's is cancelled or
// closed) and every library call in it answers ZQ_FORKED_CHILD.
#include <pthread.h>

#include <memory>
#include <mutex>
#include <new>

#include "library/session/session.h"

namespace zq {
namespace {

void abandon_in_child();

struct session_holder {
    std::mutex create_lock;
    std::unique_ptr<session> the_session;
    std::atomic<session *> ready{nullptr};
    std::atomic<bool> forked_child{false};

    // Registered by the library itself: glibc drops the handler when the library is unloaded.
    session_holder() { pthread_atfork(nullptr, nullptr, &abandon_in_child); }
    ~session_holder() {
        ready.store(nullptr, std::memory_order_release);
        if (forked_child.load(std::memory_order_acquire)) {
            (void)the_session.release(); // the parent's: left alone
            return;
        }
        the_session.reset();
    }
};

session_holder holder;

// The child of a process that has a session: abandon it.  (A process that never used the
// library forks a child that may use it afresh.)  Runs in the child alone, right after fork().
void abandon_in_child() {
    if (holder.ready.load(std::memory_order_relaxed) == nullptr && holder.the_session == nullptr &&
        !holder.forked_child.load(std::memory_order_relaxed))
        return;
    holder.forked_child.store(true, std::memory_order_release);
    holder.ready.store(nullptr, std::memory_order_release);
    (void)holder.the_session.release();
}

} // namespace

bool in_forked_child() {
    return holder.forked_child.load(std::memory_order_acquire);
}

ZQ_STATUS unavailable_session_status(ZQ_STATUS otherwise) {
    return in_forked_child() ? ZQ_FORKED_CHILD : otherwise;
}

session *obtain_session() {
    if (session *s = holder.ready.load(std::memory_order_acquire))
        return s;
    if (in_forked_child())
        return nullptr;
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
