// SPDX-License-Identifier: MIT
#include "library/base/log.h"

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace zq {
namespace {

std::atomic<uint8_t> g_level{0};
std::atomic<FILE *> g_stream{stdout};
// Held while a message is printed and while the stream is swapped: once the stream has been swapped and the setter has
// returned, no thread of the library is inside the old stream any more, so the application
// may write to it or close it at once.  Messages are printed whole, one after the other.
std::mutex g_print_lock;

// fork() copies the lock as it stands: a message half printed by another thread would leave it
// locked in the child for good.  The fork waits for the message instead.
void hold_print_lock() {
    g_print_lock.lock();
}
void release_print_lock() {
    g_print_lock.unlock();
}
[[maybe_unused]] const int fork_handlers =
    pthread_atfork(&hold_print_lock, &release_print_lock, &release_print_lock);

} // namespace

uint8_t log_level() {
    return g_level.load(std::memory_order_relaxed);
}
FILE *log_stream() {
    return g_stream.load(std::memory_order_relaxed);
}

void log_message(uint8_t level, const char *format, ...) {
    if (level > log_level())
        return;
    std::lock_guard<std::mutex> guard(g_print_lock);
    FILE *stream = log_stream();
    if (stream == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

FILE *set_log_output(FILE *stream, uint32_t level) {
    // The stream stays the application's: the library never closes a stream it did not open
    // (standard error handed over, say), and the caller may close its own after the swap.
    FILE *now = stream != nullptr ? stream : stdout;
    std::lock_guard<std::mutex> guard(g_print_lock);
    g_level.store(static_cast<uint8_t>(level & 0xFF), std::memory_order_relaxed);
    g_stream.store(now, std::memory_order_relaxed);
    return now;
}

} // namespace zq
