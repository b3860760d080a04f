// SPDX-License-Identifier: MIT
// The chips zq312-virtual serves, by number: where each sits on the buses, the record it keeps
// while unplugged, and the control commands that plug, unplug, re-plug it and inject faults.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/virtual_bus.h"
#include "testing/virtual_camera.h"

namespace vchip {

struct rack_layout {
    int buses = 1;
    bool hub = false; // chips behind a hub on each bus
    int speed_mbps = 5000;
    bool legacy = false;               // 2768-byte records
    bool pattern = false;              // IN 0x85 streams a counting pattern
    bool camera = false;               // chips start as cameras (configuration interface off)
    bool camera_configuration = false; // cameras plug in with their configuration interface on
};

class chip_rack {
public:
    chip_rack(virtual_bus &bus, rack_layout layout);
    ~chip_rack();
    chip_rack(const chip_rack &) = delete;
    chip_rack &operator=(const chip_rack &) = delete;

    // Adds the buses (and hubs) and plugs chips 1 to `count`.
    void populate(int count);
    // Chips the buses have ports for.
    int capacity() const;
    // Carries out one control command; the answer's lines end with "ok\n" or "error: ...\n".
    std::string execute(const std::string &line);

private:
    struct slot {
        int number = 0;
        device_spec place; // bus, ports, serial and speed; ids and UVC function come from the record
        std::vector<uint8_t> record;
        std::shared_ptr<virtual_chip> chip;
        std::unique_ptr<virtual_camera> camera;
    };
    slot &slot_for(int number);
    slot *find_slot(const std::string &word);
    std::shared_ptr<virtual_chip> current_chip(const slot &s) const;
    bool plugged(const slot &s) const;
    void plug(slot &s);
    void unplug(slot &s);
    std::string describe(const slot &s) const;

    virtual_bus &bus_;
    rack_layout layout_;
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<slot>> slots_; // by number - 1
    int next_address_ = 2;
};

} // namespace vchip
