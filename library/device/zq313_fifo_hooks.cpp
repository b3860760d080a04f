// The FIFO data channel of the ZQ312 chain: FIFO-mode start and pipe reads.  Both belong to
// the pipe engine; until it fills them in, FIFO mode cannot start and no channel exists to
// read from.
#include <libusb.h>

#include "library/device/zq313_handle.h"

namespace zq {

bool zq313_handle::init_fifo_mode(const ZQ_TRANSFER_PARAMS *) {
    // Pipe engine hook.
    return false;
}

ZQ_STATUS zq313_handle::read_pipe(pipe *, uint8_t *, uint32_t, uint32_t *, uint32_t, uint8_t) {
    // Pipe engine hook: unreachable while channel_count is 0.
    return static_cast<ZQ_STATUS>(LIBUSB_ERROR_NOT_SUPPORTED);
}

} // namespace zq
