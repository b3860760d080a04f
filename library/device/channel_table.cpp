// The channel table's pipe operations.  They belong to the pipe engine, which builds the
// pipes; until it takes them over, a handle has no channel table (channel_count 0), nothing
// is stopped, and no channel can be built or set up.
#include "library/device/dev_handle.h"

namespace zq {

void dev_handle::stop_pipes() {
    // Pipe engine hook: with channel_count 0 there is no pipe to stop.
}

bool dev_handle::create_channels(uint32_t) {
    // Pipe engine hook: building a table needs the pipe class.
    return false;
}

bool dev_handle::setup_pipe(uint8_t, uint8_t, const ZQ_TRANSFER_PARAMS &) {
    // Pipe engine hook.
    return false;
}

} // namespace zq
