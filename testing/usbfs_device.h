// Emulates the kernel's usbfs interface of one device node for a virtual device (a chip or a
// hub): libusb's ioctls arrive on umockdev's handler thread and are answered here.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "testing/usb_device_model.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vchip {

class usbfs_device {
public:
    usbfs_device(UMockdevTestbed *testbed, std::string devnode, std::shared_ptr<usb_device_model> device);
    ~usbfs_device();
    usbfs_device(const usbfs_device &) = delete;
    usbfs_device &operator=(const usbfs_device &) = delete;

    // The device is gone: every pending URB ends with -ESHUTDOWN, later calls fail with ENODEV.
    void disconnect();

private:
    struct urb {
        UMockdevIoctlData *data = nullptr;   // the client's struct usbdevfs_urb
        UMockdevIoctlData *buffer = nullptr; // its data buffer
        unsigned long client_addr = 0;
        uint8_t type = 0;
        uint8_t endpoint = 0;
    };
    static int on_ioctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    bool handle(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client);
    void reap(UMockdevIoctlClient *client);
    void discard(UMockdevIoctlClient *client);
    void finish(urb u, int status, const std::vector<uint8_t> *in_data, int actual_length);
    void complete_in_transfers();
    // Takes the device off the bus (from another thread) when it has just vanished on its own.
    void follow_vanishing(bool was_gone);
    static void release(urb &u);

    UMockdevTestbed *testbed_;
    std::string devnode_;
    std::shared_ptr<usb_device_model> chip_;
    UMockdevIoctlBase *handler_ = nullptr;
    std::deque<urb> pending_;
    std::deque<urb> completed_;
    bool disconnected_ = false;
};

} // namespace vchip
