// SPDX-License-Identifier: MIT
#include "testing/virtual_chip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vchip {
namespace {

constexpr uint8_t vendor_in = 0xC0;
constexpr uint8_t vendor_out = 0x40;
constexpr size_t record_size = 4064;

// The record a chip holds until set_record or a host write replaces it. The first two bytes carry
// its length, low byte first: 4064 is 0x0FE0, so r[0] is 0xE0 and r[1] is 0x0F.
std::vector<uint8_t> default_record() {
    std::vector<uint8_t> r(record_size, 0);
    r[0] = record_size & 0xFF;
    r[1] = record_size >> 8;
    const char revision[] = "1.4.2-zq312";
    // The text is copied without its terminator. set_firmware_text rewrites the same field, bytes
    // 28 to 43.
    std::memcpy(&r[28], revision, sizeof revision - 1);
    return r;
}

// The first alternate setting of interface `number`, cut from the configuration descriptor;
// empty when there is none.
std::vector<uint8_t> interface_descriptor(const device_spec &spec, uint8_t number) {
    const std::vector<uint8_t> all = configuration_descriptor(spec);
    // Each descriptor starts with its own length, which is the step to the next one. A zero length
    // ends the walk, as it would otherwise loop for ever, and the bound of 9 keeps the reads below
    // inside the data.
    for (size_t at = 0; at + 9 <= all.size() && all[at] != 0; at += all[at])
        if (all[at + 1] == 4 && all[at + 2] == number && all[at + 3] == 0)
            return {all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at) + 9};
    return {};
}

} // namespace

virtual_chip::virtual_chip(device_spec spec)
    : spec_(std::move(spec)), standard_(spec_), record_(default_record()) {
    // Until a test sets another sink, endpoint 0x05 loops back: what the host writes there becomes
    // a chunk to read from 0x85. The sink runs inside bulk_out with the lock held and queue_in
    // locks again, so the mutex has to be recursive.
    endpoints_[0x05].sink = [this](const std::vector<uint8_t> &data) {
        queue_in(0x85, data);
        return reply{0, {}, true};
    };
}

// Tells the registered callback, if there is one, that a waiting transfer may now have a different
// outcome. Callers in this class hold lock_, so the callback runs under it.
void virtual_chip::wake() {
    if (wake_)
        wake_();
}

// Answers one control request: log it, look for an injected fault, then dispatch by request type.
// Logging comes first, so requests() also shows those that failed or reached a chip already gone.
reply virtual_chip::control(const setup_packet &setup, const std::vector<uint8_t> &out_data) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    log_.push_back({setup, out_data});
    if (gone_)
        return reply{-ESHUTDOWN, {}, true};
    // The first matching fault in the order of adding decides, and later ones wait their turn.
    // With times 2 it serves two matching requests and is erased on the second; with times 0 or
    // less it stays until clear_faults.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->matches(setup))
            continue;
        // Copied because the erase below destroys the entry while its kind and length are still
        // needed.
        const control_fault f = *it;
        if (it->times > 0 && --it->times == 0)
            faults_.erase(it);
        switch (f.kind) {
        case fault::stall:
            return reply{-EPIPE, {}, true};
        case fault::io_error:
            return reply{-EPROTO, {}, true};
        case fault::timeout:
            // The false in the last place marks a request that gets no completion, the same answer
            // bulk_out gives on a held endpoint.
            return reply{0, {}, false};
        case fault::unplug:
            leave_bus();
            return reply{-ESHUTDOWN, {}, true};
        case fault::short_reply: {
            // The request is really carried out, side effects included; only the returned data is
            // cut. Bits 5 and 6 of the request type tell vendor requests (0x40) from the others.
            reply r = (setup.request_type & 0x60) == 0x40 ? vendor_request(setup, out_data)
                                                          : standard_request(setup, out_data);
            r.data.resize(std::min<size_t>(r.data.size(), static_cast<size_t>(f.short_length)));
            return r;
        }
        }
    }
    if ((setup.request_type & 0x60) == 0x40)
        return vendor_request(setup, out_data);
    return standard_request(setup, out_data);
}

