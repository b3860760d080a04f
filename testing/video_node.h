// SPDX-License-Identifier: MIT
// The V4L2 side of a virtual camera's video node, as the uvcvideo driver presents a UVC
// function: capabilities, the format with its frame sizes and exact frame intervals from the
// frame descriptors, the one camera input, the camera terminal and processing unit controls, and
// memory-mapped streaming of a moving test pattern at the chosen size and rate, with sequence
// numbers and monotonic timestamps.
//
// Each open file of the node is a umockdev client.  The file that requests buffers owns the
// stream until it frees them or closes.  The buffers live in a file below `buffer_dir`, which
// the preload helper maps for the program (ZQ_VIRTUAL_MAP_BUFFER); the helper also waits for
// frames in the program (ZQ_VIRTUAL_DQBUF_NOW), a DQBUF without it waits here.  Files opened before the chip
// re-enumerated, or while it is unplugged, answer ENODEV as a disconnected node does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/control_events.h"
#include "testing/usb_descriptors.h"
#include "testing/uvc_camera_descriptors.h"
#include "testing/video_controls.h"
#include "testing/video_pixel_format.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vchip {

class video_node {
public:
    video_node(std::string buffer_dir, std::string name);
    ~video_node();
    video_node(const video_node &) = delete;
    video_node &operator=(const video_node &) = delete;

    // The chip (re-)enumerated as `spec` holding `record`: the node offers its UVC function from
    // now on, with the default frame, interval and control values.  Files open until now are
    // cut off.
    void present(const device_spec &spec, const std::vector<uint8_t> &record);
    // The chip left the bus: every open file is cut off, and files opened now find no device.
    void absent();

    // Answers one ioctl of `client` (now or, for a DQBUF that waits for a frame, later); false
    // for requests the node does not know, which the caller answers.
    bool handle(UMockdevIoctlClient *client, unsigned long request);
    void client_connected(UMockdevIoctlClient *client);
    // The client is gone (its file closed): what it owned is released before the next request.
    // Takes no lock the node holds while it releases a client, so it may run while one is
    // being finalized anywhere.
    void client_gone(UMockdevIoctlClient *client);

    // What the node offers now (empty when it is absent).
    std::optional<uvc_function> function() const;

private:
    enum class buffer_state { dequeued, queued, done };
    struct buffer {
        buffer_state state = buffer_state::dequeued;
        bool mapped = false;
        uint32_t sequence = 0;
        uint32_t bytesused = 0;
        int64_t timestamp_us = 0;
    };

    // Each of these answers the client (complete) itself.
    void query_capabilities(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void format_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void enumerate(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void stream_parameters(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void input_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void control_query(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void control_value(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void extended_controls(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void request_buffers(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void buffer_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void stream_switch(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    void map_buffer(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void poll_request(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void event_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);
    // Sets a control for `client` and tells the other subscribers when its value changed.
    int set_control(UMockdevIoctlClient *client, uint32_t id, int32_t value);
    void priority_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg);

    void forget_gone_clients();
    void client_vanished(UMockdevIoctlClient *client);

    // With lock_ held.
    uint32_t highest_priority() const;
    // Whether a request that changes the node may come from `client`: not while another file
    // holds a higher priority.
    bool may_change(UMockdevIoctlClient *client) const;
    frame_geometry geometry() const;
    size_t buffer_stride() const;
    uint32_t nearest_interval(const video_frame &frame, uint64_t interval) const;
    size_t nearest_frame(uint32_t width, uint32_t height) const;
    void describe(uint32_t index, void *v4l2_buffer_out) const;
    bool allocate(uint32_t count);
    void release_buffers();
    void cut_off_clients();
    // Stops the producer (releasing `guard` while it ends) and returns every buffer to the program.
    void stop_streaming(std::unique_lock<std::mutex> &guard);
    void produce();
    void complete_waiting_dequeue();

    // Held while one request is answered and while the chip comes or goes: a request finds its
    // file either current for the whole answer or cut off (ENODEV), never cut off halfway.
    std::mutex requests_lock_;
    std::mutex gone_lock_;
    std::vector<UMockdevIoctlClient *> gone_;
    const std::string buffer_dir_;
    const std::string name_;
    mutable std::mutex lock_;
    std::optional<device_spec> spec_;
    std::optional<uvc_function> function_;
    pixel_format pixel_;
    std::unique_ptr<video_controls> controls_;
    control_events events_;
    size_t frame_ = 0;
    uint32_t interval_ = 0;

    std::map<UMockdevIoctlClient *, uint32_t> current_clients_; // with their V4L2 priority
    UMockdevIoctlClient *owner_ = nullptr;
    std::vector<buffer> buffers_;
    std::deque<uint32_t> queued_, done_;
    frame_geometry buffer_geometry_;
    std::string buffer_path_;
    int buffer_fd_ = -1;
    uint8_t *buffer_memory_ = nullptr;
    size_t buffer_bytes_ = 0;
    unsigned generation_ = 0;

    bool streaming_ = false;
    bool stopping_ = false;
    uint32_t sequence_ = 0;
    std::condition_variable wake_;
    std::thread producer_;
    UMockdevIoctlClient *waiting_client_ = nullptr; // a DQBUF that waits for a frame
    UMockdevIoctlData *waiting_buffer_ = nullptr;
};

} // namespace vchip
