// SPDX-License-Identifier: MIT
// The control events of a video node: which open file subscribed to which control, and the
// events (V4L2_EVENT_CTRL) waiting for each file, as the V4L2 core keeps them.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "testing/video_controls.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace vchip {

class control_events {
public:
    // 0 or EINVAL (not a control event, or no such control).  With V4L2_EVENT_SUB_FL_SEND_INITIAL
    // the control's state is queued at once.
    int subscribe(UMockdevIoctlClient *file, const v4l2_event_subscription &subscription,
                  const video_controls &controls);
    int unsubscribe(UMockdevIoctlClient *file, const v4l2_event_subscription &subscription);
    // The oldest event for the file, or ENOENT when there is none.
    int dequeue(UMockdevIoctlClient *file, v4l2_event *event);
    bool pending(UMockdevIoctlClient *file) const;
    // `control` took a new value, set through `setter`: every other subscriber (and the setter
    // when it asked for its own changes) gets an event.
    void value_changed(UMockdevIoctlClient *setter, const video_control &control);
    // `control` became active or inactive: every subscriber gets an event.
    void flags_changed(const video_control &control);
    void forget(UMockdevIoctlClient *file);
    void clear();

private:
    struct queue {
        std::map<uint32_t, uint32_t> subscribed; // control id -> subscription flags
        std::deque<v4l2_event> events;
        uint32_t sequence = 0;
    };
    void push(queue &q, const video_control &control, uint32_t changes);

    std::map<UMockdevIoctlClient *, queue> files_;
};

} // namespace vchip
