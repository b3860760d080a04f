// SPDX-License-Identifier: MIT
// The chip's notification transfer ends in bounded time even when no thread handles libusb's
// events any more (the session's event thread has ended): closing a handle must never wait
// for a thread that is gone.
#include <libusb.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "library/device/interrupt_transfer.h"
#include "tests/library/virtual_chip_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

// What the handle's completion does when the transfer ends: let go of it.
void let_go(libusb_transfer *transfer) {
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED)
        std::atomic_ref<void *>(transfer->user_data).store(nullptr);
    else
        libusb_submit_transfer(transfer);
}

class NoEventThread : public VirtualChipTest {};

TEST_F(NoEventThread, NotificationTransferEndsWhenItsDestructionHandlesTheEvents) {
    plug_chip(1);
    libusb_context *context = nullptr;
    ASSERT_EQ(libusb_init(&context), 0);
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    libusb_device_handle *device = nullptr;
    for (ssize_t i = 0; i < n && device == nullptr; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) == 0 && d.idProduct == 0x3124) {
            ASSERT_EQ(libusb_open(list[i], &device), 0);
        }
    }
    libusb_free_device_list(list, 1);
    ASSERT_NE(device, nullptr);

    int owner = 0;
    auto transfer = std::make_unique<zq::interrupt_transfer>(device, context, 0x86, &let_go, &owner);
    ASSERT_TRUE(transfer->submit());
    // Nobody handles events: only the destruction itself can see the cancellation through.
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        transfer.reset();
        destroyed = true;
    });
    if (!eventually([&] { return destroyed.load(); }, 30000ms)) {
        ADD_FAILURE() << "the transfer's destruction waits for events nobody handles";
        std::_Exit(1);
    }
    destroyer.join();
    libusb_close(device);
    libusb_exit(context);
}

} // namespace
} // namespace zqtest
