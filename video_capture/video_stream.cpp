// SPDX-License-Identifier: MIT
#include "video_capture/video_stream.h"

#include <fcntl.h>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zqvideo {
namespace {

// libv4lconvert's own device calls go to the kernel directly; these go through the C library,
// like the rest of the stream's calls.
int device_ioctl(void *, int fd, unsigned long request, void *argument) {
    return ioctl(fd, request, argument);
}
ssize_t device_read(void *, int fd, void *buffer, size_t n) {
    return ::read(fd, buffer, n);
}
ssize_t device_write(void *, int fd, const void *buffer, size_t n) {
    return ::write(fd, buffer, n);
}

// Starts from a zeroed table, so the operations not set here stay null.
libv4l_dev_ops library_calls() {
    libv4l_dev_ops calls{};
    calls.ioctl = device_ioctl;
    calls.read = device_read;
    calls.write = device_write;
    return calls;
}

// The converter is given this object's address, so it has to outlive every stream; static storage
// sees to that.
const libv4l_dev_ops device_calls = library_calls();

// Repeats a request that a signal interrupted. On any other failure errno is left as ioctl set it,
// and the callers read it straight afterwards.
int call(int fd, unsigned long request, void *argument) {
    int result;
    do
        result = ioctl(fd, request, argument);
    while (result != 0 && errno == EINTR);
    return result;
}

// Two errors get a sentence the user can act on; the rest name the step and the system's reason.
std::string failure(const char *what, int error) {
    if (error == ENODEV)
        return "the camera left the bus";
    if (error == EBUSY)
        return "another program streams from the camera; stop it there and try again";
    return std::string(what) + " failed: " + std::strerror(error);
}

} // namespace

// When setup() fails, the half-built stream is destroyed on return and its destructor releases
// whatever was acquired. ENODEV and ENOENT both count as a camera that is gone; device_gone may be
// null.
std::unique_ptr<video_stream> video_stream::start(const std::string &path, const stream_request &request,
                                                  std::string *error, bool *device_gone) {
    std::unique_ptr<video_stream> stream(new video_stream());
    const bool started = stream->setup(path, request, error);
    if (device_gone != nullptr)
        *device_gone = !started && (stream->setup_errno_ == ENODEV || stream->setup_errno_ == ENOENT);
    if (!started)
        return nullptr;
    return stream;
}

