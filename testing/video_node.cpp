// SPDX-License-Identifier: MIT
#include "testing/video_node.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <numeric>

#include "testing/ioctl_data.h"
#include "testing/video_node_requests.h"
#include "testing/sysfs_layout.h"
#include "testing/test_pattern.h"

namespace vchip {
namespace {

// A larger count in VIDIOC_REQBUFS is cut to this one rather than refused, so a program that asks
// for 100 buffers is told it got 32.
constexpr uint32_t max_buffers = 32;            // as many as the uvcvideo driver hands out
constexpr uint32_t interval_units = 10'000'000; // UVC frame intervals count 100 ns

// Clearing the whole field first leaves no stale bytes after a short text, and copying at most
// size - 1 bytes keeps the last one zero. A 40 character name in a 32 byte field becomes 31
// characters and the terminator. The size must be at least 1, as size - 1 is unsigned.
void copy_text(uint8_t *field, size_t size, const std::string &text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

// Reduces the interval to lowest terms in seconds: 400,000 units share the divisor 400,000 with
// 10,000,000 and become 1/25, while 333,333 shares none but 1 and stays 333333/10000000. An
// interval of 0 gives 0/1, because gcd(0, n) is n, so nothing divides by zero.
v4l2_fract fraction_of(uint32_t interval) {
    const uint32_t divisor = std::gcd(interval, interval_units);
    return {interval / divisor, interval_units / divisor};
}

// Colour description of the colour matching descriptor's codes, as V4L2 names them.
uint32_t colorspace_of(uint8_t primaries) {
    switch (primaries) {
    case 1:
        return V4L2_COLORSPACE_SRGB;
    case 2:
        return V4L2_COLORSPACE_470_SYSTEM_M;
    case 3:
        return V4L2_COLORSPACE_470_SYSTEM_BG;
    case 4:
        return V4L2_COLORSPACE_SMPTE170M;
    case 5:
        return V4L2_COLORSPACE_SMPTE240M;
    default:
        return V4L2_COLORSPACE_DEFAULT;
    }
}

// Codes 1 to 4 share one transfer curve. A code without a case, 0 included, gives the default
// value, which leaves the choice to the colorspace reported beside it.
uint32_t transfer_function_of(uint8_t code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
        return V4L2_XFER_FUNC_709;
    case 5:
        return V4L2_XFER_FUNC_SMPTE240M;
    case 6:
        return V4L2_XFER_FUNC_NONE;
    case 7:
        return V4L2_XFER_FUNC_SRGB;
    default:
        return V4L2_XFER_FUNC_DEFAULT;
    }
}

// Codes 2, 3 and 4 all give the 601 encoding, and a code without a case gives the default.
uint32_t encoding_of(uint8_t matrix) {
    switch (matrix) {
    case 1:
        return V4L2_YCBCR_ENC_709;
    case 2:
    case 3:
    case 4:
        return V4L2_YCBCR_ENC_601;
    case 5:
        return V4L2_YCBCR_ENC_SMPTE240M;
    default:
        return V4L2_YCBCR_ENC_DEFAULT;
    }
}

} // namespace

video_node::video_node(std::string buffer_dir, std::string name)
    : buffer_dir_(std::move(buffer_dir)), name_(std::move(name)) {}

// The producer thread writes into the buffer mapping, so it has to be joined before the mapping
// goes. A std::thread that is still joinable when destroyed would also end the process.
video_node::~video_node() {
    std::unique_lock<std::mutex> guard(lock_);
    stop_streaming(guard);
    release_buffers();
}

// Takes requests_lock_ before lock_, the same order as handle(), so the device is swapped between
// two requests and not in the middle of one. Clients of the earlier device drop out of
// current_clients_ here, and their later requests get ENODEV until they connect anew.
void video_node::present(const device_spec &spec, const std::vector<uint8_t> &record) {
    std::lock_guard<std::mutex> between_requests(requests_lock_);
    std::unique_lock<std::mutex> guard(lock_);
    // Has to come before stop_streaming: a dequeue still waiting is then answered with ENODEV, for
    // the device that went, and not with the EINVAL of an ended stream.
    cut_off_clients();
    stop_streaming(guard);
    release_buffers();
    owner_ = nullptr;
    spec_ = spec;
    function_ = read_uvc_function(spec);
    frame_ = 0;
    interval_ = 0;
    if (function_) {
        pixel_ = pixel_format_for(function_->format.fourcc);
        controls_ = std::make_unique<video_controls>(function_->controls, record);
        // The stream starts at the first frame size with that frame's first interval, so a
        // function must come with at least one frame and one interval in it.
        interval_ = function_->format.frames[0].intervals[0];
    } else {
        // Without a streaming function the control set is built from empty maps. The control
        // requests use controls_ without looking at function_, so the pointer must be set in this
        // case too.
        controls_ = std::make_unique<video_controls>(uvc_controls{{0, 0, 0}, {0, 0, 0}, 0}, record);
    }
}

// Clearing spec_ keeps client_connected from listing new clients, so a file opened while the
// device is away gets ENODEV. controls_ stays allocated, but handle() turns each client away
// before a control request could reach it.
void video_node::absent() {
    std::lock_guard<std::mutex> between_requests(requests_lock_);
    std::unique_lock<std::mutex> guard(lock_);
    cut_off_clients();
    stop_streaming(guard);
    release_buffers();
    owner_ = nullptr;
    spec_.reset();
    function_.reset();
}

// Hands out a copy made under the lock, so the caller's value does not change when another device
// is presented.
std::optional<uvc_function> video_node::function() const {
    std::lock_guard<std::mutex> guard(lock_);
    return function_;
}

// The caller holds lock_. A waiting dequeue owns a reference to its client and one to its argument
// data, both kept by buffer_request, so both are released once it has been answered.
void video_node::cut_off_clients() {
    current_clients_.clear();
    events_.clear();
    if (waiting_client_ != nullptr) {
        umockdev_ioctl_client_complete(waiting_client_, -1, ENODEV);
        g_object_unref(waiting_buffer_);
        g_object_unref(waiting_client_);
        waiting_client_ = nullptr;
        waiting_buffer_ = nullptr;
    }
}

// Just notes the pointer under its own small lock, without waiting for a request in progress or
// for lock_. The cleaning up happens in forget_gone_clients, when the next client connects or the
// next request arrives.
void video_node::client_gone(UMockdevIoctlClient *client) {
    std::lock_guard<std::mutex> guard(gone_lock_);
    gone_.push_back(client);
}

void video_node::forget_gone_clients() {
    std::vector<UMockdevIoctlClient *> gone;
    {
        // The list is swapped out so that gone_lock_ is free again while client_vanished runs.
        // That call takes lock_ and may join the producer thread, and client_gone should not have
        // to wait for either.
        std::lock_guard<std::mutex> guard(gone_lock_);
        gone.swap(gone_);
    }
    for (UMockdevIoctlClient *client : gone)
        client_vanished(client);
}

void video_node::client_connected(UMockdevIoctlClient *client) {
    forget_gone_clients(); // a new client may have the address of one that went
    std::lock_guard<std::mutex> guard(lock_);
    // With no device present the client is not listed, which is what makes handle() answer it with
    // ENODEV.
    if (spec_)
        current_clients_[client] = V4L2_PRIORITY_DEFAULT;
}

// Undoes what the client left behind: its priority, its event subscriptions, its waiting dequeue
// and its stream. It takes lock_ itself, so callers must not hold it.
void video_node::client_vanished(UMockdevIoctlClient *client) {
    std::unique_lock<std::mutex> guard(lock_);
    current_clients_.erase(client);
    events_.forget(client);
    // The waiting dequeue is dropped without an answer, since its client is gone. This has to
    // precede stop_streaming, which would otherwise complete the request.
    if (waiting_client_ == client) {
        g_object_unref(waiting_buffer_);
        g_object_unref(waiting_client_);
        waiting_client_ = nullptr;
        waiting_buffer_ = nullptr;
    }
    if (owner_ == client) { // closing the file that owns the stream ends it and frees the buffers
        stop_streaming(guard);
        release_buffers();
        owner_ = nullptr;
    }
}

// Returns true when the request was taken, whether it was answered with success, with an error or
// left waiting as a blocking dequeue. False means that no answer was given and the caller has to
// deal with the request. requests_lock_ is held throughout, so present() and absent() cannot slip
// in between the client check and the answer.
bool video_node::handle(UMockdevIoctlClient *client, unsigned long request) {
    std::lock_guard<std::mutex> answering(requests_lock_);
    forget_gone_clients();
    {
        // lock_ is released again before the dispatch because the handlers take it themselves, and
        // a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> guard(lock_);
        if (current_clients_.count(client) == 0) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return true;
        }
    }
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    switch (request) {
    case VIDIOC_QUERYCAP:
        query_capabilities(client, arg);
        return true;
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT:
        format_request(client, request, arg);
        return true;
    case VIDIOC_ENUM_FMT:
    case VIDIOC_ENUM_FRAMESIZES:
    case VIDIOC_ENUM_FRAMEINTERVALS:
        enumerate(client, request, arg);
        return true;
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM:
        stream_parameters(client, request, arg);
        return true;
    case VIDIOC_ENUMINPUT:
    case VIDIOC_G_INPUT:
    case VIDIOC_S_INPUT:
        input_request(client, request, arg);
        return true;
    case VIDIOC_QUERYCTRL:
    case VIDIOC_QUERY_EXT_CTRL:
    case VIDIOC_QUERYMENU:
        control_query(client, request, arg);
        return true;
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
        control_value(client, request, arg);
        return true;
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
        extended_controls(client, request, arg);
        return true;
    case VIDIOC_REQBUFS:
        request_buffers(client, arg);
        return true;
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF:
    case ZQ_VIRTUAL_DQBUF_NOW:
        buffer_request(client, request, arg);
        return true;
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
        stream_switch(client, request, arg);
        return true;
    case ZQ_VIRTUAL_MAP_BUFFER:
        map_buffer(client, arg);
        return true;
    case ZQ_VIRTUAL_POLL:
        poll_request(client, arg);
        return true;
    case VIDIOC_SUBSCRIBE_EVENT:
    case VIDIOC_UNSUBSCRIBE_EVENT:
    case VIDIOC_DQEVENT:
        event_request(client, request, arg);
        return true;
    case VIDIOC_G_PRIORITY:
    case VIDIOC_S_PRIORITY:
        priority_request(client, request, arg);
        return true;
    default:
        return false;
    }
}

