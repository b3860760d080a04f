// SPDX-License-Identifier: MIT
// A ZQ312 that streams video with its configuration interface switched off: on the bus with its
// UVC function only, plus the video4linux node that uvcvideo would create below its video control
// interface.  The node answers VIDIOC_QUERYCAP and the extension-unit queries of UVCIOC_CTRL_QUERY;
// writing 131 to control 1 of the extension unit makes the chip re-enumerate after a delay with
// its vendor interface present (a hotplug of the new device), as the real chip does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/virtual_bus.h"

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace vchip {

struct camera_options {
    uint8_t unit_id = 4;
    uint8_t port = 1;
    std::chrono::milliseconds bring_up_delay{1500};
    std::string node = "video0"; // "videoN": minor number N
    // The chip with its configuration interface up (serial, speed, place on the bus, UVC
    // descriptors); by default a ZQ312 at `port` with extension unit `unit_id`.  Until the
    // request it enumerates without its vendor interface.
    std::optional<device_spec> chip;
    int reenumerated_address = 0; // 0: the chip's address + 16, as a host gives a new address
};

// One UVCIOC_CTRL_QUERY as the node received it, with its answer (0 or an errno).
struct xu_query {
    uint8_t unit;
    uint8_t selector;
    uint8_t query;
    std::vector<uint8_t> data; // written (SET_CUR) or returned
    int error;
};

inline constexpr uint8_t aux_interface_on = 131;

class virtual_camera {
public:
    // `record` is the configuration record the chip holds once its configuration interface is up.
    virtual_camera(virtual_bus &bus, std::vector<uint8_t> record, camera_options options = {});
    ~virtual_camera();
    virtual_camera(const virtual_camera &) = delete;
    virtual_camera &operator=(const virtual_camera &) = delete;

    std::string devnode() const { return "/dev/" + options_.node; }
    std::string syspath() const; // the node's sysfs directory
    std::shared_ptr<virtual_chip> chip() const;
    bool configuration_up() const;
    std::vector<xu_query> queries() const;

private:
    std::string interface_path() const;
    device_spec full_spec() const;
    static int on_ioctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    bool handle(UMockdevIoctlClient *client);
    void query_capabilities(UMockdevIoctlClient *client);
    void query_extension_unit(UMockdevIoctlClient *client);
    void add_node(bool with_devnode);
    void remove_node();
    void bring_up_when_asked();

    virtual_bus &bus_;
    std::vector<uint8_t> record_;
    camera_options options_;
    UMockdevIoctlBase *handler_ = nullptr;
    mutable std::mutex lock_;
    std::condition_variable asked_;
    std::shared_ptr<virtual_chip> chip_;
    uint8_t control_value_ = 0;
    bool bring_up_requested_ = false;
    bool up_ = false;
    bool stopping_ = false;
    std::vector<xu_query> queries_;
    std::thread worker_;
};

} // namespace vchip