// Settles format and frame rate first, then creates the converter, then maps and queues the
// buffers, and starts streaming last. A failing step returns at once and leaves the cleanup to the
// destructor.
bool video_stream::setup(const std::string &path, const stream_request &request, std::string *error) {
    // Non-blocking mode leaves the waiting to poll() in next(), where it has a time limit; taking
    // a buffer then reports EAGAIN instead of hanging.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        setup_errno_ = errno;
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The current format is the starting point: a request changes only size and field order and
    // keeps the pixel format. If width or height is 0, the node's present size stays.
    if (call(fd_, VIDIOC_G_FMT, &format) != 0) {
        setup_errno_ = errno;
        *error = failure("reading the format", errno);
        return false;
    }
    if (request.width != 0 && request.height != 0) {
        format.fmt.pix.width = request.width;
        format.fmt.pix.height = request.height;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (call(fd_, VIDIOC_S_FMT, &format) != 0) {
            setup_errno_ = errno;
            *error = failure("setting the frame size", errno);
            return false;
        }
    }
    // Taken from the structure the driver filled in, since it may adjust a requested size. next()
    // describes each frame to the converter with these values.
    width_ = format.fmt.pix.width;
    height_ = format.fmt.pix.height;
    fourcc_ = format.fmt.pix.pixelformat;
    bytes_per_line_ = format.fmt.pix.bytesperline;
    image_size_ = format.fmt.pix.sizeimage;

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A zero numerator means no wish: the current rate is only read.
    if (request.interval.numerator != 0) {
        parm.parm.capture.timeperframe = {request.interval.numerator, request.interval.denominator};
        if (call(fd_, VIDIOC_S_PARM, &parm) != 0) {
            setup_errno_ = errno;
            *error = failure("setting the frame rate", errno);
            return false;
        }
    } else if (call(fd_, VIDIOC_G_PARM, &parm) != 0) {
        setup_errno_ = errno;
        *error = failure("reading the frame rate", errno);
        return false;
    }
    // The driver writes back the interval it really uses, which may differ from the one requested.
    interval_ = {parm.parm.capture.timeperframe.numerator, parm.parm.capture.timeperframe.denominator};

    convert_ = v4lconvert_create_with_dev_ops(fd_, nullptr, &device_calls);
    if (convert_ == nullptr) {
        *error = "libv4lconvert cannot work with " + path;
        return false;
    }

    v4l2_requestbuffers buffers{};
    buffers.count = request.buffers;
    buffers.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffers.memory = V4L2_MEMORY_MMAP;
    if (call(fd_, VIDIOC_REQBUFS, &buffers) != 0) {
        setup_errno_ = errno;
        *error = failure("requesting buffers", errno);
        return false;
    }
    // The driver may grant another number of buffers than requested, so the loop runs to the count
    // it returned.
    for (uint32_t i = 0; i < buffers.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (call(fd_, VIDIOC_QUERYBUF, &b) != 0) {
            setup_errno_ = errno;
            *error = failure("querying a buffer", errno);
            return false;
        }
        void *start = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
        if (start == MAP_FAILED) {
            setup_errno_ = errno;
            *error = failure("mapping a buffer", errno);
            return false;
        }
        // Stored in index order, so buffers_[i] is the driver's buffer i, as next() relies on.
        // Recording the mapping before it is queued lets the destructor unmap it if queueing
        // fails.
        buffers_.push_back({start, b.length});
        if (call(fd_, VIDIOC_QBUF, &b) != 0) {
            setup_errno_ = errno;
            *error = failure("queueing a buffer", errno);
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (call(fd_, VIDIOC_STREAMON, &type) != 0) {
        setup_errno_ = errno;
        *error = failure("starting the stream", errno);
        return false;
    }
    // Set only once streaming runs, so the destructor does not stop a stream that never started.
    streaming_ = true;
    return true;
}

// Each step checks what setup() reached, so this also serves a partly built stream. The descriptor
// is closed last because stopping the stream needs it and the converter was created on it.
video_stream::~video_stream() {
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        call(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (const mapping &m : buffers_)
        munmap(m.start, m.length);
    if (convert_ != nullptr)
        v4lconvert_destroy(convert_);
    if (fd_ >= 0)
        ::close(fd_);
}

// Waits for a filled buffer, takes it from the driver, updates the counters, converts the picture
// to RGB and gives the buffer back.
video_stream::wait_result video_stream::next(int timeout_ms, rgb_frame *frame, std::string *error) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    // A wait cut short by a signal is no failure; it is reported as a timeout below, which returns
    // control to the caller.
    if (ready < 0 && errno != EINTR) {
        *error = failure("waiting for a frame", errno);
        return wait_result::failed;
    }
    if (ready <= 0) {
        *error = "no frame came within " + std::to_string(timeout_ms) + " ms";
        return wait_result::timeout;
    }
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (call(fd_, VIDIOC_DQBUF, &b) != 0) {
        if (errno == EAGAIN) {
            *error = "no frame was ready";
            return wait_result::timeout;
        }
        const bool gone = errno == ENODEV;
        *error = gone ? "the camera left the bus" : failure("taking a frame", errno);
        return gone ? wait_result::device_gone : wait_result::failed;
    }
    // Widened before multiplying, so the product is computed in 64 bits: 12 s and 345 us give
    // 12000345.
    const int64_t us = int64_t{b.timestamp.tv_sec} * 1'000'000 + b.timestamp.tv_usec;
    if (frames_ == 0) {
        first_us_ = us;
        first_sequence_ = b.sequence;
    } else if (b.sequence > last_sequence_ + 1) {
        // The driver numbers frames it could not deliver too: 10 after 7 means that 8 and 9 were
        // lost, so 2 is added.
        dropped_ += b.sequence - last_sequence_ - 1;
    }
    last_sequence_ = b.sequence;
    last_us_ = us;
    // Counted before the conversion, so a frame that cannot be converted still enters the
    // statistics.
    ++frames_;

    v4l2_format source{};
    source.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    source.fmt.pix.width = width_;
    source.fmt.pix.height = height_;
    source.fmt.pix.pixelformat = fourcc_;
    source.fmt.pix.bytesperline = bytes_per_line_;
    source.fmt.pix.sizeimage = image_size_;
    source.fmt.pix.field = V4L2_FIELD_NONE;
    v4l2_format target = source;
    target.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    // RGB24 takes three bytes a pixel with no padding: 640 by 480 gives 1920 bytes a line and
    // 921600 in all.
    target.fmt.pix.bytesperline = width_ * 3;
    target.fmt.pix.sizeimage = width_ * height_ * 3;
    frame->width = width_;
    frame->height = height_;
    frame->sequence = b.sequence;
    frame->timestamp_us = us;
    frame->pixels.resize(target.fmt.pix.sizeimage);
    // Reads directly from the mapped buffer, so it has to finish before the buffer is queued again
    // and the driver may overwrite it.
    const int converted =
        v4lconvert_convert(convert_, &source, &target, static_cast<unsigned char *>(buffers_[b.index].start),
                           b.bytesused, frame->pixels.data(), target.fmt.pix.sizeimage);
    // Done even after a failed conversion; otherwise each bad frame would cost the driver a buffer
    // until none was left. errno is saved at once, before other calls can change it.
    const int requeued = call(fd_, VIDIOC_QBUF, &b) == 0 ? 0 : errno;
    if (converted < 0) {
        *error = std::string("converting the frame failed: ") + v4lconvert_get_error_message(convert_);
        return wait_result::failed;
    }
    if (requeued != 0) {
        *error = requeued == ENODEV ? "the camera left the bus" : failure("queueing a buffer", requeued);
        return requeued == ENODEV ? wait_result::device_gone : wait_result::failed;
    }
    return wait_result::frame;
}

double video_stream::measured_fps() const {
    // One frame spans no time, and equal or backward timestamps would give a division by zero or a
    // negative rate.
    if (frames_ < 2 || last_us_ <= first_us_)
        return 0.0;
    // Uses sequence numbers rather than frames received, so dropped frames count towards the
    // camera's rate: sequences 10 to 40 within 1000000 us give 30.0.
    return static_cast<double>(last_sequence_ - first_sequence_) * 1e6 /
           static_cast<double>(last_us_ - first_us_);
}

} // namespace zqvideo
