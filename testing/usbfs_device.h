// Emulates the kernel's usbfs interface of one virtual chip: libusb's ioctls arrive on
// umockdev's handler thread through the chip's device node (usbfs_node) and are answered
// here.  URBs belong to the descriptor that submitted them, as in the kernel: a descriptor
// reaps and discards only its own, and a closed descriptor's URBs are dropped unreaped.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "testing/virtual_chip.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vchip {

class usbfs_device {
public:
    explicit usbfs_device(std::shared_ptr<virtual_chip> chip);
    ~usbfs_device();
    usbfs_device(const usbfs_device &) = delete;
    usbfs_device &operator=(const usbfs_device &) = delete;

    // The device is gone: every pending URB ends with -ESHUTDOWN, later calls fail with ENODEV.
    void disconnect();

    // Answers one ioctl of `client` (a descriptor opened on the chip's node).
    bool handle(UMockdevIoctlClient *client);
    // The descriptor was closed: its URBs are dropped without being reaped.
    void forget_client(UMockdevIoctlClient *client);

private:
    struct urb {
        UMockdevIoctlClient *client = nullptr; // the descriptor that submitted it
        UMockdevIoctlData *data = nullptr;   // the client's struct usbdevfs_urb
        UMockdevIoctlData *buffer = nullptr; // its data buffer
        unsigned long client_addr = 0;
        uint8_t type = 0;
        uint8_t endpoint = 0;
    };
    void submit(UMockdevIoctlClient *client);
    void reap(UMockdevIoctlClient *client);
    void discard(UMockdevIoctlClient *client);
    void finish(urb u, int status, const std::vector<uint8_t> *in_data, int actual_length);
    void complete_in_transfers();
    static void release(urb &u);

    std::shared_ptr<virtual_chip> chip_;
    std::deque<urb> pending_;
    std::deque<urb> completed_;
    bool disconnected_ = false;
};

} // namespace vchip