// The chip also answers GET_DESCRIPTOR for single interface and endpoint descriptors, which
// the library uses for its pipe information; everything else is the standard set.
reply virtual_chip::standard_request(const setup_packet &setup, const std::vector<uint8_t> &out) {
    if (setup.request_type == 0x80 && setup.request == 6) {
        // The high byte of the value is the descriptor type and the low byte selects which one:
        // 0x0401 asks for the descriptor of interface 1. An unknown interface or endpoint ends in
        // a stall.
        const uint8_t type = setup.value >> 8, index = setup.value & 0xFF;
        std::vector<uint8_t> d;
        if (type == 4)
            d = interface_descriptor(spec_, index);
        else if (type == 5)
            d = endpoint_descriptor_reply(spec_, index);
        if (type == 4 || type == 5) {
            if (d.empty())
                return reply{-EPIPE, {}, true};
            // A device may return less than the host asked for but not more.
            d.resize(std::min<size_t>(d.size(), setup.length));
            return reply{0, d, true};
        }
    }
    // Gives standard requests the same halted flags that transfer_failure checks, so a halt set or
    // cleared over the control pipe takes effect on the transfers too.
    const standard_state::endpoint_halts halts{
        [this](uint8_t endpoint) { return endpoints_[endpoint].halted; },
        [this](uint8_t endpoint, bool halt) { endpoints_[endpoint].halted = halt; }};
    return standard_.answer(spec_, setup, out, halts);
}

// Applies a word with three bits per pin: bit 2 of a group says "change this pin", the lower bits
// hold the new value. For which 1, word 0x2C has groups 4, 5 and 0: pin 0 goes low, pin 1 goes
// high and pin 2 keeps its level.
void virtual_chip::apply_pin_word(uint16_t word, int which) {
    for (int pin = 0; pin < 3; ++pin) {
        const int group = (word >> (3 * pin)) & 7;
        if ((group & 4) == 0)
            continue;
        const uint8_t bit = static_cast<uint8_t>(1u << pin);
        if (which == 1)
            levels_ = static_cast<uint8_t>((levels_ & ~bit) | ((group & 1) ? bit : 0));
        else if (which == 2)
            directions_ = static_cast<uint8_t>((directions_ & ~bit) | ((group & 1) ? bit : 0));
        else if (which == 3)
            pulls_ = static_cast<uint8_t>((pulls_ & ~(3u << (2 * pin))) | ((group & 3) << (2 * pin)));
    }
}

// Reading has a side effect at the semaphore register: a 0 means the reader has just taken it, a 1
// that it is busy. Other addresses return the stored byte, or 0 when nothing was written there.
uint8_t virtual_chip::read_memory(uint32_t address) {
    if (address == semaphore_register) {
        // A positive count makes that many reads find it busy, a negative one makes it busy until
        // the count is set anew. After set_semaphore_busy(2) a free semaphore answers 1, 1, 0.
        if (semaphore_busy_reads_ != 0) {
            if (semaphore_busy_reads_ > 0)
                --semaphore_busy_reads_;
            return 1;
        }
        if (semaphore_taken_)
            return 1;
        semaphore_taken_ = true;
        return 0;
    }
    auto it = memory_.find(address);
    return it == memory_.end() ? 0 : it->second;
}

// Serves the chip's own requests, with the lock held by control(). A stall (-EPIPE) is the answer
// to an unknown request, a wrong direction or a bad parameter.
reply virtual_chip::vendor_request(const setup_packet &setup, const std::vector<uint8_t> &out) {
    const bool in = setup.request_type == vendor_in;
    if (!in && setup.request_type != vendor_out)
        return reply{-EPIPE, {}, true};
    switch (setup.request) {
    case 1: // configuration record
        if (in) {
            std::vector<uint8_t> d(record_.begin(),
                                   record_.begin() + std::min<size_t>(record_.size(), setup.length));
            return reply{0, d, true};
        }
        // A write lays its bytes over the start of the record. A longer one grows it, a shorter
        // one leaves the tail as it was.
        if (record_.size() < out.size())
            record_.resize(out.size());
        std::copy(out.begin(), out.end(), record_.begin());
        return reply{};
    case 2: // GPIO
        if (in) {
            // Output pins read back the driven level, input pins the external one. With directions
            // 001, levels 011 and external 100 the state is 101: pin 0 from levels_, pins 1 and 2
            // from outside.
            const uint8_t state = static_cast<uint8_t>((levels_ & directions_) | (external_ & ~directions_));
            return reply{0, {static_cast<uint8_t>(state & 0x07)}, true};
        }
        // The value selects what the two-byte word, low byte first, changes: 1 levels, 2
        // directions, 3 pulls.
        if (out.size() != 2 || setup.value < 1 || setup.value > 3)
            return reply{-EPIPE, {}, true};
        apply_pin_word(static_cast<uint16_t>(out[0] | out[1] << 8), setup.value);
        return reply{};
    case 3: { // memory window
        if (setup.length < 1 || setup.length > 512)
            return reply{-EPIPE, {}, true};
        // The value holds the upper 16 address bits and the index the lower: value 0x0001 with
        // index 0x2000 is address 0x00012000.
        uint32_t address = static_cast<uint32_t>(setup.value) << 16 | setup.index;
        if (in) {
            std::vector<uint8_t> d;
            for (uint16_t i = 0; i < setup.length; ++i)
                d.push_back(read_memory(address + i));
            return reply{0, d, true};
        }
        for (uint8_t b : out) {
            // Writing 1 here releases the semaphore instead of storing a byte, and is counted even
            // if nobody held it.
            if (address == semaphore_register && b == 1) {
                semaphore_taken_ = false;
                ++semaphore_releases_;
            } else {
                memory_[address] = b;
            }
            ++address;
        }
        return reply{};
    }
    case 4: // device command
        if (in)
            return reply{-EPIPE, {}, true};
        // Value 2 only sets a flag for dfu_requested(); the other values are kept in order of
        // arrival for fifo_setup_values().
        if (setup.value == 2)
            dfu_ = true;
        else
            fifo_setup_.push_back(setup.value);
        return reply{};
    default:
        return reply{-EPIPE, {}, true};
    }
}

