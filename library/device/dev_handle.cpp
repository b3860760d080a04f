// SPDX-License-Identifier: MIT
#include "library/device/dev_handle.h"
#include "library/device/vendor_requests.h"

#include <libusb.h>

#include <cstring>

#include "library/base/usb_status.h"
#include "library/base/log.h"

namespace zq {

// Implements the handle's life cycle, its GPIO and device commands, interface claims, reset and
// descriptor reads. The constructor takes the USB device over from another owner, and the
// destructor ends notifications, then pipes, before the USB member closes the device they use.
// GPIO setters pack their arguments into one pin word and send it as a vendor request. Failures
// from libusb pass through one mapping, so callers see library status codes.
uint16_t make_pin_word(gpio_word which, uint8_t mask, uint8_t values) {
    uint16_t word = 0;
    for (int pin = 0; pin < 3; ++pin) {
        if ((mask & (1u << pin)) == 0)
            continue;
        // A pull setting takes two bits a pin in the input, level and direction one.
        const unsigned value = which == gpio_word::pull ? (values >> (2 * pin)) & 3u : (values >> pin) & 1u;
        // Adding 4 sets the change flag above the two value bits. For pull with mask 0b101 and
        // values 0b100001, pin 0 gives 5 and pin 2 gives 6 shifted left by 6, so the word is
        // 0x185; pin 1 stays 0 and is left unflagged.
        word = static_cast<uint16_t>(word | (4u + value) << (3 * pin));
    }
    return word;
}

dev_handle::dev_handle(usb_handle &source) {
    // Copied while the source still owns the device, so the claims can be handed over with it.
    const std::set<int> claimed = source.claimed();
    usb_.adopt(source.release_ownership(), source.context(), claimed);
    if (usb_.get() != nullptr)
        device_key_ = key_of(libusb_get_device(usb_.get()));
}

dev_handle::~dev_handle() {
    // Must precede the reset below: a completion that sees the flag clears the transfer's user
    // data instead of resubmitting, and the transfer's destructor waits for that null.
    closing_.store(true);
    notify_transfer_.reset(); // cancels and waits for the notification completion to let go
    stop_pipes();
    destroy_channels();
    // usb_ releases its interfaces and closes the device.
}

void dev_handle::destroy_channels() {
    // Moving the table out first leaves the member null while pipes are destroyed, and makes a
    // repeated call return at once.
    std::unique_ptr<channel_record[]> table = std::move(channels);
    if (!table)
        return;
    // Tests before decrementing, so the unsigned index never wraps in the body: a count of 5
    // visits 4 down to 0, a count of 0 nothing.
    for (uint32_t i = channel_count; i-- > 0;) {
        table[i].out_pipe.reset();
        table[i].in_pipe.reset();
    }
}

static ZQ_STATUS send_pin_word(usb_handle &usb, gpio_word which, uint8_t mask, uint8_t values) {
    const uint16_t word = make_pin_word(which, mask, values);
    // Low byte first: 0x185 is sent as 0x85, 0x01. The request's value field carries the pin
    // group, 1 to 3.
    uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    return usb.control_request(vendor_out, request_gpio, static_cast<uint16_t>(which), 0, bytes, 2);
}

ZQ_STATUS dev_handle::set_gpio_direction(uint8_t mask, uint8_t directions) {
    log_message(3, "Set direction: %X\r\n", directions);
    return send_pin_word(usb_, gpio_word::direction, mask, directions);
}

ZQ_STATUS dev_handle::set_gpio_level(uint8_t mask, uint8_t levels) {
    log_message(3, "Set level: %X\r\n", levels);
    return send_pin_word(usb_, gpio_word::level, mask, levels);
}

ZQ_STATUS dev_handle::set_gpio_pull(uint8_t mask, uint8_t pulls) {
    return send_pin_word(usb_, gpio_word::pull, mask, pulls);
}

ZQ_STATUS dev_handle::read_gpio(uint8_t selector, uint8_t *out) {
    return control_request(vendor_in, request_gpio, 0, selector, out, 1);
}

ZQ_STATUS dev_handle::enter_dfu() {
    return control_request(vendor_out, request_device_command, command_enter_dfu, 0, nullptr, 0);
}

ZQ_STATUS dev_handle::claim_for_open(int number, bool required) {
    const int error = usb_.claim_interface(number);
    if (error == 0)
        return ZQ_SUCCESS;
    log_message(3, "Failed to claim interface %d, %s\r\n", number, libusb_error_name(error));
    const ZQ_STATUS status = status_of_usb_error(error, ZQ_OPEN_FAILED);
    if (status == ZQ_DEVICE_BUSY) {
        log_message(1, "The chip is in use by another program: its interface %d is claimed elsewhere\r\n",
                    number);
        return status;
    }
    // Busy has already returned. An error such as LIBUSB_ERROR_NOT_FOUND gives ZQ_OPEN_FAILED for
    // a required interface and ZQ_SUCCESS for an optional one.
    return required ? status : ZQ_SUCCESS;
}

ZQ_STATUS dev_handle::reset() {
    log_message(3, "Reset device\r\n");
    // The pipes stop first, while their interfaces are still claimed.
    stop_pipes();
    usb_.release_interfaces();
    // A missing handle is reported as ZQ_DEVICE_GONE here, whereas the descriptor methods below
    // answer ZQ_IO_FAILED for it.
    const int r = usb_.get() != nullptr ? libusb_reset_device(usb_.get()) : LIBUSB_ERROR_NO_DEVICE;
    return r == 0 ? ZQ_SUCCESS : status_of_usb_error(r);
}

ZQ_STATUS dev_handle::device_descriptor(libusb_device_descriptor *out) const {
    libusb_device *device = usb_.get() != nullptr ? libusb_get_device(usb_.get()) : nullptr;
    if (device == nullptr)
        return ZQ_IO_FAILED;
    const int r = libusb_get_device_descriptor(device, out);
    return r == 0 ? ZQ_SUCCESS : status_of_usb_error(r);
}

ZQ_STATUS dev_handle::configuration_descriptor(ZQ_CONFIGURATION_DESCRIPTOR *out) const {
    libusb_device *device = usb_.get() != nullptr ? libusb_get_device(usb_.get()) : nullptr;
    if (device == nullptr)
        return ZQ_IO_FAILED;
    libusb_config_descriptor *config = nullptr;
    if (const int r = libusb_get_active_config_descriptor(device, &config); r != 0)
        return status_of_usb_error(r);
    // Filled locally and copied out at the end, so the caller's record is untouched on failure.
    // The libusb descriptor must be freed only after its fields are copied.
    ZQ_CONFIGURATION_DESCRIPTOR d{};
    d.bLength = config->bLength;
    d.bDescriptorType = config->bDescriptorType;
    d.wTotalLength = config->wTotalLength;
    d.bNumInterfaces = config->bNumInterfaces;
    d.bConfigurationValue = config->bConfigurationValue;
    d.iConfiguration = config->iConfiguration;
    d.bmAttributes = config->bmAttributes;
    d.MaxPower = config->MaxPower;
    libusb_free_config_descriptor(config);
    *out = d;
    return ZQ_SUCCESS;
}

} // namespace zq
