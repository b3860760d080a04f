// SPDX-License-Identifier: MIT
#include "testing/virtual_camera.h"

#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <umockdev.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "testing/ioctl_data.h"
#include "testing/sysfs_layout.h"
#include "testing/uvc_camera_descriptors.h"

namespace vchip {
namespace {

void add_record(UMockdevTestbed *testbed, const std::string &text) {
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, text.c_str(), &error)) {
        const std::string message = error ? error->message : "?";
        if (error)
            g_error_free(error);
        throw std::runtime_error("cannot add the video node: " + message);
    }
}

// Bytes a control query must carry: GET_LEN two, GET_INFO one, the others the control's length.
size_t expected_size(uint8_t query) {
    return query == UVC_GET_LEN ? 2 : 1;
}

// The uvcvideo driver binds the video control and streaming interfaces.
const std::vector<std::string> uvc_drivers{"uvcvideo", "uvcvideo"};

int node_minor(const std::string &node) {
    const auto digits = node.find_first_of("0123456789");
    return digits == std::string::npos ? 0 : std::atoi(node.c_str() + digits);
}

} // namespace

virtual_camera::virtual_camera(virtual_bus &bus, std::vector<uint8_t> record, camera_options options)
    : bus_(bus), record_(std::move(record)), options_(std::move(options)),
      node_(bus.root_dir(), options_.node) {
    handler_ = umockdev_ioctl_base_new();
    connect("handle-ioctl", G_CALLBACK(&virtual_camera::on_ioctl));
    connect("handle-read", G_CALLBACK(&virtual_camera::on_read_or_write));
    connect("handle-write", G_CALLBACK(&virtual_camera::on_read_or_write));
    connect("client-connected", G_CALLBACK(&virtual_camera::on_connected));
    {
        std::lock_guard<std::mutex> plugging(plug_lock_);
        plug_camera();
    }
    add_node();
    attach_node();
    worker_ = std::thread([this] { bring_up_when_asked(); });
}

// The handler's signals outlive the camera when a file stays open on its node (the client holds
// the handler): each connection holds the gate, and lets go of it with the handler.
void virtual_camera::connect(const char *signal, void (*callback)()) {
    g_signal_connect_data(
        handler_, signal, callback, new callback_target{gate_, this},
        [](void *target, GClosure *) { delete static_cast<callback_target *>(target); }, GConnectFlags(0));
}

virtual_camera::~virtual_camera() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    asked_.notify_all();
    worker_.join();
    // umockdev's threads reach the camera no more: files still open on the node find no device,
    // and their clients may be finalized whenever they are closed.
    gate_->close();
    GError *error = nullptr;
    umockdev_testbed_detach_ioctl(bus_.testbed(), devnode().c_str(), &error);
    if (error)
        g_error_free(error);
    // The chip leaves the bus with the node's sysfs entries (see add_node for its device file),
    // so that a camera may take its place.
    unplug();
    g_object_unref(handler_);
}

device_spec virtual_camera::full_spec() const {
    if (options_.chip)
        return *options_.chip;
    device_spec spec = zq312_camera_spec(options_.unit_id, true);
    spec.ports = {options_.port};
    spec.address = options_.port + 1;
    return spec;
}

device_spec virtual_camera::camera_spec() const {
    device_spec spec = full_spec();
    spec.interfaces.pop_back(); // the vendor interface
    return spec;
}

// The chip as a camera: UVC function only, holding the record (which nobody can read until its
// configuration interface is up), or with that interface beside it when the chip plugs in so.
// With plug_lock_ held.
void virtual_camera::plug_camera() {
    const bool configuration = options_.configuration_at_plug;
    const device_spec spec = configuration ? full_spec() : camera_spec();
    plug_options plug;
    plug.interface_drivers = uvc_drivers;
    const std::vector<uint8_t> record = record_;
    plug.prepare = [record](virtual_chip &chip) { chip.set_record(record); };
    auto chip = bus_.plug(spec, plug);
    {
        std::lock_guard<std::mutex> guard(lock_);
        chip_ = chip;
        up_ = configuration;
        plugged_ = true;
        bring_up_requested_ = false;
        ++plugs_;
    }
    node_.present(spec, record);
}

// The video control interface, ".../usb1/1-1/1-1:1.0".
std::string virtual_camera::interface_path() const {
    const std::string usb = virtual_bus::syspath_of(chip()->spec());
    return usb + "/" + usb.substr(usb.rfind('/') + 1) + ":1.0";
}

std::string virtual_camera::syspath() const {
    return interface_path() + "/video4linux/" + options_.node;
}

std::shared_ptr<virtual_chip> virtual_camera::chip() const {
    std::lock_guard<std::mutex> guard(lock_);
    return chip_;
}

