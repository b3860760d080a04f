// SPDX-License-Identifier: MIT
// The CPU orvane's preview costs against a plain loop that does the same capture and the same
// libv4lconvert conversion to RGB, both streaming the same node at 1920x1080 and 30 fps in this
// process, for the same wall time; then the virtual camera's measured rate over 300 frames
// against its configured rate.  Run it under the virtual camera:
//
//     zq312-virtual --camera -- build/bench/preview_cpu_bench
//
// The camera's frames are made in the launcher's process, so this process's CPU time is the
// capture, the conversion and (for the preview) the worker thread and the painting.
#include <fcntl.h>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/load_report.h"
#include "configurator/preview/preview_dialog.h"
#include "video_capture/video_stream.h"

namespace {

constexpr int kWindowMs = 5000;
constexpr int kRounds = 2;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int device_ioctl(void *, int fd, unsigned long request, void *argument) {
    return ioctl(fd, request, argument);
}
libv4l_dev_ops library_calls() {
    libv4l_dev_ops calls{};
    calls.ioctl = device_ioctl;
    return calls;
}
const libv4l_dev_ops device_calls = library_calls();

struct window_result {
    double cpu = 0;
    double wall = 0;
    unsigned long frames = 0;
};

// The baseline: open, set 1920x1080, four mapped buffers, then poll, dequeue, convert to RGB24
// and queue again until the window is over (after a warm-up of 30 frames).
window_result plain_loop() {
    window_result result;
    const int fd = ::open("/dev/video0", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return result;
    v4l2_format source{};
    source.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    source.fmt.pix.width = 1920;
    source.fmt.pix.height = 1080;
    source.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    ioctl(fd, VIDIOC_S_FMT, &source);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {333333, 10000000};
    ioctl(fd, VIDIOC_S_PARM, &parm);
    v4lconvert_data *convert = v4lconvert_create_with_dev_ops(fd, nullptr, &device_calls);
    v4l2_format target = source;
    target.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    target.fmt.pix.bytesperline = source.fmt.pix.width * 3;
    target.fmt.pix.sizeimage = target.fmt.pix.bytesperline * source.fmt.pix.height;
    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    ioctl(fd, VIDIOC_REQBUFS, &request);
    std::vector<std::pair<void *, size_t>> maps;
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        ioctl(fd, VIDIOC_QUERYBUF, &b);
        maps.emplace_back(mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset),
                          b.length);
        ioctl(fd, VIDIOC_QBUF, &b);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ioctl(fd, VIDIOC_STREAMON, &type);
    std::vector<unsigned char> rgb(target.fmt.pix.sizeimage);
    QElapsedTimer wall;
    double cpu_start = 0;
    for (unsigned long n = 0;; ++n) {
        if (n == 30) {
            wall.start();
            cpu_start = cpu_seconds();
        }
        if (n > 30 && wall.elapsed() >= kWindowMs)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            break;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (ioctl(fd, VIDIOC_DQBUF, &b) != 0)
            continue;
        v4lconvert_convert(convert, &source, &target, static_cast<unsigned char *>(maps[b.index].first),
                           b.bytesused, rgb.data(), target.fmt.pix.sizeimage);
        ioctl(fd, VIDIOC_QBUF, &b);
        if (n >= 30)
            ++result.frames;
    }
    result.cpu = cpu_seconds() - cpu_start;
    result.wall = wall.elapsed() / 1000.0;
    ioctl(fd, VIDIOC_STREAMOFF, &type);
    for (auto &[start, length] : maps)
        munmap(start, length);
    v4lconvert_destroy(convert);
    ::close(fd);
    return result;
}

void wait_ms(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The preview as orvane shows it: the dialog on screen, its worker streaming the node's first
// row (1920x1080 at 30 fps), every frame handed over painted.
window_result preview_window() {
    window_result result;
    orvane::PreviewDialog dialog(
        orvane::PreviewSource{QStringLiteral("the virtual chip"), QStringLiteral("1-1"), {}});
    dialog.show();
    QElapsedTimer warm;
    warm.start();
    while (dialog.framesShown() < 30 && warm.elapsed() < 20000)
        wait_ms(20);
    const quint64 shown = dialog.framesShown();
    const quint64 captured = dialog.framesCaptured();
    QElapsedTimer wall;
    wall.start();
    const double cpu_start = cpu_seconds();
    wait_ms(kWindowMs);
    result.cpu = cpu_seconds() - cpu_start;
    result.wall = wall.elapsed() / 1000.0;
    result.frames = static_cast<unsigned long>(dialog.framesCaptured() - captured);
    std::printf("  preview painted %llu of the frames\n",
                static_cast<unsigned long long>(dialog.framesShown() - shown));
    return result;
}

void report(const char *name, const window_result &r) {
    std::printf("  %-10s %4lu frames in %.2f s, CPU %.3f s (%.1f %% of one core, %.2f ms a frame)\n", name,
                r.frames, r.wall, r.cpu, 100.0 * r.cpu / r.wall,
                1000.0 * r.cpu / double(r.frames ? r.frames : 1));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    print_load("preview_cpu_bench");
    std::printf("1920x1080 YUYV at 30 fps to RGB24 through libv4lconvert, %d s windows, %d rounds\n",
                kWindowMs / 1000, kRounds);
    double plain_cpu = 0, preview_cpu = 0;
    unsigned long plain_frames = 0, preview_frames = 0;
    for (int round = 0; round < kRounds; ++round) {
        const window_result plain = plain_loop();
        report("plain loop", plain);
        const window_result preview = preview_window();
        report("preview", preview);
        plain_cpu += plain.cpu;
        preview_cpu += preview.cpu;
        plain_frames += plain.frames;
        preview_frames += preview.frames;
    }
    if (plain_frames == 0 || preview_frames == 0) {
        std::printf("no frames: run it under zq312-virtual --camera\n");
        return 1;
    }
    const double ratio = (preview_cpu / double(preview_frames)) / (plain_cpu / double(plain_frames));
    std::printf("preview / plain loop CPU a frame: %.2f (goal: at most 1.5)\n", ratio);

    std::string error;
    auto stream = zqvideo::video_stream::start("/dev/video0", {1920, 1080, {333333, 10000000}, 4}, &error);
    if (!stream) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    zqvideo::rgb_frame frame;
    while (stream->frames() < 300)
        if (stream->next(2000, &frame, &error) != zqvideo::video_stream::wait_result::frame) {
            std::printf("%s\n", error.c_str());
            return 1;
        }
    const double configured = stream->interval().fps();
    const double measured = stream->measured_fps();
    std::printf(
        "virtual camera over 300 frames: measured %.3f fps, configured %.3f fps, off by %.3f %% (goal: "
        "within 1 %%), %llu dropped\n",
        measured, configured, 100.0 * (measured - configured) / configured,
        static_cast<unsigned long long>(stream->dropped()));
    return 0;
}
