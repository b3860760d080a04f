// SPDX-License-Identifier: MIT
// The object behind an opened device.  The session owns every initialised handle and
// destroys it through the virtual destructor.  Operations shared by every chip model live
// here; the chip model classes supply the rest.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "include/zq312.h"
#include "library/device/channel_record.h"
#include "library/device/usb_handle.h"
#include "library/session/device_key.h"

struct libusb_device_descriptor;

namespace zq {

class pipe;
class transfer_port;

// pin_word groups: the value the chip applies to a pin with its change flag set.
enum class gpio_word : uint16_t { level = 1, direction = 2, pull = 3 };

// The pin word for mask m and values v: three bits a pin, change flag in the top bit.
uint16_t make_pin_word(gpio_word which, uint8_t mask, uint8_t values);

// Device operations answer ZQ_SUCCESS or the status that names why they failed (the chip gone,
// a time-out, a stall, ...; ZQ_IO_FAILED when no cause is known): the exports pass it on.
class dev_handle {
public:
    explicit dev_handle(usb_handle &source);
    virtual ~dev_handle();
    dev_handle(const dev_handle &) = delete;
    dev_handle &operator=(const dev_handle &) = delete;

    virtual uint8_t endpoint_to_channel(uint8_t endpoint) = 0;
    // Transfer-parameter table: four records, one per channel.  Called once after construction.
    virtual ZQ_STATUS init(ZQ_TRANSFER_PARAMS *table) = 0;
    virtual ZQ_STATUS get_firmware_version(uint32_t *version) = 0;
    virtual ZQ_STATUS get_chip_config(uint8_t *destination) = 0;
    virtual ZQ_STATUS set_chip_config(const uint8_t *record) = 0;
    virtual ZQ_STATUS set_gpio_direction(uint8_t mask, uint8_t directions);
    virtual ZQ_STATUS set_gpio_level(uint8_t mask, uint8_t levels);
    virtual ZQ_STATUS set_gpio_pull(uint8_t mask, uint8_t pulls);
    virtual ZQ_STATUS read_gpio(uint8_t selector, uint8_t *out);
    virtual ZQ_STATUS access_memory(bool write, uint32_t address, uint8_t *buffer, uint16_t length);
    virtual ZQ_STATUS get_chip_crc(uint8_t *out);
    virtual ZQ_STATUS enter_dfu();
    virtual bool accept_pipe_params(uint8_t endpoint, const ZQ_TRANSFER_PARAMS &record,
                                    const ZQ_PIPE_PARAMS &block) = 0;
    virtual ZQ_STATUS read_pipe(pipe *in_pipe, uint8_t *destination, uint32_t length, uint32_t *transferred,
                                uint32_t timeout_ms, uint8_t end_on_short) = 0;
    virtual ZQ_STATUS reset();
    virtual bool create_channels(uint32_t count);

    // Every vendor request goes through here (1000 ms, a short transfer is a failure).
    ZQ_STATUS control_request(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                              uint8_t *data, uint16_t length) {
        return usb_.control_request(request_type, request, value, index, data, length);
    }
    // The byte count, or a negative libusb error.
    int get_descriptor(uint8_t type, uint8_t index, uint8_t *buffer, uint16_t length) {
        return usb_.get_descriptor(type, index, buffer, length);
    }
    bool device_descriptor(libusb_device_descriptor *out) const;
    // The nine standard fields of the active configuration descriptor.
    ZQ_STATUS configuration_descriptor(ZQ_CONFIGURATION_DESCRIPTOR *out) const;

    // Claims interface `number` for this open.  Held by another program (or handle):
    // ZQ_DEVICE_BUSY, with a message.  Another failure is logged; it fails the open (its status,
    // ZQ_OPEN_FAILED when it names no cause) only when the interface is `required`.
    ZQ_STATUS claim_for_open(int number, bool required);

    // Stops every pipe of the channel table, IN before OUT, channel by channel.
    void stop_pipes();
    // Before the handle is destroyed: a pipe read or write still waiting returns, and no
    // application call is inside a pipe when the destructors start.
    void end_pipe_calls();
    bool setup_pipe(uint8_t channel, uint8_t endpoint, const ZQ_TRANSFER_PARAMS &record);
    // Replaces a set-up pipe of `channel` by a new one on the same endpoint whose transfers go
    // to `port` (a benchmark's stand-in for libusb), with `block`'s pools.  Only while no other
    // thread uses the handle.
    bool move_pipe_to_port(uint8_t channel, bool in, transfer_port &port, const ZQ_PIPE_PARAMS &block);

    device_key key() const { return device_key_; }
    usb_handle &usb() { return usb_; }
    libusb_device_handle *libusb() const { return usb_.get(); }

    // Written by the application's thread, read by the notification completion on the event
    // thread.  Set the context before the callback: a completion that sees the new callback
    // then also sees its context.
    std::atomic<ZQ_NOTIFICATION_CALLBACK> notify_callback{nullptr};
    std::atomic<void *> notify_context{nullptr};
    std::unique_ptr<channel_record[]> channels;
    uint32_t channel_count = 0;

protected:
    // Destroys the table: records from the last to the first, OUT pipe before IN pipe.
    void destroy_channels();

    device_key device_key_ = 0;
    usb_handle usb_;
};

} // namespace zq
