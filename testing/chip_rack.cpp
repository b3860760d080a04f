// SPDX-License-Identifier: MIT
#include "testing/chip_rack.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <memory>
#include <cstdio>
#include <sstream>

#include "testing/demo_record.h"
#include "testing/record_descriptors.h"
#include "testing/sysfs_layout.h"
#include "testing/standard_requests.h"
#include "testing/virtual_hub.h"

namespace vchip {
namespace {

// Keeps numbered chips on a virtual bus and turns text commands into operations on them. A line is
// split into words, its chip is found by number or serial, and the command then plugs or unplugs
// the slot or sets up faults on the live chip. Each slot holds its place and the last stored
// record, so a chip can be built anew with the same contents. The live device is either a plain
// chip or a camera, and current_chip hides the difference. populate and execute take the same
// lock, and the private helpers rely on it being held.
std::vector<std::string> words_of(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A number in decimal or, with 0x, in hex, within [low, high].
bool parse_number(const std::string &text, unsigned long low, unsigned long high, unsigned long *value) {
    // strtoul accepts a sign and would turn -1 into the largest unsigned long, so signs are
    // refused beforehand.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char *end = nullptr;
    // Base 10 instead of 0 keeps a leading zero from meaning octal: 010 is ten. A bare 0x leaves
    // the x unread and fails the check that the whole word was used.
    const unsigned long n = std::strtoul(text.c_str(), &end, text.rfind("0x", 0) == 0 ? 16 : 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || n < low || n > high)
        return false;
    *value = n;
    return true;
}

std::string error(const std::string &reason) {
    return "error: " + reason + "\n";
}

const char *commands_help = "list\n"
                            "plug CHIP\n"
                            "unplug CHIP\n"
                            "replug CHIP\n"
                            "stall CHIP ENDPOINT [COUNT]\n"
                            "drop CHIP BYTES\n"
                            "nak CHIP REQUEST [COUNT|all] [in|out] [after N]\n"
                            "notify CHIP\n"
                            "clear CHIP\n"
                            "aux CHIP\n"
                            "help\n";

} // namespace

chip_rack::chip_rack(virtual_bus &bus, rack_layout layout) : bus_(bus), layout_(layout) {}

chip_rack::~chip_rack() = default;

// A hub takes up root port 1 of its bus, and chips then sit only behind it, so the hub's ports are
// counted instead of the root hub's.
int chip_rack::capacity() const {
    return layout_.buses * (layout_.hub ? external_hub_ports : root_hub_ports);
}

void chip_rack::populate(int count) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (int b = 1; b <= layout_.buses; ++b) {
        bus_.add_bus(b, layout_.speed_mbps);
        // Hubs draw on the same address counter as chips: with two buses the hubs get 2 and 3, and
        // the first chip starts at 4.
        if (layout_.hub)
            bus_.add_hub(b, {1}, next_address_++, layout_.speed_mbps);
    }
    for (int n = 1; n <= count; ++n)
        plug(slot_for(n));
}

// Chip n goes on bus ((n-1) mod buses) + 1, at the next free port of that bus (the root hub's,
// or the hub's at root port 1).
chip_rack::slot &chip_rack::slot_for(int number) {
    // Slots below the wanted number are created as well, so that the index stays number - 1:
    // asking for chip 5 when two exist also makes slots 3 and 4, which stay unplugged.
    while (static_cast<int>(slots_.size()) < number) {
        auto s = std::make_unique<slot>();
        s->number = static_cast<int>(slots_.size()) + 1;
        // With two buses, chip 5 gets position (5 - 1) / 2 + 1 = 3 on bus (5 - 1) % 2 + 1 = 1.
        const int position = (s->number - 1) / layout_.buses + 1;
        device_spec spec = zq312_spec();
        spec.bus = (s->number - 1) % layout_.buses + 1;
        spec.ports = layout_.hub ? std::vector<uint8_t>{1, static_cast<uint8_t>(position)}
                                 : std::vector<uint8_t>{static_cast<uint8_t>(position)};
        char serial[16];
        std::snprintf(serial, sizeof serial, "ZQ%04d", s->number);
        spec.serial = serial;
        spec.speed_mbps = layout_.speed_mbps;
        s->place = spec;
        s->record = demo_record(spec, layout_.legacy ? 2768 : 4064);
        // The vector holds pointers, so references to earlier slots stay valid when it grows.
        slots_.push_back(std::move(s));
    }
    return *slots_[static_cast<size_t>(number - 1)];
}

chip_rack::slot *chip_rack::find_slot(const std::string &word) {
    unsigned long n = 0;
    // With no slots yet the range 1 to 0 is empty and nothing matches. A number outside the range
    // is still compared with the serials below.
    if (parse_number(word, 1, slots_.size(), &n))
        return slots_[n - 1].get();
    for (auto &s : slots_)
        if (s->place.serial == word)
            return s.get();
    return nullptr;
}

std::shared_ptr<virtual_chip> chip_rack::current_chip(const slot &s) const {
    return s.camera ? s.camera->chip() : s.chip;
}

// Holding a plain chip's pointer is not enough: the slot keeps it after an unplug, and the chip
// may have left the bus by itself, so gone() decides.
bool chip_rack::plugged(const slot &s) const {
    if (s.camera)
        return s.camera->plugged();
    const auto chip = current_chip(s);
    return chip && !chip->gone();
}

void chip_rack::plug(slot &s) {
    if (const auto chip = current_chip(s))
        s.record = chip->record(); // what the chip stores survives the unplug
    // The spec is derived again at each plug from the place and the latest record, so ids changed
    // in the record show the next time the chip is plugged.
    device_spec spec = spec_following_record(s.place, s.record);
    spec.address = next_address_++;
    if (layout_.camera) { // a camera starts over with its configuration interface off
        // A camera uses up two addresses per plug, the second for when it re-enumerates.
        const int reenumerated_address = next_address_++;
        // The camera object outlives an unplug and is plugged again, so its options, such as the
        // node name, are set only when it is created.
        if (s.camera) {
            s.camera->plug(s.record, spec, reenumerated_address);
            return;
        }
        camera_options options;
        options.chip = spec;
        options.node = "video" + std::to_string(s.number - 1);
        options.reenumerated_address = reenumerated_address;
        options.configuration_at_plug = layout_.camera_configuration;
        s.camera = std::make_unique<virtual_camera>(bus_, s.record, options);
        return;
    }
    plug_options options;
    // The lambda below captures copies, so it does not depend on the slot or the rack when the bus
    // calls it.
    const std::vector<uint8_t> record = s.record;
    const bool pattern = layout_.pattern;
    options.prepare = [record, pattern](virtual_chip &chip) {
        chip.set_record(record);
        // No one can ask a served chip what it was sent: keeping it would grow the launcher by
        // every byte a program streams, and each time the kept data moves to a larger block the
        // chip stops answering for as long as the copy takes.
        chip.keep_received(0x05, false);
        if (pattern) {
            // The counter is shared by copies of the source function, so the pattern runs on from
            // one transfer to the next and wraps from 255 to 0.
            auto next = std::make_shared<uint8_t>(0);
            chip.set_in_source(0x85, [next](size_t max_length) {
                std::vector<uint8_t> data(max_length);
                for (auto &b : data)
                    b = (*next)++;
                return data;
            });
        }
    };
    if (s.chip)
        bus_.unplug(s.chip); // it may have dropped off on its own
    s.chip = bus_.plug(spec, options);
}

// Callers check plugged() first, since the chip is dereferenced here. The record is saved before
// the chip leaves the bus; a plain chip's pointer stays in the slot, where plugged() and
// describe() still use it.
void chip_rack::unplug(slot &s) {
    s.record = current_chip(s)->record();
    if (s.camera)
        s.camera->unplug();
    else
        bus_.unplug(s.chip);
}

// With no chip to ask, bus and port come from the place. The serial comes from the place in either
// case, which is also what find_slot compares with.
std::string chip_rack::describe(const slot &s) const {
    const auto chip = current_chip(s);
    const device_spec spec = chip ? chip->spec() : s.place;
    std::string text = "chip " + std::to_string(s.number) + ": bus " + std::to_string(spec.bus) + " port " +
                       devpath_attribute(spec.ports) + " address " + std::to_string(spec.address) +
                       " serial " + s.place.serial + " " + (plugged(s) ? "plugged" : "unplugged");
    if (s.camera)
        text += " camera " + s.camera->devnode() + (s.camera->configuration_up() ? " configuration-up" : "");
    return text + "\n";
}

// Checks go from the general to the particular: command name, chip, plugged state, then arguments,
// so the answer names the first thing that is wrong. The lock is held from start to end, so
// commands run one at a time.
std::string chip_rack::execute(const std::string &line) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::vector<std::string> w = words_of(line);
    if (w.empty())
        return error("empty command (try 'help')");
    const std::string &command = w[0];
    if (command == "help")
        return std::string(commands_help) + "ok\n";
    if (command == "list") {
        std::string answer;
        for (const auto &s : slots_)
            answer += describe(*s);
        return answer + "ok\n";
    }
    // Names are checked before the chip is looked at, so a mistyped command is reported as unknown
    // and not as lacking a chip.
    static const char *const chip_commands[] = {"plug", "unplug", "replug", "stall", "drop",
                                                "nak",  "notify", "clear",  "aux"};
    if (std::find(std::begin(chip_commands), std::end(chip_commands), command) == std::end(chip_commands))
        return error("unknown command '" + command + "' (try 'help')");
    if (w.size() < 2)
        return error(command + ": which chip?");
    slot *s = find_slot(w[1]);
    unsigned long number = 0;
    // Only plug may create slots, and only as far as the buses have ports; any other command that
    // names an unknown number fails without growing the rack.
    if (s == nullptr && command == "plug" &&
        parse_number(w[1], 1, static_cast<unsigned long>(capacity()), &number))
        s = &slot_for(static_cast<int>(number));
    if (s == nullptr)
        return error("no chip '" + w[1] + "'");
    const auto chip = current_chip(*s);

