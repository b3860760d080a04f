// SPDX-License-Identifier: MIT
// The video node of zq312-virtual --camera as a V4L2 program meets it, through the plain
// system calls: who owns the stream, frames by mmap with their sequence numbers and timestamps,
// waiting, poll(), control events, and files that outlive a replug.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/testing/control_fixture.h"

namespace {

using namespace std::chrono_literals;

class CameraNode : public zqtest::ControlledChips {
protected:
    static int open_node(int flags = 0) { return ::open("/dev/video0", O_RDWR | O_CLOEXEC | flags); }

    static int request_buffers(int fd, uint32_t count) {
        v4l2_requestbuffers r{};
        r.count = count;
        r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        r.memory = V4L2_MEMORY_MMAP;
        return ioctl(fd, VIDIOC_REQBUFS, &r) == 0 ? static_cast<int>(r.count) : -errno;
    }
    // Asks for a frame size; the node sets the nearest it has in *f.
    static int set_size(int fd, uint32_t width, uint32_t height, v4l2_format *f) {
        *f = v4l2_format{};
        f->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f->fmt.pix.width = width;
        f->fmt.pix.height = height;
        return ioctl(fd, VIDIOC_S_FMT, f) == 0 ? 0 : errno;
    }
    static int stream(int fd, unsigned long request) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        return ioctl(fd, request, &type) == 0 ? 0 : errno;
    }
    static int buffer_call(int fd, unsigned long request, v4l2_buffer *b) {
        b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b->memory = V4L2_MEMORY_MMAP;
        return ioctl(fd, request, b) == 0 ? 0 : errno;
    }
};

// read() and write(), which the driver does not offer, fail at once (they used to hang).
TEST_F(CameraNode, ReadAndWriteFailAtOnce) {
    const int fd = open_node();
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(::write(fd, &byte, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(fd);
}

// The file that requested buffers owns the stream; others are refused until it closes.
TEST_F(CameraNode, TheStreamIsFreeOnceItsOwnerCloses) {
    const int owner = open_node(), other = open_node();
    ASSERT_GE(owner, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(request_buffers(owner, 2), 2);
    EXPECT_EQ(request_buffers(other, 2), -EBUSY);
    EXPECT_EQ(stream(other, VIDIOC_STREAMON), EBUSY);
    ::close(owner);
    EXPECT_TRUE(zqtest::eventually([&] { return request_buffers(other, 2) == 2; }, 10s));
    ::close(other);
}

TEST_F(CameraNode, FrameIntervalsAreTheRecordsExactly) {
    const int fd = open_node();
    ASSERT_GE(fd, 0);
    v4l2_frmivalenum e{};
    e.pixel_format = V4L2_PIX_FMT_YUYV;
    e.width = 1920;
    e.height = 1080;
    ASSERT_EQ(ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e), 0);
    EXPECT_EQ(e.type, V4L2_FRMIVAL_TYPE_DISCRETE);
    EXPECT_EQ(e.discrete.numerator, 333333u);
    EXPECT_EQ(e.discrete.denominator, 10000000u);
    e.index = 1;
    EXPECT_EQ(ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e), -1);
    ::close(fd);
}

// Frames in mapped buffers: numbered from 0 without a gap while the program keeps up, stamped
// with a rising monotonic time, full size, and each one different from the one before.
TEST_F(CameraNode, StreamsNumberedTimedMovingFrames) {
    const int fd = open_node();
    ASSERT_GE(fd, 0);
    v4l2_format f;
    ASSERT_EQ(set_size(fd, 640, 480, &f), 0);
    ASSERT_EQ(f.fmt.pix.sizeimage, 640u * 480 * 2);
    const int count = request_buffers(fd, 4);
    ASSERT_EQ(count, 4);
    std::vector<uint8_t *> maps;
    for (int i = 0; i < count; ++i) {
        v4l2_buffer b{};
        b.index = static_cast<uint32_t>(i);
        ASSERT_EQ(buffer_call(fd, VIDIOC_QUERYBUF, &b), 0);
        void *m = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset);
        ASSERT_NE(m, MAP_FAILED) << std::strerror(errno);
        maps.push_back(static_cast<uint8_t *>(m));
        ASSERT_EQ(buffer_call(fd, VIDIOC_QBUF, &b), 0);
    }
    ASSERT_EQ(stream(fd, VIDIOC_STREAMON), 0);
    std::vector<uint8_t> previous;
    int64_t previous_us = 0;
    for (uint32_t frame = 0; frame < 6; ++frame) {
        v4l2_buffer b{};
        ASSERT_EQ(buffer_call(fd, VIDIOC_DQBUF, &b), 0);
        EXPECT_EQ(b.bytesused, f.fmt.pix.sizeimage);
        EXPECT_EQ(b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK, V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC);
        EXPECT_EQ(b.sequence, frame) << "the program kept up: no frame is lost";
        const int64_t us = int64_t{b.timestamp.tv_sec} * 1'000'000 + b.timestamp.tv_usec;
        EXPECT_GT(us, previous_us);
        previous_us = us;
        std::vector<uint8_t> image(maps[b.index], maps[b.index] + b.bytesused);
        EXPECT_NE(image, previous) << "frame " << b.sequence << " repeats the one before";
        previous = std::move(image);
        ASSERT_EQ(buffer_call(fd, VIDIOC_QBUF, &b), 0);
    }
    EXPECT_EQ(stream(fd, VIDIOC_STREAMOFF), 0);
    for (uint8_t *m : maps)
        munmap(m, f.fmt.pix.sizeimage);
    EXPECT_EQ(request_buffers(fd, 0), 0);
    ::close(fd);
}

