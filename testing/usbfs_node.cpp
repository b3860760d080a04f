// SPDX-License-Identifier: MIT
#include "testing/usbfs_node.h"

#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "testing/usbfs_device.h"
#include "testing/usbfs_node_requests.h"

namespace vchip {

// Keeps a table from each descriptor opened on one device node to the device it was bound to, and
// passes its ioctls there. The constructor attaches a handler whose three signals drive
// everything: connecting, or else the first ioctl, binds a descriptor, and it is dropped when it
// vanishes or when the next connection finds it closed. serve() changes only what descriptors
// bound later get. lock_ guards clients_ and current_, and is released before a device is called.
usbfs_node::usbfs_node(UMockdevTestbed *testbed, std::string devnode)
    : testbed_(testbed), devnode_(std::move(devnode)), handler_(umockdev_ioctl_base_new()) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&usbfs_node::on_ioctl), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(&usbfs_node::on_connected), this);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(&usbfs_node::on_vanished), this);
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devnode_.c_str(), handler_, &error)) {
        std::fprintf(stderr, "vchip: cannot attach %s: %s\n", devnode_.c_str(), error ? error->message : "?");
        if (error)
            g_error_free(error);
    }
}

usbfs_node::~usbfs_node() {
    GError *error = nullptr;
    umockdev_testbed_detach_ioctl(testbed_, devnode_.c_str(), &error);
    if (error)
        g_error_free(error);
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
    std::lock_guard<std::mutex> guard(lock_);
    for (auto &[client, device] : clients_)
        g_object_unref(client);
    clients_.clear();
}

void usbfs_node::serve(std::shared_ptr<usbfs_device> device) {
    std::lock_guard<std::mutex> guard(lock_);
    current_ = std::move(device);
}

std::shared_ptr<usbfs_device> &usbfs_node::bind_locked(UMockdevIoctlClient *client) {
    // emplace leaves an existing entry alone, so a descriptor bound before serve() brought another
    // device keeps its old one. A null current_ is bound as well and stays null for that
    // descriptor.
    auto [it, added] = clients_.emplace(client, current_);
    if (added)
        g_object_ref(client); // the pointer stays this client's until it is forgotten
    return it->second;
}

std::shared_ptr<usbfs_device> usbfs_node::bound_to(UMockdevIoctlClient *client) {
    std::lock_guard<std::mutex> guard(lock_);
    return bind_locked(client); // a connection announced late opened what is served now
}

void usbfs_node::on_connected(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    auto *node = static_cast<usbfs_node *>(self);
    // Runs before lock_ is taken here, because forget_closed() locks the same non-recursive mutex.
    node->forget_closed();
    std::lock_guard<std::mutex> guard(node->lock_);
    node->bind_locked(client);
}

void usbfs_node::on_vanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    static_cast<usbfs_node *>(self)->forget(client);
}

void usbfs_node::forget_closed() {
    std::vector<UMockdevIoctlClient *> closed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto &[client, device] : clients_)
            if (descriptor_closed(client))
                closed.push_back(client);
    }
    // forget() takes lock_ and erases from clients_, so it can run neither inside the locked block
    // nor during the walk over the map.
    for (UMockdevIoctlClient *client : closed)
        forget(client);
}

void usbfs_node::forget(UMockdevIoctlClient *client) {
    std::shared_ptr<usbfs_device> device;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = clients_.find(client);
        if (it == clients_.end())
            return;
        // Moved out so that the device's clean-up runs without lock_, and so that the device
        // outlives the erased entry even if that held the last pointer.
        device = std::move(it->second);
        clients_.erase(it);
    }
    // The kernel kills the URBs of a file when it is closed (none of them is ever reaped) and
    // releases the interfaces it held.
    if (device)
        device->forget_client(client);
    // Comes last, since forget_client() is handed this pointer and the reference keeps its address
    // from being reused meanwhile.
    g_object_unref(client);
}

int usbfs_node::on_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    auto *node = static_cast<usbfs_node *>(self);
    // The copy keeps the device alive for the whole ioctl, although lock_ is no longer held.
    const std::shared_ptr<usbfs_device> device = node->bound_to(client);
    if (!device) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    if (umockdev_ioctl_client_get_request(client) == ZQ_VIRTUAL_REAP_SIGNAL) {
        gchar *root = umockdev_testbed_get_root_dir(node->testbed_);
        device->open_reap_signal(client, root);
        g_free(root);
        return TRUE;
    }
    return device->handle(client) ? TRUE : FALSE;
}

} // namespace vchip