    if (command == "plug") {
        if (plugged(*s))
            return error("chip " + std::to_string(s->number) + " is plugged already");
        plug(*s);
        return describe(*s) + "ok\n";
    }
    if (command == "unplug") {
        if (!plugged(*s))
            return error("chip " + std::to_string(s->number) + " is not plugged");
        unplug(*s);
        return describe(*s) + "ok\n";
    }
    if (command == "replug") { // a chip that is not plugged (or dropped off) is just plugged
        if (plugged(*s))
            unplug(*s);
        plug(*s);
        return describe(*s) + "ok\n";
    }
    // The commands below act on a chip that is on the bus; plug, unplug and replug have already
    // returned.
    if (!plugged(*s))
        return error("chip " + std::to_string(s->number) + " is not plugged");
    // The wait of up to 20 seconds happens with the rack locked, so other commands wait behind it.
    // Surplus words make aux fall through to the last error.
    if (command == "aux" && w.size() == 2) {
        if (!s->camera)
            return error("chip " + std::to_string(s->number) +
                         " is not a camera; its configuration interface is up");
        // As the host's extension-unit request does; answered once the chip is back on the bus.
        if (!s->camera->request_configuration_interface(std::chrono::seconds(20)))
            return error("chip " + std::to_string(s->number) +
                         ": the configuration interface did not come up");
        return describe(*s) + "ok\n";
    }
    if (command == "stall") {
        unsigned long endpoint = 0, count = 1;
        // Both 0x00 and 0x80 are refused, the first by the range and the second by the mask,
        // because they are the two directions of control endpoint 0.
        if (w.size() < 3 || w.size() > 4 || !parse_number(w[2], 1, 0xFF, &endpoint) ||
            !has_endpoint(chip->spec(), static_cast<uint8_t>(endpoint)) || (endpoint & 0x7F) == 0)
            return error(
                "stall CHIP ENDPOINT [COUNT]: ENDPOINT must be one of the chip's endpoints (e.g. 0x85)");
        if (w.size() == 4 && !parse_number(w[3], 1, 1000000, &count))
            return error("stall: COUNT must be a number from 1 to 1000000");
        // Linux reports a stalled endpoint as EPIPE, so to the host this failure looks like a
        // STALL.
        chip->fail_transfers(static_cast<uint8_t>(endpoint), -EPIPE, static_cast<int>(count));
        return "ok\n";
    }
    if (command == "drop") {
        unsigned long bytes = 0;
        if (w.size() != 3 || !parse_number(w[2], 0, 0xFFFFFFFFul, &bytes))
            return error("drop CHIP BYTES: BYTES must be a number from 0 to 4294967295");
        chip->drop_after(bytes);
        return "ok\n";
    }
    if (command == "nak") {
        // nak CHIP REQUEST [COUNT|all] [in|out] [after N]
        const char *usage = "nak CHIP REQUEST [COUNT|all] [in|out] [after N]";
        unsigned long request = 0, count = 1, skip = 0;
        if (w.size() < 3 || !parse_number(w[2], 0, 0xFF, &request))
            return error(std::string(usage) + ": REQUEST must be a number from 0 to 255");
        int times = 1;
        int direction = -1; // either; 0x80 IN, 0 OUT
        // The optional words are taken in a fixed order, next moving past each one recognised.
        // "nak 1 0x10 3 in after 2" gives times 3, direction 0x80 and skip 2: two matching IN
        // requests pass and the next three time out.
        size_t next = 3;
        // A word here that is none of the keywords is taken for a count, so a misspelt direction
        // is reported as a bad COUNT.
        if (next < w.size() && w[next] != "in" && w[next] != "out" && w[next] != "after") {
            if (w[next] == "all")
                times = -1;
            else if (parse_number(w[next], 1, 1000000, &count))
                times = static_cast<int>(count);
            else
                return error("nak: COUNT must be a number from 1 to 1000000 or 'all'");
            ++next;
        }
        if (next < w.size() && (w[next] == "in" || w[next] == "out")) {
            direction = w[next] == "in" ? 0x80 : 0;
            ++next;
        }
        if (next < w.size() && w[next] == "after") {
            if (next + 1 >= w.size() || !parse_number(w[next + 1], 0, 1000000, &skip))
                return error(
                    "nak: after N: N must be a number from 0 to 1000000 (matching requests let through)");
            next += 2;
        }
        // Words left over are surplus or out of order, such as a direction given behind "after N".
        if (next != w.size())
            return error(std::string("wrong arguments: '") + line + "' (" + usage + ")");
        const auto wanted = static_cast<uint8_t>(request);
        // Held by pointer so that copies of the matching function count down together.
        auto let_through = std::make_shared<unsigned long>(skip);
        chip->add_control_fault({[wanted, direction, let_through](const setup_packet &p) {
                                     // Mask 0x60 selects the type bits of the request and 0x40
                                     // means vendor, so a standard request with the same number is
                                     // left alone.
                                     if ((p.request_type & 0x60) != 0x40 || p.request != wanted)
                                         return false;
                                     // Bit 0x80 is set for IN; a direction of -1 skips this test
                                     // and matches both.
                                     if (direction >= 0 && (p.request_type & 0x80) != direction)
                                         return false;
                                     if (*let_through > 0) {
                                         --*let_through;
                                         return false;
                                     }
                                     return true;
                                 },
                                 fault::timeout, 0, times});
        return "ok\n";
    }
    if (command == "notify" && w.size() == 2) {
        chip->notify({0xEF, 0xBE, 0xAD, 0xDE});
        return "ok\n";
    }
    if (command == "clear" && w.size() == 2) {
        chip->clear_faults();
        chip->clear_transfer_faults();
        return "ok\n";
    }
    // Reached by aux, notify and clear when they have surplus words; the other commands return
    // from their own branches.
    return error("wrong arguments: '" + line + "' (try 'help')");
}

} // namespace vchip
