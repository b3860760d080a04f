#include "library/session/log.h"

#include <atomic>
#include <cstdarg>

#include "include/zq312.h"

namespace zq {
namespace {

// Read by every thread that logs, written only by ZQ_SetDebug (which the application calls
// while nothing else runs); atomics keep those reads well defined all the same.
std::atomic<uint8_t> g_level{0};
std::atomic<FILE *> g_stream{stdout};

} // namespace

uint8_t log_level() { return g_level.load(std::memory_order_relaxed); }
FILE *log_stream() { return g_stream.load(std::memory_order_relaxed); }

void log_message(uint8_t level, const char *format, ...) {
    if (level > log_level())
        return;
    FILE *stream = log_stream();
    if (stream == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

FILE *set_log_output(FILE *stream, uint32_t level) {
    FILE *old = log_stream();
    if (old != nullptr && old != stdout)
        std::fclose(old);
    FILE *now = stream != nullptr ? stream : stdout;
    g_level.store(static_cast<uint8_t>(level & 0xFF), std::memory_order_relaxed);
    g_stream.store(now, std::memory_order_relaxed);
    return now;
}

} // namespace zq

extern "C" ZQ_API FILE *ZQ_SetDebug(FILE *stream, uint32_t level) { return zq::set_log_output(stream, level); }
