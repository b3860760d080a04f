// SPDX-License-Identifier: MIT
#include "library/session/client_threads.h"

#include <atomic>
#include <exception>

#include "library/base/log.h"

namespace zq {

bool client_threads::start(const void *client, std::function<void()> call) {
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard<std::mutex> guard(lock_);
        reap_finished_locked();
        running_.push_back(entry{std::thread(), done, client}); // the place first: no thread is left unowned
        try {
            running_.back().thread = std::thread([call = std::move(call), done] {
                call();
                done->store(true, std::memory_order_release);
            });
        } catch (...) {
            running_.pop_back();
            throw;
        }
        return true;
    } catch (const std::exception &e) {
        // No thread (or no memory) to be had.  Calling the client here instead could deadlock
        // (the caller may hold the list lock the client's calls need): the call is dropped.
        log_message(1, "Cannot start a hotplug announcement: %s\r\n", e.what());
        return false;
    }
}

void client_threads::reap_finished_locked() {
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->done->load(std::memory_order_acquire)) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}

void client_threads::join_client(const void *client) {
    std::list<entry> mine;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const std::thread::id self = std::this_thread::get_id();
        for (auto it = running_.begin(); it != running_.end();) {
            auto next = std::next(it);
            if (it->client == client && it->thread.get_id() != self)
                mine.splice(mine.end(), running_, it);
            it = next;
        }
    }
    for (auto &e : mine)
        if (e.thread.joinable())
            e.thread.join();
}

void client_threads::join_all() {
    std::list<entry> all;
    {
        std::lock_guard<std::mutex> guard(lock_);
        all.swap(running_);
    }
    for (auto &e : all)
        if (e.thread.joinable())
            e.thread.join();
}

} // namespace zq
