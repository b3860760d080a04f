// SPDX-License-Identifier: MIT
#include "testing/control_events.h"

#include <cerrno>
#include <ctime>

namespace vchip {

namespace {
// Keeps a separate event queue for each open file. subscribe creates a file's queue and notes
// which control ids it wants; flags_changed and value_changed then go through the queues and let
// push add an event to the subscribed ones, and dequeue hands events out oldest first. Nothing
// here takes a lock, so callers must keep their calls from overlapping.
constexpr size_t max_events = 32; // per file; the oldest go first
}

void control_events::push(queue &q, const video_control &control, uint32_t changes) {
    v4l2_event e{};
    e.type = V4L2_EVENT_CTRL;
    e.id = control.id;
    e.u.ctrl.changes = changes;
    e.u.ctrl.type = control.type;
    e.u.ctrl.value = control.value;
    e.u.ctrl.flags = control.flags;
    e.u.ctrl.minimum = control.minimum;
    e.u.ctrl.maximum = control.maximum;
    e.u.ctrl.step = control.step;
    e.u.ctrl.default_value = control.default_value;
    e.sequence = q.sequence++;
    clock_gettime(CLOCK_MONOTONIC, &e.timestamp);
    // The sequence number was already advanced, so a reader can tell a loss by the gap: after 33
    // events with none read, the first one delivered carries sequence 1, not 0.
    if (q.events.size() >= max_events)
        q.events.pop_front();
    q.events.push_back(e);
}

int control_events::subscribe(UMockdevIoctlClient *file, const v4l2_event_subscription &subscription,
                              const video_controls &controls) {
    const video_control *control = controls.find(subscription.id);
    if (subscription.type != V4L2_EVENT_CTRL || control == nullptr)
        return EINVAL;
    queue &q = files_[file];
    // emplace leaves an existing entry alone, so subscribing again keeps the first flags and
    // queues no second initial event.
    const bool added = q.subscribed.emplace(subscription.id, subscription.flags).second;
    // A control class has no state to send.
    if (added && (subscription.flags & V4L2_EVENT_SUB_FL_SEND_INITIAL) != 0 &&
        control->type != V4L2_CTRL_TYPE_CTRL_CLASS) {
        uint32_t changes = V4L2_EVENT_CTRL_CH_FLAGS;
        // A write-only control has no value to read back, so only its flags are announced.
        if ((control->flags & V4L2_CTRL_FLAG_WRITE_ONLY) == 0)
            changes |= V4L2_EVENT_CTRL_CH_VALUE;
        push(q, *control, changes);
    }
    return 0;
}

int control_events::unsubscribe(UMockdevIoctlClient *file, const v4l2_event_subscription &subscription) {
    auto it = files_.find(file);
    // A file that never subscribed has nothing to remove, which counts as success.
    if (it == files_.end())
        return 0;
    if (subscription.type == V4L2_EVENT_ALL)
        it->second.subscribed.clear();
    else if (subscription.type == V4L2_EVENT_CTRL)
        it->second.subscribed.erase(subscription.id);
    return 0;
}

int control_events::dequeue(UMockdevIoctlClient *file, v4l2_event *event) {
    auto it = files_.find(file);
    if (it == files_.end() || it->second.events.empty())
        return ENOENT;
    *event = it->second.events.front();
    it->second.events.pop_front();
    // Counts what remains after this event: with three queued, the caller sees 2.
    event->pending = static_cast<uint32_t>(it->second.events.size());
    return 0;
}

bool control_events::pending(UMockdevIoctlClient *file) const {
    const auto it = files_.find(file);
    return it != files_.end() && !it->second.events.empty();
}

void control_events::flags_changed(const video_control &control) {
    for (auto &[file, q] : files_)
        if (q.subscribed.count(control.id) != 0)
            push(q, control, V4L2_EVENT_CTRL_CH_FLAGS);
}

void control_events::value_changed(UMockdevIoctlClient *setter, const video_control &control) {
    for (auto &[file, q] : files_) {
        const auto subscription = q.subscribed.find(control.id);
        if (subscription == q.subscribed.end())
            continue;
        if (file == setter && (subscription->second & V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK) == 0)
            continue;
        push(q, control, V4L2_EVENT_CTRL_CH_VALUE);
    }
}

// Files are told apart by pointer only, so a closed file has to be forgotten before its address
// serves a new one, which would otherwise inherit its subscriptions and events.
void control_events::forget(UMockdevIoctlClient *file) {
    files_.erase(file);
}

void control_events::clear() {
    files_.clear();
}

} // namespace vchip
