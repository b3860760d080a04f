// SPDX-License-Identifier: MIT
// Signals in the application: its handlers are installed without SA_RESTART, so a blocking
// call in any thread of the process that a signal reaches returns early with EINTR (libusb's
// event handling reports LIBUSB_ERROR_INTERRUPTED).  Streaming must carry on with every byte,
// and closing must return.
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/library/faults/signal_storm.h"
#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t stream_bytes = 4u << 20;
#else
constexpr uint64_t stream_bytes = 16u << 20;
#endif
constexpr int least_signal_rounds = 300;

class SignalStorm : public FifoChannelTest {};

TEST_F(SignalStorm, StreamingKeepsEveryByteAndCloseReturnsWhileSignalsArrive) {
    install_without_restart(SIGUSR1);
    install_without_restart(SIGALRM);
    chip = plug_chip(1);
    uint32_t count = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&count), ZQ_SUCCESS); // the session and its threads run
    ASSERT_EQ(count, 1u);

    // Every thread of the process, the library's included, receives the signals in turn.
    signal_storm storm;
    // First while no device is open: the event thread then spends its time waiting in libusb's
    // event handling, where a signal interrupts it.
    ASSERT_TRUE(eventually([&] { return storm.rounds() >= least_signal_rounds / 3; }, 120000ms));
    const ZQ_TRANSFER_PARAMS params = fifo_params(16384, 32, 4);
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    handle = open_index(0);
    ASSERT_NE(handle, nullptr);

    std::atomic<bool> writer_ok{true};
    std::thread writer([&] {
        constexpr uint32_t chunk = 24000;
        for (uint64_t sent = 0; sent < stream_bytes;) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk, stream_bytes - sent));
            const std::vector<uint8_t> bytes = pattern(n, sent);
            uint32_t moved = 0;
            const ZQ_STATUS s = ZQ_WritePipeEx(handle, fifo_channel, bytes.data(), n, &moved, 10000);
            if (s != ZQ_SUCCESS || moved != n) {
                ADD_FAILURE() << "write at " << sent << ": status " << s << ", " << moved << " of " << n;
                writer_ok = false;
                return;
            }
            sent += n;
        }
    });

    uint64_t received = 0;
    uint64_t first_wrong = UINT64_MAX;
    std::vector<uint8_t> buffer(40000);
    while (received < stream_bytes && writer_ok.load()) {
        uint32_t n = 0;
        const ZQ_STATUS s = ZQ_ReadPipeEx(
            handle, fifo_channel, buffer.data(),
            static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), stream_bytes - received)), &n, 10000);
        for (uint32_t i = 0; i < n && first_wrong == UINT64_MAX; ++i)
            if (buffer[i] != pattern_byte(received + i))
                first_wrong = received + i;
        received += n;
        if (s != ZQ_SUCCESS) {
            ADD_FAILURE() << "read after " << received << " bytes: status " << s;
            break;
        }
    }
    writer.join();
    EXPECT_EQ(received, stream_bytes);
    EXPECT_EQ(first_wrong, UINT64_MAX) << "first wrong byte at " << first_wrong;

    // Hundreds of signal rounds, then a close while they still arrive.
    ASSERT_TRUE(eventually([&] { return storm.rounds() >= least_signal_rounds; }, 120000ms));
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        closed = true;
    });
    const bool returned = eventually([&] { return closed.load(); }, 60000ms);
    storm.stop();
    if (!returned) {
        ADD_FAILURE() << "ZQ_Close did not return";
        std::_Exit(1); // the closing thread is stuck inside the library
    }
    closer.join();
    handle = nullptr;
    EXPECT_GT(signals_delivered.load(), least_signal_rounds);
}

} // namespace
} // namespace zqtest