void video_node::query_capabilities(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    exchange<v4l2_capability>(client, arg, [this](v4l2_capability &caps) {
        std::lock_guard<std::mutex> guard(lock_);
        caps = v4l2_capability{};
        copy_text(caps.driver, sizeof caps.driver, "uvcvideo");
        copy_text(caps.card, sizeof caps.card, spec_ ? spec_->product : "");
        if (spec_)
            copy_text(caps.bus_info, sizeof caps.bus_info,
                      "usb-" + controller_name(spec_->bus) + "-" + devpath_attribute(spec_->ports));
        caps.version = 0x060100;
        // device_caps describes this node alone, while capabilities covers the whole device and
        // therefore adds metadata capture, which this node does not offer itself.
        caps.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
        caps.capabilities = caps.device_caps | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
        return 0;
    });
}

// --- formats, frame sizes and intervals -----------------------------------------------------

frame_geometry video_node::geometry() const {
    // The caller holds lock_ and has checked that function_ is set; frame_ is an index into its
    // frames.
    const video_frame &f = function_->format.frames[frame_];
    return frame_geometry_for(pixel_, function_->format.bits_per_pixel, f.width, f.height);
}

// Ties go to the interval listed first, since a later one must be strictly closer. With 333,333,
// 666,666 and 1,000,000 on offer, asking for 500,000 gives distances of 166,667, 166,666 and
// 500,000, so 666,666 is chosen.
uint32_t video_node::nearest_interval(const video_frame &frame, uint64_t interval) const {
    uint32_t best = frame.intervals[0];
    for (uint32_t candidate : frame.intervals) {
        // The larger value comes first in the subtraction because both are unsigned and a negative
        // difference would wrap to a huge one.
        const auto distance = [interval](uint32_t i) { return i > interval ? i - interval : interval - i; };
        if (distance(candidate) < distance(best))
            best = candidate;
    }
    return best;
}

