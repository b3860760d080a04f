// SPDX-License-Identifier: MIT
#include "bench/stand_in_pipe.h"

#include "library/api/handle_lookup.h"
#include "library/device/dev_handle.h"
#include "library/pipes/pipe.h"

namespace {

// A pipe of the library whose transfers go to a stand-in instead of libusb.
class stand_in_pipe final : public zq::pipe {
public:
    explicit stand_in_pipe(transfer_stand_in &stand_in) : stand_in_(stand_in) {}
    // The pipe's own destructor would cancel through libusb: the transfers come back here first.
    ~stand_in_pipe() override {
        end_application_calls();
        stop();
    }

    int submit_transfer(libusb_transfer *transfer) override { return stand_in_.submit(transfer); }
    void cancel_transfer(libusb_transfer *transfer) override { stand_in_.cancel(transfer); }
    int clear_endpoint_halt(libusb_device_handle *device, uint8_t endpoint) override {
        return stand_in_.clear_halt(device, endpoint);
    }

private:
    transfer_stand_in &stand_in_;
};

void destroy_pipe(zq::pipe *p) {
    delete p;
}

} // namespace

ZQ_STATUS move_pipe_to_stand_in(ZQ_HANDLE handle, uint8_t channel, bool in, transfer_stand_in &stand_in,
                                const ZQ_PIPE_PARAMS &block) {
    const zq::handle_ref found = zq::verified_handle(handle);
    if (!found)
        return zq::missing_handle_status();
    if (channel >= found->channel_count)
        return ZQ_BAD_ARGUMENT;
    zq::owned_pipe &slot = in ? found->channels[channel].in_pipe : found->channels[channel].out_pipe;
    const uint8_t endpoint = slot->get_ep_addr();
    if (endpoint == 0)
        return ZQ_BAD_ARGUMENT;
    zq::owned_pipe moved(new stand_in_pipe(stand_in), &destroy_pipe);
    if (!moved->init(found->libusb(), endpoint, block))
        return ZQ_BAD_ARGUMENT;
    // The old pipe stops, and libusb gives its transfers back, as it is destroyed here.
    slot.swap(moved);
    return ZQ_SUCCESS;
}