// Frames start on the camera's schedule, as from a sensor: their timestamps lie exactly one frame
// interval apart, however late the program or the node get to them, so the rate a program
// measures is the configured one.
TEST_F(CameraNode, TimestampsLieOneFrameIntervalApart) {
    const int fd = open_node();
    ASSERT_GE(fd, 0);
    v4l2_format f;
    ASSERT_EQ(set_size(fd, 640, 480, &f), 0);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(ioctl(fd, VIDIOC_G_PARM, &parm), 0);
    const v4l2_fract interval = parm.parm.capture.timeperframe;
    ASSERT_GT(interval.numerator, 0u);
    const double interval_us = 1e6 * interval.numerator / interval.denominator;
    ASSERT_EQ(request_buffers(fd, 4), 4);
    for (uint32_t i = 0; i < 4; ++i) {
        v4l2_buffer b{};
        b.index = i;
        ASSERT_EQ(buffer_call(fd, VIDIOC_QBUF, &b), 0);
    }
    ASSERT_EQ(stream(fd, VIDIOC_STREAMON), 0);
    int64_t first_us = 0;
    uint32_t first_sequence = 0;
    for (int frame = 0; frame < 12; ++frame) {
        v4l2_buffer b{};
        ASSERT_EQ(buffer_call(fd, VIDIOC_DQBUF, &b), 0);
        const int64_t us = int64_t{b.timestamp.tv_sec} * 1'000'000 + b.timestamp.tv_usec;
        if (frame == 0) {
            first_us = us;
            first_sequence = b.sequence;
        } else {
            const double expected = interval_us * (b.sequence - first_sequence);
            EXPECT_NEAR(static_cast<double>(us - first_us), expected, 1.0) << "frame " << b.sequence;
        }
        ASSERT_EQ(buffer_call(fd, VIDIOC_QBUF, &b), 0);
    }
    EXPECT_EQ(stream(fd, VIDIOC_STREAMOFF), 0);
    EXPECT_EQ(request_buffers(fd, 0), 0);
    ::close(fd);
}

// With no buffer queued a non-blocking file hears EAGAIN, and poll() reports no frame.
TEST_F(CameraNode, NonBlockingDequeueDoesNotWait) {
    const int fd = open_node(O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(request_buffers(fd, 2), 2);
    ASSERT_EQ(stream(fd, VIDIOC_STREAMON), 0);
    v4l2_buffer b{};
    EXPECT_EQ(buffer_call(fd, VIDIOC_DQBUF, &b), EAGAIN);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 100), 0);
    b = v4l2_buffer{};
    ASSERT_EQ(buffer_call(fd, VIDIOC_QBUF, &b), 0);
    p.revents = 0;
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_TRUE(p.revents & POLLIN);
    EXPECT_EQ(buffer_call(fd, VIDIOC_DQBUF, &b), 0);
    // The stream is free for the next file at once, not only once the node notices the close.
    EXPECT_EQ(stream(fd, VIDIOC_STREAMOFF), 0);
    EXPECT_EQ(request_buffers(fd, 0), 0);
    ::close(fd);
}

// A DQBUF that waits for a frame does not hold up the program's other threads: their
// STREAMOFF gets through and ends the wait.
TEST_F(CameraNode, StreamoffEndsAWaitingDequeue) {
    const int fd = open_node();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(request_buffers(fd, 2), 2);
    ASSERT_EQ(stream(fd, VIDIOC_STREAMON), 0);
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        v4l2_buffer b{};
        result = buffer_call(fd, VIDIOC_DQBUF, &b); // nothing queued: waits
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(result.load(), -1) << "DQBUF returned without a frame";
    EXPECT_EQ(stream(fd, VIDIOC_STREAMOFF), 0);
    EXPECT_TRUE(zqtest::eventually([&] { return result.load() != -1; }, 10s));
    waiter.join();
    EXPECT_EQ(result.load(), EINVAL);
    ::close(fd);
}

