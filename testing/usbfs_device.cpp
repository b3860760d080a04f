// SPDX-License-Identifier: MIT
#include "testing/usbfs_device.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "testing/ioctl_data.h"
#include "testing/usbfs_node_requests.h"
#include "testing/video_node_requests.h"

namespace vchip {
namespace {

// What a current kernel with an xHCI controller reports: libusb then submits every bulk
// transfer as one URB, as it does on such hardware, and once poll() reports the device gone
// it still reaps the URBs that completed before (with their data and status).
constexpr uint32_t capabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                  USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                  USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

// The argument's own bytes are the address the client passed, so this yields the URB's address in
// the client's memory as a plain number. It is compared and never dereferenced here. Fewer bytes
// than a long leave the rest zero.
unsigned long pointer_value(UMockdevIoctlData *arg) {
    unsigned long v = 0;
    std::memcpy(&v, arg->data, std::min<size_t>(sizeof v, static_cast<size_t>(arg->data_len)));
    return v;
}

} // namespace

// A client counts as closed once it is disconnected, or once no more than one reference to its
// object remains even though it still reports connected.
bool descriptor_closed(UMockdevIoctlClient *client) {
    return !umockdev_ioctl_client_get_connected(client) ||
           g_atomic_int_get(&G_OBJECT(client)->ref_count) <= 1;
}

// The callback captures this object, so it must not outlive it; the destructor takes it back. The
// model calls it with its lock held, which is what complete_in_transfers() relies on.
usbfs_device::usbfs_device(std::shared_ptr<usb_device_model> device) : chip_(std::move(device)) {
    chip_->set_wake([this] { complete_in_transfers(); });
}

// The lock comes first, so no wake can be running while the callback is removed and the queues are
// emptied. URBs still queued are dropped without a status.
usbfs_device::~usbfs_device() {
    std::lock_guard<std::recursive_mutex> guard(chip_->lock());
    chip_->set_wake(nullptr);
    for (auto &u : pending_)
        release(u);
    for (auto &u : completed_)
        release(u);
    pending_.clear();
    completed_.clear();
}

// Removes all that is kept under this client: its signal, its claims (the model is told of each)
// and its URBs in both queues. Those URBs are not finished, since nobody is left to reap them.
// claim() calls this with the lock already held, which works because the mutex is recursive.
void usbfs_device::forget_client(UMockdevIoctlClient *client) {
    std::lock_guard<std::recursive_mutex> guard(chip_->lock());
    signals_.erase(client);
    for (auto it = claims_.begin(); it != claims_.end();) {
        if (it->second == client) {
            chip_->note_claim(it->first, false);
            it = claims_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto *queue : {&pending_, &completed_}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->client == client) {
                release(*it);
                it = queue->erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Copies of a urb share the same two references without adding any, so exactly one copy may be
// released. That is why the code takes an entry out of its queue before it releases or finishes
// the copy. Clearing the pointers makes a second call on the same object harmless.
void usbfs_device::release(urb &u) {
    if (u.buffer)
        g_object_unref(u.buffer);
    if (u.data)
        g_object_unref(u.data);
    u.buffer = u.data = nullptr;
}

// Both flags are set before the URBs end, so each signal update made by finish() already sees the
// device as gone.
void usbfs_device::disconnect() {
    std::lock_guard<std::recursive_mutex> guard(chip_->lock());
    chip_->set_gone();
    disconnected_ = true;
    // Every pending URB moves to the completed queue with -ESHUTDOWN, in submission order, where
    // its client can still reap it. The entry is popped first because finish() stores its own
    // copy.
    while (!pending_.empty()) {
        urb u = pending_.front();
        pending_.pop_front();
        finish(u, -ESHUTDOWN, nullptr, 0);
    }
    // Clients without any URB got no update from finish(), yet their poll must end as well.
    for (auto &[client, signal] : signals_)
        signal->set(true);
}

// The first request of a client creates its signal, and later ones return the same path. The
// client pointer in the name keeps the paths of different clients apart.
void usbfs_device::open_reap_signal(UMockdevIoctlClient *client, const std::string &directory) {
    std::lock_guard<std::recursive_mutex> guard(chip_->lock());
    auto &signal = signals_[client];
    if (!signal) {
        char name[48];
        std::snprintf(name, sizeof name, "/zq-reap-%p", static_cast<void *>(client));
        signal = std::make_unique<reap_signal>(directory + name);
        // URBs may have completed, or the device may have gone, before the signal existed; without
        // this the client would wait for an event that has already passed.
        update_signal(client);
    }
    if (!signal->valid()) {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return;
    }
    exchange<zq_virtual_reap_signal>(
        client, umockdev_ioctl_client_get_arg(client), [&](zq_virtual_reap_signal &answer) {
            std::snprintf(answer.path, sizeof answer.path, "%s", signal->path().c_str());
            return 0;
        });
}

// As the kernel's usbfs answers poll(): writable while a URB of the descriptor can be reaped,
// hung up with an error once the device is gone.
short usbfs_device::readiness(UMockdevIoctlClient *client) const {
    // The two conditions add up: a disconnected device with one finished URB reports error,
    // hang-up and writable together, and after the last reap only error and hang-up.
    short ready = disconnected_ ? POLLERR | POLLHUP : 0;
    if (std::any_of(completed_.begin(), completed_.end(),
                    [client](const urb &c) { return c.client == client; }))
        ready |= POLLOUT | POLLWRNORM;
    return ready;
}

// Must follow every change to the client's completed URBs, as finish() and reap() do, or the
// signal disagrees with readiness(). A client that never opened a signal is skipped.
void usbfs_device::update_signal(UMockdevIoctlClient *client) {
    auto it = signals_.find(client);
    if (it != signals_.end())
        it->second->set(readiness(client) != 0);
}

void usbfs_device::poll_request(UMockdevIoctlClient *client) {
    exchange<zq_virtual_poll>(client, umockdev_ioctl_client_get_arg(client), [&](zq_virtual_poll &p) {
        // The cast through unsigned short keeps a sign bit from spreading into the upper half.
        // Error and hang-up pass even when not asked for, as with poll(): a client asking only for
        // POLLIN gets 0 for a finished URB, but still learns of a disconnect.
        p.revents = static_cast<uint32_t>(static_cast<unsigned short>(readiness(client))) &
                    (p.events | POLLERR | POLLHUP);
        return 0;
    });
}

// Requests are served in two groups: those that keep a meaning after a disconnect come first, the
// others only while the device is present. Every path returns true, since unknown requests are
// answered here too, with ENOTTY.
bool usbfs_device::handle(UMockdevIoctlClient *client) {
    std::lock_guard<std::recursive_mutex> guard(chip_->lock());
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    switch (request) {
    case USBDEVFS_SUBMITURB:
        submit(client);
        return true;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        reap(client);
        return true;
    case USBDEVFS_DISCARDURB:
        discard(client);
        return true;
    case ZQ_VIRTUAL_POLL:
        poll_request(client);
        return true;
    default:
        break;
    }
    // Has to stay below the first switch: a reap must still deliver the URBs that disconnect() has
    // just finished.
    if (disconnected_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData *caps = resolve(arg, 0, sizeof(uint32_t));
        if (caps) {
            std::memcpy(caps->data, &capabilities, sizeof capabilities);
            g_object_unref(caps);
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    // The argument of all three requests begins with the interface number as an unsigned int, so
    // one read serves them. The flags and driver name that follow it in a disconnect-and-claim are
    // not looked at.
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
    case USBDEVFS_RELEASEINTERFACE: {
        UMockdevIoctlData *number = resolve(arg, 0, sizeof(unsigned int));
        unsigned int n = 0;
        if (number) {
            std::memcpy(&n, number->data, sizeof n);
            g_object_unref(number);
        }
        const int error = request == USBDEVFS_RELEASEINTERFACE ? release_claim(client, static_cast<int>(n))
                                                               : claim(client, static_cast<int>(n));
        umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
        return true;
    }
    case USBDEVFS_SETINTERFACE: {
        UMockdevIoctlData *data = resolve(arg, 0, sizeof(usbdevfs_setinterface));
        usbdevfs_setinterface setting{};
        if (data) {
            std::memcpy(&setting, data->data, sizeof setting);
            g_object_unref(data);
        }
        if (chip_->select_alternate(static_cast<int>(setting.interface),
                                    static_cast<int>(setting.altsetting)))
            umockdev_ioctl_client_complete(client, 0, 0);
        else
            umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    // Accepted without telling the model; claims and URBs stay as they are.
    case USBDEVFS_SETCONFIGURATION:
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_CLEAR_HALT: {
        UMockdevIoctlData *ep = resolve(arg, 0, sizeof(unsigned int));
        unsigned int e = 0;
        if (ep) {
            std::memcpy(&e, ep->data, sizeof e);
            g_object_unref(ep);
        }
        // The endpoint's interface must be this descriptor's (it is claimed on the way).
        const int interface = chip_->interface_of_endpoint(static_cast<uint8_t>(e));
        // An endpoint that belongs to no interface (-1) needs no claim and goes straight to the
        // model.
        if (const int error = interface < 0 ? 0 : claim(client, interface); error != 0) {
            umockdev_ioctl_client_complete(client, -1, error);
            return true;
        }
        chip_->clear_halt(static_cast<uint8_t>(e));
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_RESET:
        chip_->port_reset();
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    // ENODATA is how usbfs says that no kernel driver is bound to the interface.
    case USBDEVFS_GETDRIVER:
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return true;
    default:
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }
}

// Returns 0 or a positive errno: EBUSY when another open descriptor holds the interface, ENOENT
// when the model refuses it. Claiming again what the client already holds succeeds, so transfers
// can call this each time.
int usbfs_device::claim(UMockdevIoctlClient *client, int interface) {
    auto held = claims_.find(interface);
    if (held != claims_.end() && held->second != client && descriptor_closed(held->second)) {
        forget_client(held->second); // closed meanwhile: the kernel released it at the close
        // forget_client() erased the entry that the iterator pointed to, so it has to be looked up
        // again.
        held = claims_.find(interface);
    }
    if (held != claims_.end())
        return held->second == client ? 0 : EBUSY;
    if (!chip_->claim_allowed(interface))
        return ENOENT;
    claims_[interface] = client;
    chip_->note_claim(interface, true);
    return 0;
}

// Only the holder can release; a free interface or one held by another client gives EINVAL and
// changes nothing.
int usbfs_device::release_claim(UMockdevIoctlClient *client, int interface) {
    auto held = claims_.find(interface);
    if (held == claims_.end() || held->second != client)
        return EINVAL;
    claims_.erase(held);
    chip_->note_claim(interface, false);
    return 0;
}

// Runs in two phases. Up to the successful answer, a problem fails the ioctl itself and the URB is
// released. After it, each outcome, errors included, becomes a URB status that the client learns
// by reaping.
void usbfs_device::submit(UMockdevIoctlClient *client) {
    if (disconnected_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    urb u;
    u.client = client;
    // Kept so that discard(), which is given just this address, can find the URB again.
    u.client_addr = pointer_value(arg);
    u.data = resolve(arg, 0, sizeof(usbdevfs_urb));
    if (u.data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    auto *k = reinterpret_cast<usbdevfs_urb *>(u.data->data);
    u.type = k->type;
    u.endpoint = k->endpoint;
    u.buffer_length = k->buffer_length;
    // A transfer on an endpoint of an interface this descriptor has not claimed claims it first.
    if (u.type != USBDEVFS_URB_TYPE_CONTROL) {
        const int interface = chip_->interface_of_endpoint(u.endpoint);
        // A failed claim ends the submit before the device sees anything of the transfer.
        if (const int error = interface < 0 ? 0 : claim(client, interface); error != 0) {
            release(u);
            umockdev_ioctl_client_complete(client, -1, error);
            return;
        }
    }
    // A bulk or interrupt IN buffer is fetched from the client only once data arrives for it
    // (at the reap): fetching it now would ship its unused bytes over umockdev's socket.
    const bool in_data_later = u.type != USBDEVFS_URB_TYPE_CONTROL && (u.endpoint & 0x80) != 0;
    if (k->buffer_length > 0 && !in_data_later) {
        u.buffer = resolve(u.data, offsetof(usbdevfs_urb, buffer), static_cast<size_t>(k->buffer_length));
        if (u.buffer == nullptr) {
            release(u);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
    }
    k->status = 0;
    k->actual_length = 0;
    // Answered before the device handles the transfer, so even a device that vanishes during this
    // request shows up in the URB's status and not as a failed submit.
    umockdev_ioctl_client_complete(client, 0, 0);

    if (u.type == USBDEVFS_URB_TYPE_CONTROL) {
        // A control buffer starts with the 8-byte setup packet, so anything shorter holds no
        // request.
        if (u.buffer == nullptr || k->buffer_length < 8) {
            finish(u, -EINVAL, nullptr, 0);
            return;
        }
        const uint8_t *b = u.buffer->data;
        // The 16-bit fields are little-endian: bytes 80 06 00 01 00 00 12 00 give value 0x0100,
        // index 0 and length 18.
        const setup_packet setup{b[0], b[1], static_cast<uint16_t>(b[2] | b[3] << 8),
                                 static_cast<uint16_t>(b[4] | b[5] << 8),
                                 static_cast<uint16_t>(b[6] | b[7] << 8)};
        std::vector<uint8_t> out;
        if ((setup.request_type & 0x80) == 0)
            out.assign(b + 8, b + 8 + std::min<int>(setup.length, k->buffer_length - 8));
        // Noted before the call so that follow_vanishing() can tell whether this very request made
        // the device disappear.
        const bool was_gone = chip_->gone();
        reply r = chip_->control(setup, out);
        // Comes before this URB is finished, so older pending URBs end first and this one keeps
        // the status the device gave it.
        follow_vanishing(was_gone);
        if (!r.complete) {
            pending_.push_back(u);
            return;
        }
        if (setup.request_type & 0x80) {
            // Data is cut to the room behind the setup packet, and the actual length leaves those
            // 8 bytes out: with a 26-byte buffer, a 20-byte answer becomes 18.
            r.data.resize(std::min<size_t>(r.data.size(), static_cast<size_t>(k->buffer_length - 8)));
            finish(u, r.status, &r.data, static_cast<int>(r.data.size()));
        } else {
            finish(u, r.status, nullptr, r.status == 0 ? static_cast<int>(out.size()) : 0);
        }
        return;
    }
    if (u.endpoint & 0x80) {
        // Queued last and then offered with the others, so an older URB waiting on the same
        // endpoint gets the data first.
        pending_.push_back(u);
        complete_in_transfers();
        return;
    }
    std::vector<uint8_t> data;
    if (u.buffer)
        data.assign(u.buffer->data, u.buffer->data + u.buffer->data_len);
    const bool was_gone = chip_->gone();
    reply r = chip_->bulk_out(u.endpoint, data);
    follow_vanishing(was_gone);
    if (!r.complete) {
        pending_.push_back(u);
        return;
    }
    // A count given by the device wins even beside an error: -EPIPE with 512 accepted reports 512
    // bytes moved. Without one it is all on success and none on failure.
    const size_t moved = r.accepted ? *r.accepted : (r.status == 0 ? data.size() : 0);
    finish(u, r.status, nullptr, static_cast<int>(moved));
}

// The device is off the bus at once, as the host controller sees it: pending URBs end, new
// ones are refused.  Taking it out of sysfs follows on a thread of its own.
void usbfs_device::follow_vanishing(bool was_gone) {
    // Acts only on the change from present to gone, so the unplug handler is not started again by
    // later requests.
    if (was_gone || !chip_->gone())
        return;
    // The handler must run without the device's lock, which the caller holds here, hence the
    // separate thread.
    disconnect();
    if (auto unplug = chip_->unplug_handler())
        std::thread(unplug).detach();
}

// Called with the chip's lock held.
void usbfs_device::complete_in_transfers() {
    const bool was_gone = chip_->gone();
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Pending OUT and control URBs share this queue but are not completed by arriving data.
        if ((it->endpoint & 0x80) == 0 || it->type == USBDEVFS_URB_TYPE_CONTROL) {
            ++it;
            continue;
        }
        if (descriptor_closed(it->client)) { // the kernel killed it at the close: it takes no data
            release(*it);
            it = pending_.erase(it);
            continue;
        }
        const auto *k = reinterpret_cast<usbdevfs_urb *>(it->data->data);
        std::optional<reply> r = chip_->bulk_in(it->endpoint, static_cast<size_t>(k->buffer_length));
        // Nothing available yet: the URB keeps its place for the next wake.
        if (!r) {
            ++it;
            continue;
        }
        // Copied and erased before finishing, so the references have one owner and the loop goes
        // on from a valid iterator.
        urb u = *it;
        it = pending_.erase(it);
        finish(u, r->status, &r->data, static_cast<int>(r->data.size()));
    }
    // Waits until the loop is over, because disconnect() empties the queue being walked.
    follow_vanishing(was_gone);
}

// Writes the result into the URB and hands its references to the completed queue; the caller must
// not release its own copy afterwards.
void usbfs_device::finish(urb u, int status, const std::vector<uint8_t> *in_data, int actual_length) {
    auto *k = reinterpret_cast<usbdevfs_urb *>(u.data->data);
    k->status = status;
    k->actual_length = actual_length;
    if (in_data != nullptr && !in_data->empty() && u.buffer != nullptr) {
        // Control data goes behind the setup packet, which stays intact: a 26-byte buffer takes at
        // most 18 bytes, from offset 8.
        const size_t offset = u.type == USBDEVFS_URB_TYPE_CONTROL ? 8 : 0;
        const size_t n = std::min(in_data->size(), static_cast<size_t>(u.buffer->data_len) - offset);
        std::memcpy(u.buffer->data + offset, in_data->data(), n);
    } else if (in_data != nullptr && !in_data->empty()) {
        // No buffer was fetched for a bulk or interrupt IN, so the bytes wait here until reap(),
        // cut to the size the client offered; a negative size counts as 0.
        u.arrived.assign(in_data->begin(),
                         in_data->begin() +
                             std::min(in_data->size(), static_cast<size_t>(std::max(u.buffer_length, 0))));
    }
    completed_.push_back(u);
    update_signal(u.client);
}

// Hands out the client's oldest completed URB. Both reap requests end here and neither waits: with
// nothing finished the answer is EAGAIN, or ENODEV once the device is gone and all its URBs are
// reaped.
void usbfs_device::reap(UMockdevIoctlClient *client) {
    auto mine = std::find_if(completed_.begin(), completed_.end(),
                             [client](const urb &c) { return c.client == client; });
    if (mine == completed_.end()) {
        umockdev_ioctl_client_complete(client, -1, disconnected_ ? ENODEV : EAGAIN);
        return;
    }
    urb u = *mine;
    completed_.erase(mine);
    // After the erase, so the signal drops with the last URB, unless the device is gone, which
    // keeps it raised.
    update_signal(client);
    if (!u.arrived.empty()) {
        // The client waits in this reap: its buffer can be fetched and filled now.
        u.buffer = resolve(u.data, offsetof(usbdevfs_urb, buffer), u.arrived.size());
        if (u.buffer == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            release(u);
            return;
        }
        std::memcpy(u.buffer->data, u.arrived.data(), u.arrived.size());
    }
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData *slot = resolve(arg, 0, sizeof(void *));
    if (slot == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        release(u);
        return;
    }
    // The client gets back the pointer to the URB structure it submitted, which is how it
    // recognises the transfer.
    umockdev_ioctl_data_set_ptr(slot, 0, u.data);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(slot);
    release(u);
}

// Matches client and address together, since two clients may use the same address. The cancelled
// URB still has to be reaped, with status -ENOENT. One that has already completed is no longer
// pending and gives EINVAL.
void usbfs_device::discard(UMockdevIoctlClient *client) {
    const unsigned long addr = pointer_value(umockdev_ioctl_client_get_arg(client));
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->client == client && it->client_addr == addr) {
            urb u = *it;
            pending_.erase(it);
            finish(u, -ENOENT, nullptr, 0);
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, disconnected_ ? ENODEV : EINVAL);
}

} // namespace vchip