// The frame that overlaps the asked size most (the driver's choice).
size_t video_node::nearest_frame(uint32_t width, uint32_t height) const {
    size_t best = 0;
    uint64_t best_distance = UINT64_MAX;
    const auto &frames = function_->format.frames;
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint64_t w = frames[i].width, h = frames[i].height;
        const uint64_t overlap = std::min<uint64_t>(w, width) * std::min<uint64_t>(h, height);
        // This is the area covered by just one of the two rectangles. Asked for 1000x700, a
        // 1280x720 frame scores 921,600 + 700,000 - 1,400,000 = 221,600 and a 640x480 frame
        // 307,200 + 700,000 - 614,400 = 392,800, so 1280x720 wins. Asking for 0x0 leaves no
        // overlap and picks the smallest frame. The sums are 64 bits wide so that large requests
        // do not overflow.
        const uint64_t distance = w * h + uint64_t{width} * height - 2 * overlap;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

// One path serves all three requests: G_FMT describes the current frame, TRY_FMT the frame that
// would be chosen, and S_FMT also stores that choice. The pixel format asked for is not compared
// but overwritten in the answer, as the function has a single format.
void video_node::format_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg) {
    exchange<v4l2_format>(client, arg, [this, client, request](v4l2_format &f) {
        std::lock_guard<std::mutex> guard(lock_);
        if (f.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !function_)
            return EINVAL;
        size_t frame = frame_;
        uint32_t interval = interval_;
        if (request != VIDIOC_G_FMT) {
            frame = nearest_frame(f.fmt.pix.width, f.fmt.pix.height);
            // Frame sizes may offer different intervals, so the current rate is carried over to
            // the closest one the new size has.
            interval = nearest_interval(function_->format.frames[frame], interval_);
        }
        if (request == VIDIOC_S_FMT) {
            if (!may_change(client))
                return EBUSY;
            // Allocated buffers block the change even for their owner, because they were sized for
            // the frame in use when they were requested. The program has to free them with a count
            // of 0 first.
            if (streaming_ || (owner_ != nullptr && owner_ != client) || !buffers_.empty())
                return EBUSY;
            frame_ = frame;
            interval_ = interval;
        }
        const video_frame &chosen = function_->format.frames[frame];
        const frame_geometry g =
            frame_geometry_for(pixel_, function_->format.bits_per_pixel, chosen.width, chosen.height);
        const video_format &format = function_->format;
        // Clears the asked values, which were already used above to choose the frame, so that none
        // of them leaks into the answer.
        f.fmt.pix = v4l2_pix_format{};
        f.fmt.pix.width = g.width;
        f.fmt.pix.height = g.height;
        f.fmt.pix.pixelformat = g.pixelformat;
        f.fmt.pix.field = V4L2_FIELD_NONE;
        f.fmt.pix.bytesperline = g.bytesperline;
        f.fmt.pix.sizeimage = g.sizeimage;
        f.fmt.pix.colorspace = colorspace_of(format.color_primaries);
        f.fmt.pix.priv = V4L2_PIX_FMT_PRIV_MAGIC;
        f.fmt.pix.ycbcr_enc = encoding_of(format.matrix_coefficients);
        f.fmt.pix.quantization = V4L2_QUANTIZATION_DEFAULT;
        f.fmt.pix.xfer_func = transfer_function_of(format.transfer_characteristics);
        return 0;
    });
}

void video_node::enumerate(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg) {
    // The lock covers the whole function here, so the lambdas below must not take it again.
    std::lock_guard<std::mutex> guard(lock_);
    if (request == VIDIOC_ENUM_FMT) {
        exchange<v4l2_fmtdesc>(client, arg, [this](v4l2_fmtdesc &d) {
            // Index 0 is the one format there is. EINVAL for index 1 is how the enumeration tells
            // a program that it has reached the end.
            if (d.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d.index != 0 || !function_)
                return EINVAL;
            const uint32_t index = d.index, type = d.type;
            d = v4l2_fmtdesc{};
            d.index = index;
            d.type = type;
            copy_text(d.description, sizeof d.description, pixel_.description);
            d.pixelformat = pixel_.v4l2;
            return 0;
        });
    } else if (request == VIDIOC_ENUM_FRAMESIZES) {
        exchange<v4l2_frmsizeenum>(client, arg, [this](v4l2_frmsizeenum &s) {
            if (!function_ || s.pixel_format != pixel_.v4l2 || s.index >= function_->format.frames.size())
                return EINVAL;
            const video_frame &f = function_->format.frames[s.index];
            s.type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s.discrete = {f.width, f.height};
            std::memset(s.reserved, 0, sizeof s.reserved);
            return 0;
        });
    } else {
        exchange<v4l2_frmivalenum>(client, arg, [this](v4l2_frmivalenum &e) {
            if (!function_ || e.pixel_format != pixel_.v4l2)
                return EINVAL;
            for (const video_frame &f : function_->format.frames) {
                // The size must match a frame exactly; no nearest frame is looked for here.
                if (f.width != e.width || f.height != e.height)
                    continue;
                // The first frame of that size decides, so an index past its intervals ends the
                // enumeration without looking at later frames.
                if (e.index >= f.intervals.size())
                    return EINVAL;
                e.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                e.discrete = fraction_of(f.intervals[e.index]);
                std::memset(e.reserved, 0, sizeof e.reserved);
                return 0;
            }
            return EINVAL;
        });
    }
}

