// SPDX-License-Identifier: MIT
// Test fixture: a virtual USB bus that exists before the library's first call.  Every test
// case runs in a process of its own (ctest runs each case alone), so each case starts with a
// fresh library session that sees exactly the chips the case plugged in.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "testing/virtual_bus.h"
#include "zq312.h"

namespace zqtest {

// A ZQ312 on bus 1 at the given root port, with address port+1 and serial "ZQ000<port>".
inline vchip::device_spec chip_at_port(uint8_t port) {
    vchip::device_spec spec = vchip::zq312_spec();
    spec.ports = {port};
    spec.address = port + 1;
    spec.serial = "ZQ000" + std::to_string(port);
    return spec;
}

// Waits up to `limit` for `done` to hold.
inline bool eventually(const std::function<bool()> &done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Captures what the library logs, through a temporary file handed to ZQ_SetDebug.
class log_capture {
public:
    explicit log_capture(uint32_t level = 3) {
        char name[] = "/tmp/zq312-log-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        stream_ = fdopen(fd, "w+");
        // A buffer of our own: the stream would otherwise allocate one on the first write,
        // which may come from the library's event thread, and free it when closed here.
        std::setvbuf(stream_, buffer_, _IOFBF, sizeof buffer_);
        ZQ_SetDebug(stream_, level);
    }
    ~log_capture() {
        ZQ_SetDebug(nullptr, 0); // the stream stays ours
        std::fclose(stream_);
        std::remove(path_.c_str());
    }
    std::string text() const {
        std::fflush(stream_);
        std::string s;
        if (FILE *f = std::fopen(path_.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                s.append(buf, n);
            std::fclose(f);
        }
        return s;
    }
    bool contains(const std::string &needle) const { return text().find(needle) != std::string::npos; }

private:
    std::string path_;
    FILE *stream_ = nullptr;
    char buffer_[4096] = {};
};

// The process's virtual bus.  It outlives the library's session (which is destroyed at exit
// and may still close handles on its devices): see process_bus.cpp.
vchip::virtual_bus &process_bus();

class VirtualChipTest : public ::testing::Test {
protected:
    vchip::virtual_bus *bus = &process_bus();

    // Every case leaves the bus empty, and the library's list with it: run whole, one process
    // runs every case on the same bus, and a chip of the next case may sit at the same place.
    void TearDown() override {
        if (!plugged_)
            return;
        bus->unplug_all();
        uint32_t count = 0;
        ZQ_CreateDeviceInfoList(&count);
    }

    std::shared_ptr<vchip::virtual_chip> plug(const vchip::device_spec &spec,
                                              vchip::plug_options options = {}) {
        plugged_ = true;
        return bus->plug(spec, options);
    }
    std::shared_ptr<vchip::virtual_chip> plug_chip(uint8_t port = 1) { return plug(chip_at_port(port)); }

    // Opens list position `index`; fails the test when it cannot.
    ZQ_HANDLE open_index(uint32_t index = 0) {
        ZQ_HANDLE h = nullptr;
        EXPECT_EQ(ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(index)), ZQ_MATCH_INDEX, &h),
                  ZQ_SUCCESS);
        return h;
    }

private:
    bool plugged_ = false;
};

} // namespace zqtest
