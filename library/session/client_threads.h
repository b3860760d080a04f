// SPDX-License-Identifier: MIT
// Threads that call application callbacks (hotplug announcements).  They run on their own so
// that announcing never blocks the caller, but the library joins every one of them before it
// is unloaded, so no callback ever returns into unmapped code.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace zq {

class client_threads {
public:
    ~client_threads() { join_all(); }
    // Runs `call` on a thread of its own, tagged with its client; false (logged, the call
    // dropped) when no thread can be started.
    bool start(const void *client, std::function<void()> call);
    void join_all();
    // Waits for every call of `client` still running, except one on the calling thread.
    void join_client(const void *client);

private:
    struct entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        const void *client;
    };
    void reap_finished_locked();

    std::mutex lock_;
    std::list<entry> running_;
};

} // namespace zq