// The end of a transfer the chip cannot carry out: gone, halted, or an injected failure (a
// stall halts the endpoint until its halt is cleared).  Called with the lock held.
std::optional<reply> virtual_chip::transfer_failure(endpoint_state &ep) {
    if (gone_)
        return reply{-ESHUTDOWN, {}, true};
    // Checked before the injected failures, so a transfer refused by a halt does not use one up.
    if (ep.halted)
        return reply{-EPIPE, {}, true};
    if (ep.failures.empty())
        return std::nullopt;
    // One queued status ends one transfer.
    const int status = ep.failures.front();
    ep.failures.pop_front();
    if (status == -EPIPE)
        ep.halted = true;
    return reply{status, {}, true};
}

// Takes one OUT transfer. Failures are looked at before the hold, so a held endpoint still reports
// a halt or a chip that is gone.
reply virtual_chip::bulk_out(uint8_t endpoint, const std::vector<uint8_t> &data) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    endpoint_state &ep = endpoints_[endpoint];
    if (std::optional<reply> failed = transfer_failure(ep))
        return *failed;
    if (ep.hold)
        return reply{0, {}, false};
    // With a budget of 100 bytes, a first 64-byte transfer passes and leaves 36. The second moves
    // 36, ends with -EPROTO, and the chip has left the bus by then.
    const size_t moved = take_drop_budget(endpoint, data.size());
    if (moved < data.size()) {
        const std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(moved));
        if (ep.keep_received)
            ep.received.insert(ep.received.end(), part.begin(), part.end());
        // The part that got through is still processed, but the sink's reply gives way to the
        // error. What the sink queues on a bulk IN endpoint now counts as lost, since the chip is
        // gone.
        if (ep.sink && !part.empty())
            ep.sink(part);
        wake();
        return reply{-EPROTO, {}, true, moved};
    }
    if (ep.keep_received)
        ep.received.insert(ep.received.end(), data.begin(), data.end());
    reply r = ep.sink ? ep.sink(data) : reply{};
    wake();
    return r;
}

// Takes one IN transfer. No value means there is nothing to deliver yet and the transfer stays
// pending; queue_in, hold_in and the other setters call wake() when that may have changed.
std::optional<reply> virtual_chip::bulk_in(uint8_t endpoint, size_t max_length) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    endpoint_state &ep = endpoints_[endpoint];
    if (std::optional<reply> failed = transfer_failure(ep))
        return *failed;
    if (ep.hold)
        return std::nullopt;
    // The source is asked only once the queue is empty, so chunks queued by hand go out first. An
    // empty result counts as no data.
    if (ep.chunks.empty() && ep.source) {
        std::vector<uint8_t> produced = ep.source(max_length);
        if (!produced.empty())
            ep.chunks.push_back(std::move(produced));
    }
    if (ep.chunks.empty())
        return std::nullopt;
    // The chunk leaves the queue first: a drop reached on the way empties the queue.
    std::vector<uint8_t> front = std::move(ep.chunks.front());
    ep.chunks.pop_front();
    const size_t wanted = std::min(front.size(), max_length);
    const size_t moved = take_drop_budget(endpoint, wanted);
    reply r;
    // The bytes that made it before the drop are still returned beside the error.
    if (moved < wanted)
        r.status = -EPROTO;
    r.data.assign(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(moved));
    // What does not fit goes back to the front to keep the byte order: a 512-byte chunk read with
    // a length of 64 leaves 448 bytes for the next transfer. leave_bus could not count this
    // remainder, as the chunk was already out of the queue.
    if (moved < front.size()) {
        std::vector<uint8_t> rest(front.begin() + static_cast<std::ptrdiff_t>(moved), front.end());
        if (gone_)
            lost_in_bytes_ += rest.size(); // off the bus with it
        else
            ep.chunks.push_front(std::move(rest));
    }
    return r;
}

