// SPDX-License-Identifier: MIT
// Emulates the kernel's usbfs interface of one virtual device (a chip or a hub): libusb's
// ioctls arrive on umockdev's handler thread through the device's node (usbfs_node) and are
// answered here.  URBs belong to the descriptor that submitted them, as in the kernel: a
// descriptor reaps and discards only its own, and a closed descriptor's URBs are dropped unreaped.
// So do interfaces: a descriptor's claim of an interface another descriptor holds fails with
// EBUSY, a transfer on an unclaimed interface's endpoint claims it first, and closing a
// descriptor releases what it held.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/reap_signal.h"
#include "testing/usb_device_model.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vchip {

// Whether the process closed this descriptor (or died).  umockdev announces no closing: a client
// whose process closed its socket between two ioctls stops being connected; one whose process
// died in the middle of an ioctl is dropped by umockdev without being closed, so only the
// emulation's own reference to it is left.  The emulation holds one reference to every client
// it knows (usbfs_node), so a client's address is never reused while it is known.
bool descriptor_closed(UMockdevIoctlClient *client);

class usbfs_device {
public:
    explicit usbfs_device(std::shared_ptr<usb_device_model> device);
    ~usbfs_device();
    usbfs_device(const usbfs_device &) = delete;
    usbfs_device &operator=(const usbfs_device &) = delete;

    // The device is gone: every pending URB ends with -ESHUTDOWN, later calls fail with ENODEV
    // (completed URBs can still be reaped).
    void disconnect();

    // Answers one ioctl of `client` (a descriptor opened on the chip's node).
    bool handle(UMockdevIoctlClient *client);
    // The descriptor was closed: its URBs are dropped without being reaped, its interfaces
    // released.
    void forget_client(UMockdevIoctlClient *client);
    // Answers ZQ_VIRTUAL_REAP_SIGNAL: the FIFO (made in `directory` on the first call) that is
    // readable while `client` has a URB to reap or the device is gone.
    void open_reap_signal(UMockdevIoctlClient *client, const std::string &directory);

private:
    struct urb {
        UMockdevIoctlClient *client = nullptr; // the descriptor that submitted it
        UMockdevIoctlData *data = nullptr;     // the client's struct usbdevfs_urb
        UMockdevIoctlData *buffer = nullptr;   // its data buffer (IN: resolved at the reap)
        std::vector<uint8_t> arrived;          // IN: the data, until the reap copies it over
        int buffer_length = 0;
        unsigned long client_addr = 0;
        uint8_t type = 0;
        uint8_t endpoint = 0;
    };
    void submit(UMockdevIoctlClient *client);
    // 0, or the errno of a claim of `interface` by `client` (EBUSY: another descriptor has it).
    int claim(UMockdevIoctlClient *client, int interface);
    int release_claim(UMockdevIoctlClient *client, int interface);
    void reap(UMockdevIoctlClient *client);
    void discard(UMockdevIoctlClient *client);
    void finish(urb u, int status, const std::vector<uint8_t> *in_data, int actual_length);
    void complete_in_transfers();
    // What poll() on the kernel's node reports to `client` now (ZQ_VIRTUAL_POLL).
    void poll_request(UMockdevIoctlClient *client);
    short readiness(UMockdevIoctlClient *client) const;
    // Brings `client`'s reap signal, if it has one, up to date.
    void update_signal(UMockdevIoctlClient *client);
    // Takes the device off the bus (from another thread) when it has just vanished on its own.
    void follow_vanishing(bool was_gone);
    static void release(urb &u);

    std::shared_ptr<usb_device_model> chip_;
    std::deque<urb> pending_;
    std::deque<urb> completed_;
    std::map<int, UMockdevIoctlClient *> claims_; // interface -> the descriptor holding it
    std::map<UMockdevIoctlClient *, std::unique_ptr<reap_signal>> signals_;
    bool disconnected_ = false;
};

} // namespace vchip
