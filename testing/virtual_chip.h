// SPDX-License-Identifier: MIT
// The behaviour of one virtual ZQ312: its standard and vendor requests, its stored configuration
// record, GPIO pins, memory window, and its bulk and interrupt endpoints.  Every member may be
// used from any thread; the usbfs emulation calls in from umockdev's handler thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "testing/standard_requests.h"
#include "testing/usb_descriptors.h"
#include "testing/usb_device_model.h"

namespace vchip {

enum class fault { stall, short_reply, timeout, io_error, unplug };

struct control_fault {
    std::function<bool(const setup_packet &)> matches;
    fault kind;
    int short_length = 0;
    int times = 1; // how many matching requests it hits; -1 for all
};

struct logged_request {
    setup_packet setup;
    std::vector<uint8_t> out_data;
};

// Chip registers behind the memory window.
inline constexpr uint32_t semaphore_register = 0x1080B;
inline constexpr uint32_t crc_low_register = 0x1080E;
inline constexpr uint32_t crc_high_register = 0x1080F;

class virtual_chip : public usb_device_model {
public:
    explicit virtual_chip(device_spec spec);

    const device_spec &spec() const { return spec_; }
    std::recursive_mutex &lock() const override { return lock_; }

    // --- what the usbfs emulation calls -------------------------------------------------
    reply control(const setup_packet &setup, const std::vector<uint8_t> &out_data) override;
    reply bulk_out(uint8_t endpoint, const std::vector<uint8_t> &data) override;
    // Data for an IN transfer of at most max_length bytes, or nothing yet.
    std::optional<reply> bulk_in(uint8_t endpoint, size_t max_length) override;
    bool claim_allowed(int interface) const override;
    void note_claim(int interface, bool claimed) override;
    int interface_of_endpoint(uint8_t endpoint) const override;
    bool select_alternate(int interface, int alternate) override;
    void port_reset() override;
    void clear_halt(uint8_t endpoint) override;
    // Called (with the chip's lock held) whenever IN data may have become available.
    void set_wake(std::function<void()> wake) override { wake_ = std::move(wake); }
    // Called (without the lock) when a fault asks the chip to vanish from the bus.
    void set_unplug_handler(std::function<void()> unplug) { unplug_ = std::move(unplug); }
    std::function<void()> unplug_handler() const override { return unplug_; }

    // --- what a test sets up or inspects ------------------------------------------------
    // The stored configuration record (any length; the first word is its length word).
    void set_record(std::vector<uint8_t> record);
    std::vector<uint8_t> record() const;
    void set_firmware_text(const char *text); // bytes 28..43 of the record

    void add_control_fault(control_fault f);
    void clear_faults();
    std::vector<logged_request> requests() const;
    void clear_requests();

    // GPIO: three pins.  Outputs read back their level, inputs the external level.
    uint8_t gpio_directions() const;
    uint8_t gpio_levels() const;
    uint8_t gpio_pulls() const; // two bits a pin
    void set_external_levels(uint8_t levels);

    // Memory window.
    void poke(uint32_t address, uint8_t value);
    uint8_t peek(uint32_t address) const;
    void set_crc(uint16_t crc);
    // The semaphore reads busy for the next `reads` reads (-1: never free).
    void set_semaphore_busy(int reads);
    int semaphore_releases() const;

    // Interfaces claimed now (by any opener); a refused interface fails every claim.
    std::set<int> claimed_interfaces() const;
    void refuse_claims(int interface);

    bool dfu_requested() const;
    std::vector<uint16_t> fifo_setup_values() const;
    int port_resets() const;

    // Endpoints.  Each queued chunk ends one IN transfer (a short transfer when it is smaller
    // than the request; an empty chunk is a zero-length transfer).
    void queue_in(uint8_t endpoint, std::vector<uint8_t> chunk);
    void hold_in(uint8_t endpoint, bool hold);
    // The next `count` transfers on the endpoint end with `status` (-EPIPE, -EPROTO, ...).
    void fail_transfers(uint8_t endpoint, int status, int count = 1);
    // The chip leaves the bus once `bytes` more bytes have crossed its bulk endpoints (either
    // direction): the transfer that reaches the limit moves only the bytes up to it and, when it
    // is cut short, ends with -EPROTO.  0 drops it at the next bulk transfer.
    void drop_after(size_t bytes);
    // Ends every transfer fault: queued failures, halted endpoints, a pending drop.
    void clear_transfer_faults();
    // Whether a stall has halted the endpoint and no CLEAR_FEATURE(ENDPOINT_HALT) came since.
    bool halted(uint8_t endpoint) const;
    // Bulk OUT 0x05 loops back to IN 0x85 by default; a sink replaces that.
    void set_out_sink(uint8_t endpoint, std::function<reply(const std::vector<uint8_t> &)> sink);
    // An IN source produces data whenever the queue is empty (a pattern stream).
    void set_in_source(uint8_t endpoint, std::function<std::vector<uint8_t>(size_t max_length)> source);
    std::vector<uint8_t> received(uint8_t endpoint) const;
    // Whether OUT data is kept for received() (the default); a long stream need not keep it.
    void keep_received(uint8_t endpoint, bool keep);
    size_t pending_in_bytes(uint8_t endpoint) const;
    // Bytes the chip held for the host on its bulk IN endpoints when it left the bus (dropped,
    // unplugged or vanished on a fault): they never reach the host.
    size_t lost_in_bytes() const;
    // Sends a notification on the interrupt endpoint.
    void notify(std::vector<uint8_t> bytes) { queue_in(0x86, std::move(bytes)); }

    bool gone() const override;
    void set_gone() override;

private:
    struct endpoint_state {
        std::deque<std::vector<uint8_t>> chunks;
        bool hold = false;
        bool halted = false;
        std::deque<int> failures;
        std::function<reply(const std::vector<uint8_t> &)> sink;
        std::function<std::vector<uint8_t>(size_t)> source;
        std::vector<uint8_t> received;
        bool keep_received = true;
    };
    std::optional<reply> transfer_failure(endpoint_state &ep);
    reply vendor_request(const setup_packet &setup, const std::vector<uint8_t> &out);
    reply standard_request(const setup_packet &setup, const std::vector<uint8_t> &out);
    // How many of `wanted` bulk bytes the chip moves before a pending drop; sets gone when the
    // limit is reached.
    size_t take_drop_budget(uint8_t endpoint, size_t wanted);
    // The chip is off the bus from now on; what it still held for the host is lost.
    void leave_bus();
    bool is_bulk(uint8_t endpoint) const;
    void apply_pin_word(uint16_t word, int which);
    uint8_t read_memory(uint32_t address);
    void wake();

    device_spec spec_;
    mutable std::recursive_mutex lock_;
    standard_state standard_;
    std::optional<size_t> drop_budget_;
    std::function<void()> wake_;
    std::function<void()> unplug_;
    std::vector<uint8_t> record_;
    std::vector<control_fault> faults_;
    std::vector<logged_request> log_;
    uint8_t directions_ = 0, levels_ = 0, pulls_ = 0, external_ = 0;
    std::map<uint32_t, uint8_t> memory_;
    int semaphore_busy_reads_ = 0;
    bool semaphore_taken_ = false;
    int semaphore_releases_ = 0;
    bool dfu_ = false;
    std::vector<uint16_t> fifo_setup_;
    int port_resets_ = 0;
    std::set<int> claimed_;
    std::set<int> refused_claims_;
    std::map<uint8_t, endpoint_state> endpoints_;
    bool gone_ = false;
    size_t lost_in_bytes_ = 0;
};

} // namespace vchip
