// SPDX-License-Identifier: MIT
// The library-wide session: libusb and its event thread, the list of ZQ312 devices on the
// bus, the opened handles, and the hotplug notifier.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "include/zq312.h"
#include "library/base/device_key.h"
#include "library/base/device_record.h"
#include "library/session/handle_table.h"
#include "library/session/hotplug.h"
#include "library/session/settle_clock.h"

struct libusb_context;
struct libusb_device;
#include <libusb.h>

namespace zq {

class dev_handle;
class device_cache;

// An exported call's hold on an open handle: while it lives, a close of the handle waits.
using handle_ref = handle_table<dev_handle>::pinned;

// libusb and the thread that runs its event handling.
class session_lib {
public:
    session_lib();
    ~session_lib();
    session_lib(const session_lib &) = delete;
    session_lib &operator=(const session_lib &) = delete;

    libusb_context *usb_context() const { return usb_context_; }
    bool events_stopped() const { return events_stopped_.load(std::memory_order_acquire); }
    int hotplug_handle = 0;

    // Stops the event thread and ends libusb; the destructor calls it too.
    void stop();

private:
    void run_events();

    libusb_context *usb_context_ = nullptr;
    std::thread event_thread_;
    std::atomic<bool> events_stopped_{true};
};

class session {
public:
    session();
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    libusb_context *usb_context() const { return lib_.usb_context(); }
    bool events_stopped() const { return lib_.events_stopped(); }

    // Refreshes `devices` by polling libusb (does nothing while hotplug clients are registered).
    void update_zqx_dev_lists();
    void add_device_info(libusb_device *device, device_key key);
    void device_left(device_key key);
    void device_arrived(device_key key);

    // Copies taken under the lock.
    uint32_t device_count();
    // The number of records, remembered as the count the calling thread sizes its next
    // ZQ_GetDeviceInfoList array from.
    uint32_t report_count();
    // The count last reported to the calling thread (0 when it was never given one).  A count
    // given to another thread (a hotplug callback listing, say) never sizes this thread's copy.
    static uint32_t reported_count();
    std::optional<device_record> info_at(uint32_t position);
    std::vector<device_record> records();

    // Opened handles.  The application holds a handle value, never the object's address:
    // values are not used twice while the library is loaded, so a value kept after its
    // close never reaches a handle opened later.
    //
    // The open handle behind `value`, pinned (a close waits until it is let go); empty when
    // the value is not open.  No lock and no search: every exported call finds its handle here.
    handle_ref find_open(ZQ_HANDLE value) { return handles_.find(value); }
    // The new handle, or null: then *open_error holds libusb's error when the device was found
    // but could not be opened (0 when it was not found).
    dev_handle *open_by_index(uint32_t position, int *open_error);
    dev_handle *open_by_text(const char *text, bool serial, int *open_error);
    dev_handle *open_device(device_key key, const device_record &record, int *open_error);
    // Takes the handle over and answers the value the application will hold; null when as
    // many handles are open as the library holds (the handle is closed again then).
    ZQ_HANDLE adopt_handle(dev_handle *handle);
    // Takes the value out (later lookups fail), ends the pipe calls waiting inside the handle,
    // waits until no call pins it and destroys it.  False when the value was not open.
    bool close_handle(ZQ_HANDLE value);
    std::optional<device_record> info_of(const dev_handle *handle);

    int32_t register_hotplug_callback(ZQ_HOTPLUG_CALLBACK callback, void *context, bool remove);

private:
    friend class hotplug;
    static int hotplug_event_trampoline(libusb_context *, libusb_device *, libusb_hotplug_event, void *);

    session_lib lib_;
    std::unique_ptr<std::set<device_key>> known_keys_;
    std::map<device_key, std::unique_ptr<device_record>> devices_;
    handle_table<dev_handle> handles_;
    // The open handles' values with their chips, in the order they were opened: which handle a
    // chip's record names.  Not on any call's path.
    std::vector<std::pair<ZQ_HANDLE, device_key>> open_order_;
    // Guards known_keys_, devices_ and open_order_: the device cache's worker changes the list
    // while the application lists, opens and closes.
    std::mutex lists_lock_;
    hotplug notifier_;
    steady_settle_clock settle_clock_;
    std::unique_ptr<device_cache> device_cache_;
};

// The one session of the loaded library, created on first use; null when it cannot be created,
// and in a child made by fork() of a process that had one (the child abandons the parent's).
session *obtain_session();
// Whether this process is such a child.
bool in_forked_child();
// What an export answers when it has no session (or finds no open handle): ZQ_FORKED_CHILD in
// a forked child, else `otherwise`.
ZQ_STATUS unavailable_session_status(ZQ_STATUS otherwise);

} // namespace zq