bool virtual_camera::configuration_up() const {
    std::lock_guard<std::mutex> guard(lock_);
    return up_;
}

bool virtual_camera::plugged() const {
    std::lock_guard<std::mutex> guard(lock_);
    return plugged_ && !chip_->gone();
}

std::vector<xu_query> virtual_camera::queries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return queries_;
}

// The video4linux node below the video control interface (1-N:1.0, bound to uvcvideo by the bus)
// with its "device" link to the interface, as uvcvideo registers it.  The device file is made
// with the first node of its name in the testbed and stays for good (umockdev keeps a node's name
// taken once it existed): a re-enumeration, or a camera that follows one that went, only names it
// in the node's uevent file, where v4l2-ctl looks for it.
void virtual_camera::add_node() {
    const std::string interface = interface_path().substr(4); // without "/sys"
    const std::string minor = std::to_string(node_minor(options_.node));
    const bool name_taken = umockdev_testbed_get_dev_fd(bus_.testbed(), devnode().c_str()) >= 0;
    add_record(
        bus_.testbed(),
        "P: " + interface + "/video4linux/" + options_.node +
            (name_taken ? std::string() : "\nN: " + options_.node + "\nE: DEVNAME=/dev/" + options_.node) +
            "\nE: SUBSYSTEM=video4linux\nE: MAJOR=81\nE: MINOR=" + minor +
            "\nE: ID_V4L_VERSION=2\nE: ID_V4L_PRODUCT=" + chip()->spec().product +
            "\nE: ID_V4L_CAPABILITIES=:capture:\nA: dev=81:" + minor +
            "\nA: index=0\nA: name=" + chip()->spec().product + "\nA: dev_debug=0\n\n");
    std::error_code ignored;
    std::filesystem::create_directory_symlink("../../../" + interface.substr(interface.rfind('/') + 1),
                                              bus_.root_dir() + syspath() + "/device", ignored);
    if (name_taken)
        std::ofstream(bus_.root_dir() + syspath() + "/uevent", std::ios::app)
            << "DEVNAME=" << options_.node << "\n";
}

// The camera's ioctl handler serves the device file from the camera's start to its end.
void virtual_camera::attach_node() {
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(bus_.testbed(), devnode().c_str(), handler_, &error)) {
        const std::string message = error ? error->message : "?";
        if (error)
            g_error_free(error);
        throw std::runtime_error("cannot attach the video node: " + message);
    }
}

// The sysfs side goes with the USB device it hangs below; only the links of the node's class
// and the interface's bus are left to remove.
void virtual_camera::remove_node() {
    const std::string interface = interface_path();
    std::error_code ignored;
    std::filesystem::remove(bus_.root_dir() + "/sys/class/video4linux/" + options_.node, ignored);
    std::filesystem::remove(
        bus_.root_dir() + "/sys/bus/usb/devices/" + interface.substr(interface.rfind('/') + 1), ignored);
}

void virtual_camera::unplug() {
    std::lock_guard<std::mutex> plugging(plug_lock_);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!plugged_)
            return;
        plugged_ = false;
        up_ = false;
        bring_up_requested_ = false;
        ++plugs_;
    }
    node_.absent();
    bus_.unplug(chip());
    remove_node();
}

void virtual_camera::plug(std::vector<uint8_t> record, const device_spec &chip, int reenumerated_address) {
    unplug();
    std::lock_guard<std::mutex> plugging(plug_lock_);
    {
        std::lock_guard<std::mutex> guard(lock_);
        record_ = std::move(record);
        options_.chip = chip;
        options_.reenumerated_address = reenumerated_address;
    }
    plug_camera();
    add_node();
}

bool virtual_camera::request_configuration_interface(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(lock_);
    if (plugged_ && !up_)
        bring_up_requested_ = true;
    asked_.notify_all();
    return asked_.wait_for(guard, wait, [this] { return up_ || !plugged_ || stopping_; }) && up_;
}

// Waits for the request on control 1, then lets the chip leave the bus and come back after the
// delay with its configuration interface and the record; again after every plug.
void virtual_camera::bring_up_when_asked() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        asked_.wait(guard, [this] { return stopping_ || bring_up_requested_; });
        if (stopping_)
            return;
        const unsigned plugs = plugs_;
        if (asked_.wait_for(guard, options_.bring_up_delay,
                            [this, plugs] { return stopping_ || plugs_ != plugs; })) {
            if (stopping_)
                return;
            continue; // unplugged or plugged meanwhile: the request went with the chip
        }
        bring_up_requested_ = false;
        guard.unlock();
        {
            std::lock_guard<std::mutex> plugging(plug_lock_);
            bool still = false;
            {
                std::lock_guard<std::mutex> state(lock_);
                still = plugs_ == plugs && plugged_;
            }
            if (still)
                bring_up();
        }
        guard.lock();
        asked_.notify_all();
    }
}

