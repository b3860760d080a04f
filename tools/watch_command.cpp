// SPDX-License-Identifier: MIT
// zq312ctl watch: chips arriving and leaving (the library's hotplug callback) and the chips'
// notifications (a notification callback on each chip, held open for it), printed as they
// happen, one line or one JSON object each, flushed at once so a pipe sees them immediately.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "device_access/bus_locations.h"
#include "tools/chip_access.h"
#include "tools/chip_json.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/interruption.h"
#include "tools/status_text.h"
#include "tools/time_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

// Carries events from the library's callbacks to a single printing loop. The callbacks only fill a
// watch_event and push it on the shared queue; watch() takes events off one at a time and passes
// them to handle(), which prints them and keeps the map of present chips. Only the queue needs the
// lock, as the map and the output are used by the command's thread alone. A chip's record serves
// as its callback's context, so it has to stay in place until the chip's handle is closed.
struct watch_event {
    enum class kind { arrived, removed, notification } what;
    uint64_t key = 0;
    ZQ_DEVICE_INFO info{};
    uint32_t notification_kind = 0;
    // Taken when the event is built in the callback, so the printed time does not include the wait
    // in the queue.
    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
};

// Filled by the library's threads, emptied by the command.  It is never destroyed: a hotplug
// callback that the library started just before the command removed it may still arrive, even
// while the process exits.
struct event_queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<watch_event> events;

    void push(watch_event event) {
        {
            std::lock_guard<std::mutex> hold(lock);
            events.push_back(std::move(event));
        }
        // Notifying after the lock is released lets the woken command take it without waiting for
        // this thread.
        ready.notify_one();
    }
};
event_queue *const queue = new event_queue;

void on_hotplug(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *) {
    watch_event event;
    event.what = arrived != 0 ? watch_event::kind::arrived : watch_event::kind::removed;
    event.key = key;
    // Without info the event keeps its zeroed fields, and serial and product print as empty text.
    if (info != nullptr)
        event.info = *info;
    queue->push(event);
}

// What the notification callback gets as context: the chip it came from.
struct watched_chip {
    uint64_t key = 0;
    ZQ_DEVICE_INFO info{};
    std::optional<usb_path> path;
    ZQ_HANDLE handle = nullptr;
};

void on_notification(void *context, uint32_t kind, void *) {
    const auto *chip = static_cast<const watched_chip *>(context);
    watch_event event;
    event.what = watch_event::kind::notification;
    event.key = chip->key;
    event.info = chip->info;
    event.notification_kind = kind;
    queue->push(event);
}

// The field may fill all 32 bytes with no terminating zero, so the length is bounded by the
// array's size.
std::string text_field(const char (&field)[32]) {
    return std::string(field, strnlen(field, sizeof field));
}

const char *event_name(watch_event::kind what) {
    switch (what) {
    case watch_event::kind::arrived:
        return "arrived";
    case watch_event::kind::removed:
        return "removed";
    case watch_event::kind::notification:
        break;
    }
    return "notification";
}

class watcher {
public:
    watcher(const invocation &run, output_stream &out, FILE *err) : run_(run), out_(out), err_(err) {}

