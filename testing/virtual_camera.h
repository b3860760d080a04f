// SPDX-License-Identifier: MIT
// A ZQ312 that streams video with its configuration interface switched off: on the bus with its
// UVC function only, plus the video4linux node that uvcvideo would create below its video control
// interface.  The node is a camera built from the chip's descriptors and record (see video_node)
// and answers the extension-unit queries of UVCIOC_CTRL_QUERY; writing 131 to control 1 of the
// extension unit makes the chip re-enumerate after a delay with its vendor interface present (a
// hotplug of the new device), as the real chip does.  Unplugged and plugged again, the chip
// starts over as a camera with the record it holds.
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

#include "testing/callback_gate.h"
#include "testing/video_node.h"
#include "testing/virtual_bus.h"

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _GObject GObject;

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
    // The chip plugs in with its configuration interface already up beside the video node (its
    // auxiliary interface switched on), every time it is plugged.
    bool configuration_at_plug = false;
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
    bool plugged() const;
    std::vector<xu_query> queries() const;
    // What the video node offers now (nothing while unplugged).
    std::optional<uvc_function> function() const { return node_.function(); }

    // Takes the chip off the bus; the video node's open files see the device gone.
    void unplug();
    // Plugs the chip in again as a camera holding `record`: `chip` is the chip with its
    // configuration interface up (as in camera_options), which re-enumerates at
    // `reenumerated_address` (0: its address + 16) when the host asks for that interface.
    void plug(std::vector<uint8_t> record, const device_spec &chip, int reenumerated_address);
    // What control 1 of the extension unit set to 131 does: the configuration interface comes up
    // after the delay (nothing when it is up or the chip is unplugged).  With `wait`, returns once
    // it is up or after `wait`; true when it is up.
    bool request_configuration_interface(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

private:
    std::string interface_path() const;
    device_spec full_spec() const;
    device_spec camera_spec() const; // full_spec without the vendor interface
    static int on_ioctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *target);
    static int on_read_or_write(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *target);
    static void on_connected(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *target);
    static void on_client_finalized(void *target, GObject *client);
    void connect(const char *signal, void (*callback)());
    bool handle(UMockdevIoctlClient *client);
    void query_extension_unit(UMockdevIoctlClient *client);
    void plug_camera();
    void add_node();
    void attach_node();
    void remove_node();
    void bring_up_when_asked();
    void bring_up();

    virtual_bus &bus_;
    std::vector<uint8_t> record_;
    camera_options options_;
    video_node node_;
    // What umockdev's callbacks reach the camera through: its handler's signals and the clients'
    // weak references, which may come after the camera is gone.  The camera closes the gate first
    // thing when it goes.
    struct callback_target {
        std::shared_ptr<callback_gate> gate;
        virtual_camera *camera;
    };
    std::shared_ptr<callback_gate> gate_ = std::make_shared<callback_gate>();
    UMockdevIoctlBase *handler_ = nullptr;
    std::mutex plug_lock_; // one plug, unplug or bring-up at a time
    mutable std::mutex lock_;
    std::condition_variable asked_;
    std::shared_ptr<virtual_chip> chip_;
    uint8_t control_value_ = 0;
    bool bring_up_requested_ = false;
    bool up_ = false;
    bool plugged_ = false;
    unsigned plugs_ = 0; // counts plugs and unplugs: a request made before one is void
    bool stopping_ = false;
    std::vector<xu_query> queries_;
    std::thread worker_;
};

} // namespace vchip
