// SPDX-License-Identifier: MIT
// poll() on a virtual chip's usbfs node answers as the kernel's node does: writable while a
// URB of the descriptor can be reaped, nothing while its URBs are still pending, hung up with
// an error once the device is gone.
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/library/virtual_chip_fixture.h"

namespace {

constexpr uint8_t fifo_in = 0x85;

class UsbfsPoll : public zqtest::VirtualChipTest {
protected:
    void SetUp() override {
        chip = plug_chip(1);
        char node[32];
        std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d",
                      static_cast<int>(zqtest::chip_at_port(1).address));
        fd = ::open(node, O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << node;
    }
    void TearDown() override {
        if (fd >= 0)
            ::close(fd);
    }
    // What poll() reports for POLLOUT after waiting up to `timeout_ms`.
    short polled(int timeout_ms) {
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, timeout_ms);
        EXPECT_GE(n, 0);
        return n > 0 ? p.revents : 0;
    }
    bool submit(usbdevfs_urb &urb) { return ioctl(fd, USBDEVFS_SUBMITURB, &urb) == 0; }
    void *reap_now() {
        void *reaped = nullptr;
        return ioctl(fd, USBDEVFS_REAPURBNDELAY, &reaped) == 0 ? reaped : nullptr;
    }

    std::shared_ptr<vchip::virtual_chip> chip;
    int fd = -1;
};

TEST_F(UsbfsPoll, WritableExactlyWhileAUrbCanBeReaped) {
    EXPECT_EQ(polled(0), 0) << "nothing submitted";

    // GET_DESCRIPTOR(device): answered at once.
    unsigned char setup[8 + 18] = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 18, 0};
    usbdevfs_urb urb{};
    urb.type = USBDEVFS_URB_TYPE_CONTROL;
    urb.buffer = setup;
    urb.buffer_length = sizeof setup;
    ASSERT_TRUE(submit(urb));
    EXPECT_EQ(polled(5000) & (POLLOUT | POLLERR), POLLOUT);
    EXPECT_EQ(reap_now(), &urb);
    EXPECT_EQ(urb.actual_length, 18);
    EXPECT_EQ(polled(0), 0) << "the only URB was reaped";
}

TEST_F(UsbfsPoll, PendingUrbsLeaveTheNodeQuietAndGoneDeviceReportsAnError) {
    unsigned char data[512];
    usbdevfs_urb urb{};
    urb.type = USBDEVFS_URB_TYPE_BULK;
    urb.endpoint = fifo_in; // no data is on its way
    urb.buffer = data;
    urb.buffer_length = sizeof data;
    ASSERT_TRUE(submit(urb));
    EXPECT_EQ(polled(0), 0) << "an IN URB without data cannot be reaped";

    bus->unplug(chip);
    const short gone = polled(5000);
    EXPECT_EQ(gone & (POLLERR | POLLHUP), POLLERR | POLLHUP);
}

} // namespace