    // Registers for hotplug events, then loops until an interruption, the requested count, the
    // deadline or an output failure. The first three end with exit_ok.
    int watch() {
        if (ZQ_SetHotplugCallback(on_hotplug, nullptr, 0) != 1) {
            complain(err_,
                     "cannot follow chips arriving and leaving: libusb offers no hotplug notification here");
            return exit_device_error;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(run_.duration_ms);
        int result = exit_ok;
        // A count of 0 means no limit, as does a duration of 0 in the test below.
        while (!interrupted() && (run_.count == 0 || printed_ < run_.count)) {
            if (run_.duration_ms != 0 && std::chrono::steady_clock::now() >= end)
                break;
            std::optional<watch_event> event;
            {
                std::unique_lock<std::mutex> hold(queue->lock);
                // Waking at least about every 100 ms lets the loop notice an interruption or the
                // deadline while no chip does anything. The predicate also covers events pushed
                // before the wait began and spurious wake-ups.
                queue->ready.wait_for(hold, std::chrono::milliseconds(100),
                                      [] { return !queue->events.empty(); });
                if (!queue->events.empty()) {
                    event = queue->events.front();
                    queue->events.pop_front();
                }
            }
            // Runs with the queue unlocked, so callbacks can go on pushing while a chip is opened
            // or a line is written.
            if (event && !handle(*event)) {
                result = exit_output_failed;
                break;
            }
        }
        // Hotplug reports are switched off before the chips are closed; events still in the queue
        // are left unprinted.
        ZQ_SetHotplugCallback(on_hotplug, nullptr, 1);
        // Closing a chip ends its notification transfer, so its context may go afterwards.
        for (auto &[key, chip] : chips_)
            close(*chip);
        return result;
    }

private:
    // Prints the event and follows the chip's notifications.  False when the output failed.
    bool handle(const watch_event &event) {
        std::optional<usb_path> path;
        // Looked up before the map changes. The arrival branch may erase this entry, which makes
        // the iterator invalid; the later use is therefore limited to removals.
        auto known = chips_.find(event.key);
        if (event.what == watch_event::kind::arrived) {
            auto chip = std::make_unique<watched_chip>();
            chip->key = event.key;
            chip->info = event.info;
            // The path is looked up once, on arrival, and kept in the record for the chip's later
            // events. An event whose key is not in the map has no path.
            chip->path = device_access::locate_device_key(event.key);
            path = chip->path;
            // A second arrival under a known key replaces the record, and the old handle is closed
            // before its context is freed.
            if (known != chips_.end()) {
                close(*known->second);
                chips_.erase(known);
            }
            chips_[event.key] = std::move(chip);
        } else if (known != chips_.end()) {
            path = known->second->path;
        }
        // A failed write returns before any opening or closing; watch() then leaves its loop and
        // closes the chips still in the map.
        if (!print(event, path))
            return false;
        if (event.what == watch_event::kind::arrived && run_.notifications)
            listen(*chips_[event.key]);
        if (event.what == watch_event::kind::removed && known != chips_.end()) {
            close(*known->second);
            chips_.erase(known);
        }
        return true;
    }

    // Opens the chip for its notifications.  The library lists chips in key order, so the
    // chip's index is its rank among the keys present.
    void listen(watched_chip &chip) {
        // With keys 5, 9 and 12 in the map, the chip with key 9 gets index 1.
        uint32_t index = 0;
        for (const auto &[key, other] : chips_) {
            if (key == chip.key)
                break;
            ++index;
        }
        uint32_t vid_pid = 0;
        char serial[32] = {};
        // The rank is right only while the map and the library's list agree. A chip that came or
        // went with its event still queued shifts the ranks, so the entry at this index must show
        // the same ids and serial before it is opened.
        if (ZQ_GetDeviceInfoDetail(index, nullptr, nullptr, &vid_pid, nullptr, serial, nullptr, nullptr) !=
                ZQ_SUCCESS ||
            vid_pid != chip.info.vid_pid || std::memcmp(serial, chip.info.serial_text, sizeof serial) != 0) {
            complain(err_, "cannot tell which listed chip has just arrived; its notifications are not shown");
            return;
        }
        const ZQ_STATUS status =
            ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(index)), ZQ_MATCH_INDEX, &chip.handle);
        if (status != ZQ_SUCCESS) {
            // close() takes a null handle to mean there is nothing to close. A chip that cannot be
            // opened stays in the map, so its removal is still printed with its path.
            chip.handle = nullptr;
            complain(err_, "cannot open the chip with serial \"%s\" for its notifications: %s",
                     text_field(chip.info.serial_text).c_str(), status_text(status).c_str());
            return;
        }
        // The callback keeps the record's address. Records are held by unique_ptr, so adding or
        // erasing other chips does not move this one.
        ZQ_SetNotificationCallback(chip.handle, on_notification, &chip);
    }

    // Must come before the record is erased. Clearing the handle makes a second call harmless.
    void close(watched_chip &chip) {
        if (chip.handle != nullptr) {
            ZQ_Close(chip.handle);
            chip.handle = nullptr;
        }
    }

    // Writes one event in either form and returns whether the flush succeeded. An unknown path is
    // null in JSON and "?" in text.
    bool print(const watch_event &event, const std::optional<usb_path> &path) {
        const std::string serial = text_field(event.info.serial_text);
        const std::string product = text_field(event.info.product_text);
        if (run_.json) {
            json line = json::object();
            line["time"] = time_text(event.time);
            line["event"] = event_name(event.what);
            line["path"] = path ? json(format_usb_path(*path)) : json(nullptr);
            line["vendor_id"] = hex_text(event.info.vid_pid >> 16, 4);
            line["product_id"] = hex_text(event.info.vid_pid & 0xFFFF, 4);
            line["serial"] = serial;
            line["product"] = product;
            line["speed"] = speed_name(event.info.status_bits);
            if (event.what == watch_event::kind::notification)
                line["kind"] = event.notification_kind;
            out_.put(line.dump() + "\n");
        } else {
            // vid_pid holds the vendor in its upper 16 bits and the product in its lower 16:
            // 0x12340abc prints as 1234:0abc.
            out_.print("%s %-12s %s %04x:%04x serial \"%s\" product \"%s\"", time_text(event.time).c_str(),
                       event_name(event.what), path ? format_usb_path(*path).c_str() : "?",
                       event.info.vid_pid >> 16, event.info.vid_pid & 0xFFFF, serial.c_str(),
                       product.c_str());
            if (event.what == watch_event::kind::notification)
                out_.print(" kind %u", event.notification_kind);
            out_.put("\n");
        }
        ++printed_;
        return out_.flush();
    }

    const invocation &run_;
    output_stream &out_;
    FILE *err_;
    // The order matters to listen(), which counts entries to find a chip's index.
    std::map<uint64_t, std::unique_ptr<watched_chip>> chips_; // by key: the library's list order
    uint64_t printed_ = 0;
};

} // namespace

int run_watch(const invocation &run, output_stream &out, FILE *err) {
    return watcher(run, out, err).watch();
}

} // namespace zqtools