// With plug_lock_ held.
void virtual_camera::bring_up() {
    bus_.unplug(chip());
    remove_node();
    device_spec spec = full_spec();
    // The host gives a re-enumerated device a new address.
    spec.address = options_.reenumerated_address != 0 ? options_.reenumerated_address : spec.address + 16;
    plug_options plug;
    plug.interface_drivers = uvc_drivers;
    const std::vector<uint8_t> record = record_;
    plug.prepare = [record](virtual_chip &chip) { chip.set_record(record); };
    auto chip = bus_.plug(spec, plug);
    {
        std::lock_guard<std::mutex> guard(lock_);
        chip_ = chip;
    }
    node_.present(spec, record);
    add_node();
    // Up only once the node hangs below the new device again.
    std::lock_guard<std::mutex> guard(lock_);
    up_ = true;
}

int virtual_camera::on_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *target) {
    auto *to = static_cast<callback_target *>(target);
    const callback_gate::pass pass(*to->gate);
    if (!pass) { // the camera is gone, as a disconnected node's device is
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    return to->camera->handle(client) ? TRUE : FALSE;
}

// The uvcvideo driver has no read() or write(): both fail at once.
int virtual_camera::on_read_or_write(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *) {
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return TRUE;
}

// umockdev (0.17) emits neither "client-vanished" nor a change of a client's "connected"
// property when a file closes; the client object is just dropped, on umockdev's thread and often
// after the program's close() returned.  A weak reference tells, through the gate.
void virtual_camera::on_connected(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *target) {
    auto *to = static_cast<callback_target *>(target);
    const callback_gate::pass pass(*to->gate);
    if (!pass)
        return;
    to->camera->node_.client_connected(client);
    g_object_weak_ref(G_OBJECT(client), &virtual_camera::on_client_finalized, new callback_target(*to));
}

void virtual_camera::on_client_finalized(void *target, GObject *client) {
    const std::unique_ptr<callback_target> to(static_cast<callback_target *>(target));
    const callback_gate::pass pass(*to->gate);
    if (pass)
        to->camera->node_.client_gone(reinterpret_cast<UMockdevIoctlClient *>(client));
}

bool virtual_camera::handle(UMockdevIoctlClient *client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    if (request == UVCIOC_CTRL_QUERY) {
        query_extension_unit(client);
        return true;
    }
    if (!node_.handle(client, request))
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return true;
}

void virtual_camera::query_extension_unit(UMockdevIoctlClient *client) {
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData *request_data = resolve(arg, 0, sizeof(uvc_xu_control_query));
    if (request_data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    uvc_xu_control_query q{};
    std::memcpy(&q, request_data->data, sizeof q);
    xu_query logged{q.unit, q.selector, q.query, {}, 0};
    UMockdevIoctlData *buffer = nullptr;
    if (q.unit != options_.unit_id || q.selector != 1) {
        logged.error = ENOENT;
    } else if (q.size != expected_size(q.query)) {
        logged.error = ENOBUFS;
    } else if ((buffer = resolve(request_data, offsetof(uvc_xu_control_query, data), q.size)) == nullptr) {
        logged.error = EFAULT;
    } else {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<uint8_t> answer;
        switch (q.query) {
        case UVC_SET_CUR:
            control_value_ = buffer->data[0];
            logged.data = {control_value_};
            if (control_value_ == aux_interface_on && !up_ && plugged_)
                bring_up_requested_ = true;
            break;
        case UVC_GET_CUR:
            answer = {control_value_};
            break;
        case UVC_GET_MIN:
            answer = {0};
            break;
        case UVC_GET_MAX:
            answer = {255};
            break;
        case UVC_GET_RES:
            answer = {1};
            break;
        case UVC_GET_DEF:
            answer = {0};
            break;
        case UVC_GET_LEN:
            answer = {1, 0};
            break;
        case UVC_GET_INFO:
            answer = {UVC_CONTROL_CAP_GET | UVC_CONTROL_CAP_SET};
            break;
        default:
            logged.error = EINVAL;
            break;
        }
        if (!answer.empty()) {
            std::memcpy(buffer->data, answer.data(), answer.size());
            logged.data = answer;
        }
    }
    if (buffer)
        g_object_unref(buffer);
    g_object_unref(request_data);
    {
        std::lock_guard<std::mutex> guard(lock_);
        queries_.push_back(logged);
    }
    asked_.notify_all();
    umockdev_ioctl_client_complete(client, logged.error == 0 ? 0 : -1, logged.error);
}

} // namespace vchip