void video_node::stream_parameters(UMockdevIoctlClient *client, unsigned long request,
                                   UMockdevIoctlData *arg) {
    exchange<v4l2_streamparm>(client, arg, [this, client, request](v4l2_streamparm &p) {
        std::lock_guard<std::mutex> guard(lock_);
        if (p.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !function_)
            return EINVAL;
        if (request == VIDIOC_S_PARM) {
            if (!may_change(client))
                return EBUSY;
            // In contrast to S_FMT, buffers that exist do not stand in the way, as their size does
            // not depend on the rate. A running stream still does.
            if (streaming_ || (owner_ != nullptr && owner_ != client))
                return EBUSY;
            const v4l2_fract asked = p.parm.capture.timeperframe;
            // Turns seconds per frame into 100 ns units: 1/30 gives 10,000,000 / 30 = 333,333. The
            // product is 64 bits wide because numerators above 429 would overflow 32 bits. A zero
            // in either part selects the frame's first interval and also keeps the division from
            // dividing by zero.
            const uint64_t interval = asked.denominator == 0 || asked.numerator == 0
                                          ? function_->format.frames[frame_].intervals[0]
                                          : uint64_t{asked.numerator} * interval_units / asked.denominator;
            interval_ = nearest_interval(function_->format.frames[frame_], interval);
        }
        // The asked fraction was copied out above, so the union can be cleared. The answer then
        // carries the interval really in use, which may differ from the one asked for.
        p.parm.capture = v4l2_captureparm{};
        p.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p.parm.capture.timeperframe = fraction_of(interval_);
        return 0;
    });
}

void video_node::input_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg) {
    if (request == VIDIOC_ENUMINPUT) {
        exchange<v4l2_input>(client, arg, [](v4l2_input &input) {
            if (input.index != 0)
                return EINVAL;
            input = v4l2_input{};
            copy_text(input.name, sizeof input.name, "Camera 1");
            input.type = V4L2_INPUT_TYPE_CAMERA;
            return 0;
        });
    } else {
        // Reading reports input 0. Selecting needs the priority to make changes and succeeds for
        // input 0 alone, which is already selected, so nothing is stored.
        exchange<int>(client, arg, [this, client, request](int &input) {
            std::lock_guard<std::mutex> guard(lock_);
            if (request == VIDIOC_G_INPUT)
                input = 0;
            else if (!may_change(client))
                return EBUSY;
            return input == 0 ? 0 : EINVAL;
        });
    }
}

// --- controls -------------------------------------------------------------------------------

void video_node::control_query(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg) {
    // Held until the answer is complete, because the lambdas use pointers into the control list.
    std::lock_guard<std::mutex> guard(lock_);
    constexpr uint32_t next_flags = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    // The node has no compound controls: asking for the next compound one alone finds none.
    const auto lookup = [this](uint32_t id) -> const video_control * {
        if ((id & next_flags) == V4L2_CTRL_FLAG_NEXT_COMPOUND)
            return nullptr;
        // A program walks the list by sending the last id it got with the next flag set, starting
        // from 0. The flag bits are stripped before the search, and the nullptr after the last
        // control becomes the EINVAL that ends the walk.
        return (id & next_flags) != 0 ? controls_->next_after(id & ~next_flags) : controls_->find(id);
    };
    if (request == VIDIOC_QUERYCTRL) {
        exchange<v4l2_queryctrl>(client, arg, [&](v4l2_queryctrl &q) {
            const video_control *c = lookup(q.id);
            if (c == nullptr)
                return EINVAL;
            // Cleared only after the lookup has read q.id. The id is then filled from the control
            // found, which differs from the asked one when the next control was requested.
            q = v4l2_queryctrl{};
            q.id = c->id;
            q.type = c->type;
            copy_text(q.name, sizeof q.name, c->name);
            q.minimum = c->minimum;
            q.maximum = c->maximum;
            q.step = c->step;
            q.default_value = c->default_value;
            q.flags = c->flags;
            return 0;
        });
    } else if (request == VIDIOC_QUERY_EXT_CTRL) {
        exchange<v4l2_query_ext_ctrl>(client, arg, [&](v4l2_query_ext_ctrl &q) {
            const video_control *c = lookup(q.id);
            if (c == nullptr)
                return EINVAL;
            q = v4l2_query_ext_ctrl{};
            q.id = c->id;
            q.type = c->type;
            copy_text(reinterpret_cast<uint8_t *>(q.name), sizeof q.name, c->name);
            q.minimum = c->minimum;
            q.maximum = c->maximum;
            q.step = static_cast<uint64_t>(c->step);
            q.default_value = c->default_value;
            q.flags = c->flags;
            // A class control is a heading without a value, so its element size is 0; the values
            // of the others are 32 bits wide.
            q.elem_size = c->type == V4L2_CTRL_TYPE_CTRL_CLASS ? 0 : 4;
            q.elems = 1;
            return 0;
        });
    } else {
        exchange<v4l2_querymenu>(client, arg, [&](v4l2_querymenu &m) {
            const video_control *c = controls_->find(m.id);
            if (c == nullptr || c->type != V4L2_CTRL_TYPE_MENU)
                return EINVAL;
            for (const auto &[index, name] : c->menu) {
                // Menus may have gaps, so the index is searched for and not used as a position. A
                // negative index is skipped before the cast, which would turn it into a large
                // unsigned number.
                if (index < 0 || static_cast<uint32_t>(index) != m.index)
                    continue;
                // The loop has used both fields as the search key, and clearing the struct would
                // lose them, so they are saved and put back.
                const uint32_t id = m.id, at = m.index;
                m = v4l2_querymenu{};
                m.id = id;
                m.index = at;
                copy_text(m.name, sizeof m.name, name);
                return 0;
            }
            return EINVAL;
        });
    }
}