// A control set through one file is an event for another that subscribed; poll() shows it.
TEST_F(CameraNode, ControlChangesReachSubscribers) {
    const int watcher = open_node(), setter = open_node();
    ASSERT_GE(watcher, 0);
    ASSERT_GE(setter, 0);
    v4l2_event_subscription sub{};
    sub.type = V4L2_EVENT_CTRL;
    sub.id = V4L2_CID_BRIGHTNESS;
    ASSERT_EQ(ioctl(watcher, VIDIOC_SUBSCRIBE_EVENT, &sub), 0);
    pollfd p{watcher, POLLPRI, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    v4l2_control c{V4L2_CID_BRIGHTNESS, 7};
    ASSERT_EQ(ioctl(setter, VIDIOC_S_CTRL, &c), 0);
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_TRUE(p.revents & POLLPRI);
    v4l2_event e{};
    ASSERT_EQ(ioctl(watcher, VIDIOC_DQEVENT, &e), 0);
    EXPECT_EQ(e.id, static_cast<uint32_t>(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(e.u.ctrl.value, 7);
    EXPECT_TRUE(e.u.ctrl.changes & V4L2_EVENT_CTRL_CH_VALUE);
    ::close(setter);
    ::close(watcher);
}

// White balance temperature is inactive while automatic white balance is on, as the driver
// flags it; switching the automatic mode off makes it active and tells its subscribers.
TEST_F(CameraNode, AutomaticWhiteBalanceMakesTheTemperatureInactive) {
    const int fd = open_node();
    ASSERT_GE(fd, 0);
    const auto flags = [fd] {
        v4l2_queryctrl q{};
        q.id = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
        return ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0 ? q.flags : ~0u;
    };
    ASSERT_NE(flags(), ~0u) << "the camera offers white balance temperature";
    EXPECT_TRUE(flags() & V4L2_CTRL_FLAG_INACTIVE);
    v4l2_event_subscription sub{};
    sub.type = V4L2_EVENT_CTRL;
    sub.id = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    ASSERT_EQ(ioctl(fd, VIDIOC_SUBSCRIBE_EVENT, &sub), 0);

    v4l2_control automatic{V4L2_CID_AUTO_WHITE_BALANCE, 0};
    ASSERT_EQ(ioctl(fd, VIDIOC_S_CTRL, &automatic), 0);
    EXPECT_FALSE(flags() & V4L2_CTRL_FLAG_INACTIVE);
    v4l2_event e{};
    ASSERT_EQ(ioctl(fd, VIDIOC_DQEVENT, &e), 0) << "the subscriber hears of the change";
    EXPECT_EQ(e.id, static_cast<uint32_t>(V4L2_CID_WHITE_BALANCE_TEMPERATURE));
    EXPECT_TRUE(e.u.ctrl.changes & V4L2_EVENT_CTRL_CH_FLAGS);
    EXPECT_FALSE(e.u.ctrl.flags & V4L2_CTRL_FLAG_INACTIVE);

    automatic.value = 1;
    ASSERT_EQ(ioctl(fd, VIDIOC_S_CTRL, &automatic), 0);
    EXPECT_TRUE(flags() & V4L2_CTRL_FLAG_INACTIVE);
    ::close(fd);
}

// A file opened before the chip was replugged belongs to the device that left: ENODEV, as on a
// disconnect; a file opened afterwards reaches the new one.
TEST_F(CameraNode, FilesOfTheOldDeviceAnswerNoDeviceAfterAReplug) {
    const int old = open_node();
    ASSERT_GE(old, 0);
    v4l2_capability caps{};
    ASSERT_EQ(ioctl(old, VIDIOC_QUERYCAP, &caps), 0);
    control("replug 1");
    EXPECT_EQ(ioctl(old, VIDIOC_QUERYCAP, &caps), -1);
    EXPECT_EQ(errno, ENODEV);
    ::close(old);
    const int fresh = open_node();
    ASSERT_GE(fresh, 0);
    EXPECT_EQ(ioctl(fresh, VIDIOC_QUERYCAP, &caps), 0);
    ::close(fresh);
}

// A file that streams while the chip leaves hears ENODEV from then on, as from a disconnected
// device, even for a request already on its way: never the answer of a node that merely has no
// stream (EINVAL), which would tell the program nothing about the device.
TEST_F(CameraNode, AStreamingFileHearsNoDeviceOnceTheChipLeaves) {
    for (int round = 0; round < 10; ++round) {
        const int fd = open_node();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(request_buffers(fd, 2), 2);
        for (uint32_t i = 0; i < 2; ++i) {
            v4l2_buffer b{};
            b.index = i;
            ASSERT_EQ(buffer_call(fd, VIDIOC_QBUF, &b), 0);
        }
        ASSERT_EQ(stream(fd, VIDIOC_STREAMON), 0);
        std::atomic<bool> asking{false};
        int answer = 0;
        std::thread asker([&] { // every frame taken and given back, until the node refuses
            v4l2_buffer b{};
            while ((answer = buffer_call(fd, VIDIOC_DQBUF, &b)) == 0 &&
                   (answer = buffer_call(fd, VIDIOC_QBUF, &b)) == 0)
                asking = true;
        });
        EXPECT_TRUE(zqtest::eventually([&] { return asking.load(); }, 10s));
        control("unplug 1");
        asker.join();
        EXPECT_EQ(answer, ENODEV) << "round " << round << ": " << std::strerror(answer);
        ::close(fd);
        control("plug 1");
    }
}

// What a program that hands the node to another part of itself does (GStreamer's v4l2src streams
// on a dup()ed descriptor): every way of duplicating the file reaches the node, mapping and
// streaming included, and the duplicate keeps the file (and its stream) after the original is
// closed, until it is closed in turn.
struct duplication {
    const char *name;
    int (*duplicate)(int fd);
};

class DuplicatedFile : public CameraNode, public ::testing::WithParamInterface<duplication> {};

TEST_P(DuplicatedFile, StreamsOnTheDuplicateAndKeepsTheFileOpen) {
    const int original = open_node();
    ASSERT_GE(original, 0);
    const int copy = GetParam().duplicate(original);
    ASSERT_GE(copy, 0) << std::strerror(errno);
    ASSERT_NE(copy, original);
    v4l2_capability caps{};
    ASSERT_EQ(ioctl(copy, VIDIOC_QUERYCAP, &caps), 0) << std::strerror(errno);
    ASSERT_EQ(request_buffers(copy, 2), 2);
    std::vector<void *> maps;
    for (uint32_t i = 0; i < 2; ++i) {
        v4l2_buffer b{};
        b.index = i;
        ASSERT_EQ(buffer_call(copy, VIDIOC_QUERYBUF, &b), 0);
        void *m = mmap(nullptr, b.length, PROT_READ, MAP_SHARED, copy, b.m.offset);
        ASSERT_NE(m, MAP_FAILED) << std::strerror(errno);
        maps.push_back(m);
        ASSERT_EQ(buffer_call(copy, VIDIOC_QBUF, &b), 0);
    }
    ASSERT_EQ(stream(copy, VIDIOC_STREAMON), 0);
    pollfd p{copy, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    v4l2_buffer b{};
    ASSERT_EQ(buffer_call(copy, VIDIOC_DQBUF, &b), 0);
    EXPECT_GT(b.bytesused, 0u);
    ASSERT_EQ(buffer_call(copy, VIDIOC_QBUF, &b), 0);

    ASSERT_EQ(::close(original), 0);
    b = v4l2_buffer{};
    EXPECT_EQ(buffer_call(copy, VIDIOC_DQBUF, &b), 0) << "the stream went with the original";
    const int other = open_node();
    ASSERT_GE(other, 0);
    EXPECT_EQ(request_buffers(other, 2), -EBUSY) << "the duplicate still owns the stream";
    for (void *m : maps)
        munmap(m, b.length);
    ASSERT_EQ(::close(copy), 0);
    EXPECT_TRUE(zqtest::eventually([&] { return request_buffers(other, 2) == 2; }, 10s))
        << "closing the last duplicate frees the stream";
    ::close(other);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, DuplicatedFile,
    ::testing::Values(duplication{"dup", [](int fd) { return ::dup(fd); }},
                      duplication{"dup2", [](int fd) { return ::dup2(fd, 90); }},
                      duplication{"dup3", [](int fd) { return ::dup3(fd, 91, O_CLOEXEC); }},
                      duplication{"fcntl_dupfd", [](int fd) { return ::fcntl(fd, F_DUPFD, 0); }},
                      duplication{"fcntl_dupfd_cloexec",
                                  [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }}),
    [](const ::testing::TestParamInfo<duplication> &tested) { return std::string(tested.param.name); });

} // namespace