bool virtual_chip::claim_allowed(int interface) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return interface >= 0 && static_cast<size_t>(interface) < spec_.interfaces.size() &&
           refused_claims_.count(interface) == 0;
}

void virtual_chip::note_claim(int interface, bool claimed) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (claimed)
        claimed_.insert(interface);
    else
        claimed_.erase(interface);
}

std::set<int> virtual_chip::claimed_interfaces() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return claimed_;
}

void virtual_chip::refuse_claims(int interface) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    refused_claims_.insert(interface);
}

bool virtual_chip::select_alternate(int interface, int alternate) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return standard_.select_alternate(spec_, interface, alternate);
}

// The low two attribute bits give the transfer type, 2 being bulk. Unknown endpoints are not bulk,
// so they neither use the drop budget nor lose data in leave_bus.
bool virtual_chip::is_bulk(uint8_t endpoint) const {
    for (const endpoint_spec &e : all_endpoints(spec_))
        if (e.address == endpoint)
            return (e.attributes & 3) == 2;
    return false;
}

// Searches all alternate settings, not just the selected one, and returns the position in the
// spec's interface list, or -1.
int virtual_chip::interface_of_endpoint(uint8_t endpoint) const {
    for (size_t number = 0; number < spec_.interfaces.size(); ++number)
        for (const alternate_spec &alt : spec_.interfaces[number].alternates)
            for (const endpoint_spec &e : alt.endpoints)
                if (e.address == endpoint)
                    return static_cast<int>(number);
    return -1;
}

// Returns how many of the wanted bytes still cross the bus. The budget is shared by all bulk
// endpoints in both directions; using up its last byte takes the chip off the bus, even if that
// transfer itself is complete.
size_t virtual_chip::take_drop_budget(uint8_t endpoint, size_t wanted) {
    if (!drop_budget_ || !is_bulk(endpoint))
        return wanted; // only bulk data counts
    const size_t moved = std::min(wanted, *drop_budget_);
    *drop_budget_ -= moved;
    if (*drop_budget_ == 0) {
        drop_budget_.reset();
        leave_bus();
    }
    return moved;
}

// Called with the lock held.
void virtual_chip::leave_bus() {
    if (gone_)
        return;
    gone_ = true;
    for (auto &[address, ep] : endpoints_) {
        if ((address & 0x80) == 0 || !is_bulk(address))
            continue;
        for (const auto &chunk : ep.chunks)
            lost_in_bytes_ += chunk.size();
        ep.chunks.clear();
    }
}

// Replaces any budget still running. With 0 the chip leaves at the next bulk transfer that gets as
// far as the budget, without moving a byte.
void virtual_chip::drop_after(size_t bytes) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    drop_budget_ = bytes;
}

// Lifts halts, queued failures and the drop budget. Queued data, holds and control faults stay,
// and a chip that is gone stays gone.
void virtual_chip::clear_transfer_faults() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto &[address, ep] : endpoints_) {
        ep.failures.clear();
        ep.halted = false;
    }
    drop_budget_.reset();
    wake();
}

bool virtual_chip::halted(uint8_t endpoint) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = endpoints_.find(endpoint);
    return it != endpoints_.end() && it->second.halted;
}

void virtual_chip::port_reset() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ++port_resets_;
}

// Leaves queued failures in place, so the next transfer may still fail.
void virtual_chip::clear_halt(uint8_t endpoint) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    endpoints_[endpoint].halted = false;
}

void virtual_chip::set_record(std::vector<uint8_t> record) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    record_ = std::move(record);
}

std::vector<uint8_t> virtual_chip::record() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return record_;
}