void video_node::control_value(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg) {
    exchange<v4l2_control>(client, arg, [this, client, request](v4l2_control &c) {
        std::lock_guard<std::mutex> guard(lock_);
        if (request == VIDIOC_G_CTRL)
            return controls_->get(c.id, &c.value);
        if (!may_change(client))
            return EBUSY;
        // The check may round and clamp c.value in place, so it is the adjusted value that gets
        // set below.
        if (const int error = controls_->check(c.id, &c.value))
            return error;
        return set_control(client, c.id, c.value);
    });
}

void video_node::extended_controls(UMockdevIoctlClient *client, unsigned long request,
                                   UMockdevIoctlData *arg) {
    // Handled by hand because the struct points to a second block in the program's memory, the
    // array of controls, which has to be resolved as well. Each way out must release what has been
    // resolved up to there and answer the client once.
    UMockdevIoctlData *data = resolve(arg, 0, sizeof(v4l2_ext_controls));
    if (data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    v4l2_ext_controls ext;
    std::memcpy(&ext, data->data, sizeof ext);
    UMockdevIoctlData *items = nullptr;
    // Bounds the array before its size is computed and its memory fetched.
    if (ext.count > 1024) {
        g_object_unref(data);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    if (ext.count > 0) {
        items = resolve(data, offsetof(v4l2_ext_controls, controls), ext.count * sizeof(v4l2_ext_control));
        if (items == nullptr) {
            g_object_unref(data);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
    }
    auto *list = items ? reinterpret_cast<v4l2_ext_control *>(items->data) : nullptr;
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const bool defaults = ext.which == V4L2_CTRL_WHICH_DEF_VAL;
        // Any other value of which names a control class, and each control in the list must then
        // belong to it.
        const bool by_class = ext.which != V4L2_CTRL_WHICH_CUR_VAL && !defaults;
        // Default values can be read but neither set nor tried.
        if (ext.which == V4L2_CTRL_WHICH_REQUEST_VAL || (defaults && request != VIDIOC_G_EXT_CTRLS))
            error = EINVAL;
        else if (request == VIDIOC_S_EXT_CTRLS && !may_change(client))
            error = EBUSY;
        // Every control is checked before any is set, as the driver does.
        for (uint32_t i = 0; i < ext.count && error == 0; ++i) {
            const video_control *c = controls_->find(list[i].id);
            if (c == nullptr || (by_class && V4L2_CTRL_ID2WHICH(list[i].id) != ext.which)) {
                error = EINVAL;
            } else {
                // The checked value goes back into the list, so the program sees the rounded and
                // clamped one, and the setting pass below uses it as well.
                int32_t value = list[i].value;
                if (request != VIDIOC_G_EXT_CTRLS)
                    error = controls_->check(list[i].id, &value);
                else if (defaults)
                    value = c->default_value;
                else
                    error = controls_->get(list[i].id, &value);
                if (error == 0)
                    list[i].value = value;
            }
            // A list that fails its checks touched nothing: reading and setting point past it.
            if (error != 0)
                ext.error_idx = request == VIDIOC_TRY_EXT_CTRLS ? i : ext.count;
        }
        // Reached with error 0 only if the entire list passed, so no control is changed when a
        // later one is refused. An id listed twice ends up with its last value.
        if (error == 0 && request == VIDIOC_S_EXT_CTRLS)
            for (uint32_t i = 0; i < ext.count; ++i)
                set_control(client, list[i].id, list[i].value);
    }
    // With an empty list the loop above never ran, so error_idx would still hold whatever the
    // program had put there.
    if (error != 0 && ext.count == 0)
        ext.error_idx = 0;
    // Copies the fields before the array pointer and leaves the pointer alone: ext was read before
    // the array was resolved, so its pointer may no longer be the one that belongs in data.
    std::memcpy(data->data, &ext, offsetof(v4l2_ext_controls, controls));
    if (items)
        g_object_unref(items);
    g_object_unref(data);
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
}

// The caller holds lock_ and has passed the value through check(). Other controls can change with
// this one: switching automatic white balance on makes the manual temperature inactive, and that
// control then gets an event for its flags.
int video_node::set_control(UMockdevIoctlClient *client, uint32_t id, int32_t value) {
    int32_t before = 0;
    // A write-only control cannot be read, so its old value is unknown and each set of it is
    // reported as a change. For a readable one, setting the value it already has raises no value
    // event.
    const bool known = controls_->get(id, &before) == 0;
    std::vector<uint32_t> flagged;
    if (const int error = controls_->set(id, value, &flagged))
        return error;
    if (!known || before != value)
        events_.value_changed(client, *controls_->find(id));
    for (const uint32_t other : flagged)
        events_.flags_changed(*controls_->find(other));
    return 0;
}

// As the V4L2 core answers poll(): an event waits (POLLPRI); a frame waits (POLLIN), or there
// is nothing to wait for (POLLERR) when the file does not stream.
void video_node::poll_request(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    // Answers at once with what is ready now and does not wait for anything.
    exchange<zq_virtual_poll>(client, arg, [this, client](zq_virtual_poll &p) {
        std::lock_guard<std::mutex> guard(lock_);
        uint32_t ready = events_.pending(client) ? POLLPRI : 0;
        if ((p.events & (POLLIN | POLLRDNORM)) != 0) {
            // Frames belong to the file that owns the buffers, so another file asking for them
            // gets the error even while the stream runs.
            if (!streaming_ || owner_ != client)
                ready |= POLLERR;
            else if (!done_.empty())
                ready |= POLLIN | POLLRDNORM;
        }
        // As with poll() itself, an error is reported even when it was not asked for, while
        // POLLPRI, POLLIN and POLLRDNORM are returned only on request.
        p.revents = ready & (p.events | POLLERR);
        return 0;
    });
}

void video_node::event_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg) {
    // Dequeuing carries an event and the other two requests a subscription, which are different
    // structs, so they need separate exchanges.
    if (request == VIDIOC_DQEVENT) {
        exchange<v4l2_event>(client, arg, [this, client](v4l2_event &e) {
            std::lock_guard<std::mutex> guard(lock_);
            return events_.dequeue(client, &e);
        });
        return;
    }
    exchange<v4l2_event_subscription>(client, arg, [this, client, request](v4l2_event_subscription &s) {
        std::lock_guard<std::mutex> guard(lock_);
        return request == VIDIOC_SUBSCRIBE_EVENT ? events_.subscribe(client, s, *controls_)
                                                 : events_.unsubscribe(client, s);
    });
}

// --- streaming ------------------------------------------------------------------------------

size_t video_node::buffer_stride() const {
    // Rounds the image size up to whole pages, since mmap takes only page-aligned offsets. With
    // 4096 byte pages an image of 1,000,000 bytes takes 245 pages, 1,003,520 bytes. describe() and
    // map_buffer() both rely on this same value.
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (buffer_geometry_.sizeimage + page - 1) / page * page;
}

// Puts all buffers one after another into a single shared file, which a program can open by the
// path map_buffer() gives it. The caller has released the earlier buffers, checked function_ and
// made sure that count is not 0.
bool video_node::allocate(uint32_t count) {
    // Must be set first, as buffer_stride() is computed from it. It stays fixed for the life of
    // these buffers.
    buffer_geometry_ = geometry();
    buffer_bytes_ = buffer_stride() * count;
    // The growing number gives each allocation a file of its own, so new buffers do not share
    // memory with old ones a program still has mapped.
    buffer_path_ = buffer_dir_ + "/" + name_ + "-buffers-" + std::to_string(++generation_);
    buffer_fd_ = ::open(buffer_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (buffer_fd_ < 0)
        return false;
    void *memory = MAP_FAILED;
    if (ftruncate(buffer_fd_, static_cast<off_t>(buffer_bytes_)) == 0)
        memory = mmap(nullptr, buffer_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, buffer_fd_, 0);
    if (memory == MAP_FAILED) {
        // Closes and removes the file just created; buffer_memory_ is still null here, so nothing
        // is unmapped.
        release_buffers();
        return false;
    }
    buffer_memory_ = static_cast<uint8_t *>(memory);
    buffers_.assign(count, buffer{});
    return true;
}

// A program may keep its mappings; the file goes once the last one does.
void video_node::release_buffers() {
    // The producer must have been stopped by now, as it writes through this mapping. Null memory
    // and a descriptor of -1 mark that nothing is held, so a repeated call has nothing to unmap or
    // close.
    if (buffer_memory_ != nullptr)
        munmap(buffer_memory_, buffer_bytes_);
    if (buffer_fd_ >= 0) {
        ::close(buffer_fd_);
        ::unlink(buffer_path_.c_str());
    }
    buffer_memory_ = nullptr;
    buffer_fd_ = -1;
    buffer_bytes_ = 0;
    buffers_.clear();
    queued_.clear();
    done_.clear();
}

void video_node::request_buffers(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    exchange<v4l2_requestbuffers>(client, arg, [this, client](v4l2_requestbuffers &r) {
        std::lock_guard<std::mutex> guard(lock_);
        r.capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
        r.flags = 0;
        std::memset(r.reserved, 0, sizeof r.reserved);
        if (r.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r.memory != V4L2_MEMORY_MMAP || !function_)
            return EINVAL;
        if (owner_ != nullptr && owner_ != client)
            return EBUSY;
        if (streaming_)
            return EBUSY;
        // A new request replaces the earlier buffers, along with their queues, even if the program
        // still has them mapped.
        release_buffers();
        owner_ = nullptr;
        // A count of 0 is how a program frees its buffers. It gives up ownership too, so another
        // file may then request some.
        if (r.count == 0)
            return 0;
        if (!allocate(std::min(r.count, max_buffers)))
            return ENOMEM;
        r.count = static_cast<uint32_t>(buffers_.size());
        // Ownership is taken only once the allocation has worked; after a failure the node is left
        // free for any client.
        owner_ = client;
        return 0;
    });
}

// Fills in a v4l2_buffer and copies it to out, which must have room for one. The caller holds
// lock_ and passes a valid index.
void video_node::describe(uint32_t index, void *out) const {
    const buffer &b = buffers_[index];
    v4l2_buffer d{};
    d.index = index;
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    d.bytesused = b.bytesused;
    // The timestamps count as start of exposure, which fits produce(): it stamps a frame with the
    // scheduled start and not with the time it was filled.
    d.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
    if (b.state == buffer_state::queued)
        d.flags |= V4L2_BUF_FLAG_QUEUED;
    if (b.state == buffer_state::done)
        d.flags |= V4L2_BUF_FLAG_DONE;
    if (b.mapped)
        d.flags |= V4L2_BUF_FLAG_MAPPED;
    d.field = V4L2_FIELD_NONE;
    // Splits the microseconds into the two fields: 12,345,678 becomes 12 seconds and 345,678
    // microseconds.
    d.timestamp.tv_sec = b.timestamp_us / 1'000'000;
    d.timestamp.tv_usec = b.timestamp_us % 1'000'000;
    d.sequence = b.sequence;
    d.memory = V4L2_MEMORY_MMAP;
    // The program passes this offset back to map a buffer, and map_buffer() divides it by the same
    // stride to find the index.
    d.m.offset = static_cast<uint32_t>(index * buffer_stride());
    d.length = buffer_geometry_.sizeimage;
    std::memcpy(out, &d, sizeof d);
}

void video_node::buffer_request(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg) {
    // Resolved by hand because a blocking dequeue has to keep its argument data beyond this call.
    UMockdevIoctlData *data = resolve(arg, 0, sizeof(v4l2_buffer));
    if (data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    v4l2_buffer b;
    std::memcpy(&b, data->data, sizeof b);
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The order of the checks matters: any client may query a buffer, but queueing and
        // dequeuing are for the owner. EINVAL then means that nobody has buffers and EBUSY that
        // another file has them.
        if (b.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            error = EINVAL;
        else if (request != VIDIOC_QUERYBUF && owner_ != client)
            error = owner_ == nullptr ? EINVAL : EBUSY;
        else if (request == VIDIOC_DQBUF || request == ZQ_VIRTUAL_DQBUF_NOW) {
            if (!streaming_)
                error = EINVAL;
            else if (done_.empty()) {
                if (request == ZQ_VIRTUAL_DQBUF_NOW) {
                    error = EAGAIN;
                } else if (waiting_client_ != nullptr) {
                    error = EBUSY;
                } else { // answered by the producer with the next frame
                    // The client reference and data now belong to the waiting fields, which is why
                    // this path returns without releasing or answering. Whoever clears those
                    // fields must release both. There is room for one waiting dequeue, so a second
                    // one gets EBUSY above.
                    waiting_client_ = static_cast<UMockdevIoctlClient *>(g_object_ref(client));
                    waiting_buffer_ = data;
                    return;
                }
            } else {
                // Frames leave in the order they were filled. The buffer is the program's again
                // and gets no new frame until it is queued once more.
                const uint32_t index = done_.front();
                done_.pop_front();
                buffers_[index].state = buffer_state::dequeued;
                describe(index, data->data);
            }
        } else if (b.index >= buffers_.size()) {
            error = EINVAL;
        } else if (request == VIDIOC_QUERYBUF) {
            // The refusal below does not apply to queries: a buffer can be described in any state,
            // but queued only while the program holds it, so queueing one twice is EINVAL.
            describe(b.index, data->data);
        } else if (b.memory != V4L2_MEMORY_MMAP || buffers_[b.index].state != buffer_state::dequeued) {
            error = EINVAL;
        } else { // QBUF
            buffers_[b.index].state = buffer_state::queued;
            buffers_[b.index].bytesused = 0;
            queued_.push_back(b.index);
            describe(b.index, data->data);
            // The producer may be holding a due frame back until a buffer turns up.
            wake_.notify_all(); // a frame may wait for it
        }
    }
    g_object_unref(data);
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
}

void video_node::stream_switch(UMockdevIoctlClient *client, unsigned long request, UMockdevIoctlData *arg) {
    UMockdevIoctlData *data = resolve(arg, 0, sizeof(int));
    if (data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    int type = 0;
    std::memcpy(&type, data->data, sizeof type);
    g_object_unref(data);
    int error = 0;
    // A unique_lock, because stop_streaming has to let go of it while it joins the producer.
    std::unique_lock<std::mutex> guard(lock_);
    if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        error = EINVAL;
    else if (owner_ != nullptr && owner_ != client)
        error = EBUSY;
    else if (request == VIDIOC_STREAMOFF)
        stop_streaming(guard); // also without buffers: nothing to stop
    else if (owner_ == nullptr)
        error = EINVAL; // no buffers to stream into
    else if (!streaming_) {
        // The new thread begins by taking lock_, so it waits until this function unlocks and sees
        // all of these fields set. Starting a stream that already runs skips this block and
        // succeeds without restarting the sequence numbers.
        streaming_ = true;
        stopping_ = false;
        sequence_ = 0;
        producer_ = std::thread([this] { produce(); });
    }
    guard.unlock();
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
}

// Expects guard to be locked and returns with it locked, but lets go of it in between, so callers
// must not rely on state they read before the call. The buffers and their owner remain; only the
// stream ends. Without a running producer it just resets the states.
void video_node::stop_streaming(std::unique_lock<std::mutex> &guard) {
    if (producer_.joinable()) {
        stopping_ = true;
        wake_.notify_all();
        // Moving the thread out while the lock is held leaves producer_ empty, so a second call
        // that gets in during the join does not try to join the same thread.
        std::thread producer = std::move(producer_);
        // The producer needs lock_ to wake from its wait and see stopping_, so joining while
        // holding it would deadlock.
        guard.unlock();
        producer.join();
        guard.lock();
    }
    streaming_ = false;
    // No further frame will come for a dequeue that still waits, so it is answered here with
    // EINVAL.
    if (waiting_client_ != nullptr) {
        umockdev_ioctl_client_complete(waiting_client_, -1, EINVAL);
        g_object_unref(waiting_buffer_);
        g_object_unref(waiting_client_);
        waiting_client_ = nullptr;
        waiting_buffer_ = nullptr;
    }
    // Queued and filled buffers alike go back to the program, and frames not yet dequeued are
    // dropped. Buffers have to be queued again before a new stream can fill them.
    for (buffer &b : buffers_)
        b.state = buffer_state::dequeued;
    queued_.clear();
    done_.clear();
}

// Called by the producer with lock_ held after a frame is done. It does for a waiting client what
// VIDIOC_DQBUF does at once when a frame is ready.
void video_node::complete_waiting_dequeue() {
    if (waiting_client_ == nullptr || done_.empty())
        return;
    const uint32_t index = done_.front();
    done_.pop_front();
    buffers_[index].state = buffer_state::dequeued;
    describe(index, waiting_buffer_->data);
    // The fields are cleared before the answer goes out, so the slot is free for the next dequeue.
    // The client reference is released last, because completing the request still needs the
    // client.
    UMockdevIoctlClient *client = waiting_client_;
    g_object_unref(waiting_buffer_);
    waiting_client_ = nullptr;
    waiting_buffer_ = nullptr;
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(client);
}

// One frame every interval: into the first queued buffer, or lost when the program has none
// queued (the sequence number counts it all the same).
// Frames come on a fixed schedule, as from a sensor: frame n of the stream starts n intervals
// after the stream started, and that start is its timestamp, so the rate a program measures is
// the configured one however late the node gets to a frame.  A node held up past a frame's time
// catches up: the frames it owes come at once, each with its own start.  A frame with no buffer
// waits up to `catch_up_patience` frame times for the program's next one (on a loaded machine
// the program is held up as the node is) and is lost after that, as with a sensor whose host
// has no buffer for it.
void video_node::produce() {
    using clock = std::chrono::steady_clock;
    constexpr int catch_up_patience = 4;
    std::unique_lock<std::mutex> guard(lock_);
    auto start = clock::now();
    // Intervals count 100 ns, so 333,333 becomes 33.3333 ms. Taking at least 1 keeps the period
    // from being zero.
    auto period = std::chrono::nanoseconds(uint64_t{std::max<uint32_t>(interval_, 1)} * 100);
    uint64_t frame = 0;
    while (!stopping_) {
        const auto now_period = std::chrono::nanoseconds(uint64_t{std::max<uint32_t>(interval_, 1)} * 100);
        if (now_period != period) { // a new rate counts from the last frame's start
            // Moves the base to the start of the last frame: after 10 frames of 40 ms it advances
            // by 400 ms, and the next frame is due one new period later. Without this the new
            // period would be applied to frames already delivered.
            start += period * frame;
            frame = 0;
            period = now_period;
        }
        // Computed from the stream's base and not from the last wake-up, so delays do not add up:
        // at 40 ms the third frame is due 120 ms after the start, however late the second one was
        // handled.
        const auto due = start + period * (frame + 1);
        // The wait releases lock_, so requests are served in the meantime. The predicate looks
        // only at stopping_, so a buffer being queued does not bring the frame forward, and a due
        // time already past returns at once.
        if (wake_.wait_until(guard, due, [this] { return stopping_; }))
            break;
        ++frame;
        // Ends when a buffer is queued, when the stream stops, or when time runs out: at 40 ms
        // that is 160 ms after the frame was due. On a timeout the queue is still empty and the
        // frame is dropped below.
        if (queued_.empty() &&
            wake_.wait_until(guard, due + period * catch_up_patience,
                             [this] { return stopping_ || !queued_.empty(); }) &&
            stopping_)
            break;
        // Taken before looking for a buffer, so a lost frame leaves a gap: a program that gets 7
        // and then 9 can tell that one is missing.
        const uint32_t sequence = sequence_++;
        if (queued_.empty())
            continue;
        const uint32_t index = queued_.front();
        queued_.pop_front();
        buffer &b = buffers_[index];
        fill_test_pattern(buffer_geometry_, sequence, buffer_memory_ + index * buffer_stride());
        b.sequence = sequence;
        b.bytesused = buffer_geometry_.sizeimage;
        // After the increment above this is the same instant as due. It comes from the steady
        // clock, in keeping with the monotonic flag describe() sets.
        b.timestamp_us =
            std::chrono::duration_cast<std::chrono::microseconds>((start + period * frame).time_since_epoch())
                .count();
        b.state = buffer_state::done;
        // The frame has to be in done_ before the next call, which takes it from there. A dequeue
        // waits only while done_ is empty, so it gets this very frame.
        done_.push_back(index);
        complete_waiting_dequeue();
    }
}

// With no clients listed the answer is the background priority, the lowest a client can set.
uint32_t video_node::highest_priority() const {
    uint32_t highest = V4L2_PRIORITY_BACKGROUND;
    for (const auto &[client, priority] : current_clients_)
        highest = std::max(highest, priority);
    return highest;
}

// A client may make changes unless another one has a higher priority; equals do not block each
// other. Once one file has the record priority, those at the default get EBUSY. A client that is
// not listed may change nothing.
bool video_node::may_change(UMockdevIoctlClient *client) const {
    const auto it = current_clients_.find(client);
    return it != current_clients_.end() && it->second >= highest_priority();
}

void video_node::priority_request(UMockdevIoctlClient *client, unsigned long request,
                                  UMockdevIoctlData *arg) {
    exchange<uint32_t>(client, arg, [this, client, request](uint32_t &priority) {
        std::lock_guard<std::mutex> guard(lock_);
        if (request == VIDIOC_G_PRIORITY) {
            priority = highest_priority();
            return 0;
        }
        // A client outranked by another cannot raise its own priority either, until the other one
        // lowers its priority or closes.
        if (!may_change(client))
            return EBUSY;
        if (priority < V4L2_PRIORITY_BACKGROUND || priority > V4L2_PRIORITY_RECORD)
            return EINVAL;
        current_clients_[client] = priority;
        return 0;
    });
}

void video_node::map_buffer(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    exchange<zq_virtual_buffer_map>(client, arg, [this, client](zq_virtual_buffer_map &m) {
        std::lock_guard<std::mutex> guard(lock_);
        if (owner_ != client || buffers_.empty())
            return EINVAL;
        const size_t stride = buffer_stride();
        // Undoes the offset from describe(): with a stride of 1,003,520 an offset of 2,007,040 is
        // buffer 2, and one that is not a multiple of the stride is refused.
        const uint64_t index = m.offset / stride;
        // The length may go up to the stride and not just the image size, since a program may
        // round its mapping up to whole pages.
        if (m.offset % stride != 0 || index >= buffers_.size() || m.length == 0 || m.length > stride)
            return EINVAL;
        buffers_[index].mapped = true;
        // All buffers lie in one file at the offsets describe() reports, so the program's offset
        // is also the place in the file to map.
        m.file_offset = m.offset;
        copy_text(reinterpret_cast<uint8_t *>(m.path), sizeof m.path, buffer_path_);
        return 0;
    });
}

} // namespace vchip
