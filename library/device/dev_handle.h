// SPDX-License-Identifier: MIT
// The object behind an opened ZQ312: its libusb handle and claimed interfaces, the chip's
// vendor requests (configuration record, GPIO, memory window, device commands), its
// notifications and its channel table of pipes.  The session owns every initialised handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "include/zq312.h"
#include "library/base/device_key.h"
#include "library/device/channel_record.h"
#include "library/device/usb_handle.h"
#include "library/device/usb_transfer.h"

struct libusb_device_descriptor;
struct libusb_transfer;

namespace zq {

class pipe;

// pin_word groups: the value the chip applies to a pin with its change flag set.
enum class gpio_word : uint16_t { level = 1, direction = 2, pull = 3 };

// The pin word for mask m and values v: three bits a pin, change flag in the top bit.
uint16_t make_pin_word(gpio_word which, uint8_t mask, uint8_t values);

// The largest record layout; a chip naming a longer record is refused.
inline constexpr uint16_t largest_record_length = 4064;

// The 4 bytes of the only valid notification, as a little-endian word.
inline constexpr uint32_t chip_event_value = 0xDEADBEEF;

// Every operation answers ZQ_SUCCESS or the status that names why it failed (the chip gone, a
// time-out, a stall, ...; ZQ_IO_FAILED when no cause is known): the exports pass it on.
class dev_handle final {
public:
    // Takes the opened device over from `source`.
    explicit dev_handle(usb_handle &source);
    ~dev_handle();
    dev_handle(const dev_handle &) = delete;
    dev_handle &operator=(const dev_handle &) = delete;

    // Starts the chip for this open.  Transfer-parameter table: four records, one per channel;
    // with fifo_mode set in the first, the chip starts in FIFO mode with its FIFO channel's
    // pipes, else the vendor interface is claimed.  The notification transfer starts either way.
    ZQ_STATUS init(ZQ_TRANSFER_PARAMS *table);

    // The configuration record: read as long as its length word says (at most
    // largest_record_length bytes), written as long as the record's own length word says.
    ZQ_STATUS get_chip_config(uint8_t *destination);
    ZQ_STATUS set_chip_config(const uint8_t *record);
    ZQ_STATUS get_firmware_version(uint32_t *version);

    ZQ_STATUS set_gpio_direction(uint8_t mask, uint8_t directions);
    ZQ_STATUS set_gpio_level(uint8_t mask, uint8_t levels);
    ZQ_STATUS set_gpio_pull(uint8_t mask, uint8_t pulls);
    ZQ_STATUS read_gpio(uint8_t selector, uint8_t *out);
    ZQ_STATUS access_memory(bool write, uint32_t address, uint8_t *buffer, uint16_t length);
    ZQ_STATUS get_chip_crc(uint8_t *out);
    ZQ_STATUS enter_dfu();
    // Stops the pipes, releases the interfaces and resets the device.
    ZQ_STATUS reset();

    // Every vendor request goes through here (1000 ms, a short transfer is a failure).
    ZQ_STATUS control_request(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                              uint8_t *data, uint16_t length) {
        return usb_.control_request(request_type, request, value, index, data, length);
    }
    // The byte count, or a negative libusb error.
    int get_descriptor(uint8_t type, uint8_t index, uint8_t *buffer, uint16_t length) {
        return usb_.get_descriptor(type, index, buffer, length);
    }
    ZQ_STATUS device_descriptor(libusb_device_descriptor *out) const;
    // The nine standard fields of the active configuration descriptor.
    ZQ_STATUS configuration_descriptor(ZQ_CONFIGURATION_DESCRIPTOR *out) const;

    // The channel of a bulk endpoint address (0x81/0x01 channel 0, ... 0x85/0x05 channel 4).
    uint8_t endpoint_to_channel(uint8_t endpoint) const {
        return static_cast<uint8_t>((endpoint & 0x7F) - 1);
    }
    // Reads from the channel's IN pipe; the status the pipe answers.
    ZQ_STATUS read_pipe(pipe *in_pipe, uint8_t *destination, uint32_t length, uint32_t *transferred,
                        uint32_t timeout_ms, uint8_t end_on_short);
    // Stops every pipe of the channel table, IN before OUT, channel by channel.
    void stop_pipes();
    // Before the handle is destroyed: a pipe read or write still waiting returns, and no
    // application call is inside a pipe when the destructors start.
    void end_pipe_calls();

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

private:
    // Claims interface `number` for this open.  Held by another program (or handle):
    // ZQ_DEVICE_BUSY, with a message.  Another failure is logged; it fails the open (its status,
    // ZQ_OPEN_FAILED when it names no cause) only when the interface is `required`.
    ZQ_STATUS claim_for_open(int number, bool required);
    // The interface number of the vendor interface, no_vendor_interface when there is none.
    uint8_t vendor_interface() const;
    // Starts the chip in FIFO mode with the pipes of its FIFO channel.  `data_interface` holds
    // the FIFO's endpoints (no_vendor_interface: unknown).
    ZQ_STATUS init_fifo_mode(const ZQ_TRANSFER_PARAMS *table, uint8_t data_interface);
    void start_notifications();
    // Libusb completion of the notification transfer (event thread).
    static void notification_done(libusb_transfer *transfer);

    // Replaces the channel table with `count` channels of pipes without endpoints.
    void create_channels(uint32_t count);
    // Destroys the table: records from the last to the first, OUT pipe before IN pipe.
    void destroy_channels();
    // Gives the channel's pipe of `endpoint` its endpoint and pools; a disabled direction stays
    // without.  ZQ_OPEN_FAILED when the channel does not exist or the pipe cannot be set up.
    ZQ_STATUS setup_pipe(uint8_t channel, uint8_t endpoint, const ZQ_TRANSFER_PARAMS &record);

    device_key device_key_ = 0;
    usb_handle usb_;
    std::unique_ptr<usb_transfer> notify_transfer_;
    // Set when destruction begins: the notification completion stops resubmitting.
    std::atomic<bool> closing_{false};
};

} // namespace zq