void virtual_chip::set_firmware_text(const char *text) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (record_.size() < 44)
        record_.resize(44);
    // The field is 16 bytes and is zeroed first, so no rest of a longer old text remains. A text
    // of 16 characters or more fills it with no terminator.
    std::fill(record_.begin() + 28, record_.begin() + 44, 0);
    std::memcpy(&record_[28], text, std::min<size_t>(16, std::strlen(text)));
}

void virtual_chip::add_control_fault(control_fault f) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    faults_.push_back(std::move(f));
}

void virtual_chip::clear_faults() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    faults_.clear();
}

std::vector<logged_request> virtual_chip::requests() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return log_;
}

void virtual_chip::clear_requests() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    log_.clear();
}

uint8_t virtual_chip::gpio_directions() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return directions_;
}
uint8_t virtual_chip::gpio_levels() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return levels_;
}
uint8_t virtual_chip::gpio_pulls() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return pulls_;
}
void virtual_chip::set_external_levels(uint8_t levels) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    external_ = levels;
}

// Writes the backing memory directly. At the semaphore register this changes only what peek()
// sees, as read_memory answers from the semaphore state.
void virtual_chip::poke(uint32_t address, uint8_t value) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    memory_[address] = value;
}
uint8_t virtual_chip::peek(uint32_t address) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = memory_.find(address);
    return it == memory_.end() ? 0 : it->second;
}
void virtual_chip::set_crc(uint16_t crc) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // 0x1234 is stored as 0x34 in the low register and 0x12 in the high one.
    memory_[crc_low_register] = crc & 0xFF;
    memory_[crc_high_register] = crc >> 8;
}
void virtual_chip::set_semaphore_busy(int reads) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    semaphore_busy_reads_ = reads;
}
int virtual_chip::semaphore_releases() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return semaphore_releases_;
}
bool virtual_chip::dfu_requested() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return dfu_;
}
std::vector<uint16_t> virtual_chip::fifo_setup_values() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return fifo_setup_;
}
int virtual_chip::port_resets() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return port_resets_;
}

void virtual_chip::queue_in(uint8_t endpoint, std::vector<uint8_t> chunk) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (gone_ && is_bulk(endpoint)) { // off the bus: it never reaches the host
        lost_in_bytes_ += chunk.size();
        return;
    }
    endpoints_[endpoint].chunks.push_back(std::move(chunk));
    wake();
}
// Despite the name it also works on OUT endpoints, where bulk_out checks the same flag. Queued
// chunks are kept while held.
void virtual_chip::hold_in(uint8_t endpoint, bool hold) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    endpoints_[endpoint].hold = hold;
    wake();
}
// Makes the next `count` transfers end with `status`. With -EPIPE the first one halts the
// endpoint, and the remaining failures wait until the halt is cleared.
void virtual_chip::fail_transfers(uint8_t endpoint, int status, int count) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (int i = 0; i < count; ++i)
        endpoints_[endpoint].failures.push_back(status);
    wake();
}
// Replaces the sink, including the loopback on 0x05. It is called with the lock held; with an
// empty function, writes simply succeed.
void virtual_chip::set_out_sink(uint8_t endpoint, std::function<reply(const std::vector<uint8_t> &)> sink) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    endpoints_[endpoint].sink = std::move(sink);
}
void virtual_chip::set_in_source(uint8_t endpoint, std::function<std::vector<uint8_t>(size_t)> source) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    endpoints_[endpoint].source = std::move(source);
    wake();
}
std::vector<uint8_t> virtual_chip::received(uint8_t endpoint) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = endpoints_.find(endpoint);
    return it == endpoints_.end() ? std::vector<uint8_t>{} : it->second.received;
}
void virtual_chip::keep_received(uint8_t endpoint, bool keep) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    endpoints_[endpoint].keep_received = keep;
    // Turning it off also drops what was collected so far.
    if (!keep)
        endpoints_[endpoint].received.clear();
}
size_t virtual_chip::pending_in_bytes(uint8_t endpoint) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = endpoints_.find(endpoint);
    size_t n = 0;
    if (it != endpoints_.end())
        for (const auto &c : it->second.chunks)
            n += c.size();
    return n;
}
size_t virtual_chip::lost_in_bytes() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return lost_in_bytes_;
}
bool virtual_chip::gone() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return gone_;
}
void virtual_chip::set_gone() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    leave_bus();
    // Called after the chip is marked gone, so that waiting transfers looked at again end with
    // -ESHUTDOWN.
    wake();
}

} // namespace vchip
