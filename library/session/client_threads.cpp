#include "library/session/client_threads.h"

#include <atomic>

namespace zq {

void client_threads::start(std::function<void()> call) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> guard(lock_);
    reap_finished_locked();
    running_.push_back(entry{std::thread([call = std::move(call), done] {
                                 call();
                                 done->store(true, std::memory_order_release);
                             }),
                             done});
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
