// SPDX-License-Identifier: MIT
// One usbfs device node of the virtual bus.  The node stays attached for as long as the bus
// lives; each descriptor opened on it stays bound to the chip that was plugged in when it was
// opened, as a file of the kernel's node does.  A chip plugged in again at the same address
// is therefore never answered by the emulation of the chip before it, and a descriptor of the
// chip that left keeps seeing ENODEV instead of a vanished socket.  A closed descriptor's URBs
// and interfaces are let go as the kernel does on close (see usbfs_device).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace vchip {

class usbfs_device;

class usbfs_node {
public:
    usbfs_node(UMockdevTestbed *testbed, std::string devnode);
    ~usbfs_node();
    usbfs_node(const usbfs_node &) = delete;
    usbfs_node &operator=(const usbfs_node &) = delete;

    // The chip that descriptors opened from now on reach; null: they reach nothing (ENODEV).
    void serve(std::shared_ptr<usbfs_device> device);

private:
    static int on_ioctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    static void on_connected(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    static void on_vanished(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    std::shared_ptr<usbfs_device> bound_to(UMockdevIoctlClient *client);
    // Binds a descriptor not seen before to the chip served now; holds a reference to its client
    // until it is forgotten.  With lock_ held.
    std::shared_ptr<usbfs_device> &bind_locked(UMockdevIoctlClient *client);
    // Forgets the descriptors that were closed since (umockdev announces no closing: the client
    // just stops being connected).
    void forget_closed();
    void forget(UMockdevIoctlClient *client);

    UMockdevTestbed *testbed_;
    std::string devnode_;
    UMockdevIoctlBase *handler_ = nullptr;
    std::mutex lock_;
    std::shared_ptr<usbfs_device> current_;
    std::map<UMockdevIoctlClient *, std::shared_ptr<usbfs_device>> clients_;
};

} // namespace vchip
