// SPDX-License-Identifier: MIT
// No write is reported as sent when it was not.  Whatever happens to the OUT pipe - the
// application asks for its unsent data, resets the port, flushes the pipe, closes the handle,
// or the chip is pulled out - every byte a write reported as written either reached the chip
// or comes back from ZQ_GetUnsentBuffer, in order, once.  A write the pipe cannot carry any
// more fails and counts nothing.
#include <chrono>
#include <string>
#include <thread>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

enum class disruption { unsent_query, port_reset, unplug, flush, close };

struct disruption_case {
    const char *name;
    disruption what;
    bool busy;             // transfers are held by the chip and more data is queued behind them
    ZQ_STATUS later_write; // what a write after the disruption reports
};

void PrintTo(const disruption_case &c, std::ostream *out) {
    *out << c.name;
}

class WriteAccounting : public FifoChannelTest, public ::testing::WithParamInterface<disruption_case> {
protected:
    uint64_t written = 0; // bytes the writes reported as written

    ZQ_STATUS write_more(uint32_t length, uint32_t timeout_ms) {
        uint32_t moved = 0;
        const ZQ_STATUS s = write(pattern(length, written), timeout_ms, &moved);
        written += moved;
        return s;
    }
};

TEST_P(WriteAccounting, EveryWrittenByteReachesTheChipOrComesBackAsUnsent) {
    const disruption_case c = GetParam();
    open_fifo(fifo_params(512, 16, 2));
    if (c.what == disruption::close) {
        // A slow chip: the close finds transfers in flight and more queued behind them.
        chip->set_out_sink(fifo_out, [](const std::vector<uint8_t> &) {
            std::this_thread::sleep_for(3ms);
            return vchip::reply{};
        });
    } else {
        chip->set_out_sink(fifo_out, [](const std::vector<uint8_t> &) { return vchip::reply{}; });
    }
    ASSERT_EQ(write_more(3000, 5000), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return chip->received(fifo_out).size() == 3000; }));
    if (c.busy) {
        if (c.what != disruption::close)
            chip->hold_in(fifo_out, true); // two transfers stay with the chip, the rest is queued
        ASSERT_EQ(write_more(7000, 5000), ZQ_SUCCESS);
    }

    switch (c.what) {
    case disruption::unsent_query: {
        uint32_t unsent = 0;
        ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
        EXPECT_EQ(unsent, c.busy ? 7000u : 0u);
        break;
    }
    case disruption::port_reset:
        ASSERT_EQ(ZQ_ResetDevicePort(handle), ZQ_SUCCESS);
        break;
    case disruption::unplug:
        bus->unplug(chip);
        break;
    case disruption::flush:
        // The first flush finds the chip holding transfers and leaves them held; the second
        // finds it taking data again.
        ASSERT_EQ(ZQ_FlushPipe(handle, fifo_out), ZQ_SUCCESS);
        chip->hold_in(fifo_out, false);
        ASSERT_EQ(ZQ_FlushPipe(handle, fifo_out), ZQ_SUCCESS);
        break;
    case disruption::close:
        ASSERT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        handle = nullptr;
        EXPECT_EQ(chip->received(fifo_out), pattern(written));
        return;
    }

    // Later writes: a stopped pipe refuses them at once, a lost one as soon as it knows; a
    // refusal counts nothing.
    const uint64_t before = written;
    if (c.later_write == ZQ_ABORTED) {
        EXPECT_EQ(write_more(1000, 200), ZQ_ABORTED);
        EXPECT_EQ(written, before);
    } else {
        ZQ_STATUS later = ZQ_SUCCESS;
        ASSERT_TRUE(eventually([&] {
            later = write_more(1000, 200);
            return later == c.later_write;
        })) << "last status "
            << later;
    }
    if (c.later_write != ZQ_SUCCESS) {
        uint32_t moved = 99;
        EXPECT_EQ(write(pattern(10), 200, &moved), c.later_write);
        EXPECT_EQ(moved, 0u);
    } else {
        ASSERT_TRUE(eventually([&] { return write_queue() == 0; }));
    }

    const std::vector<uint8_t> back = take_unsent();
    const std::vector<uint8_t> received = chip->received(fifo_out);
    ASSERT_EQ(received.size() + back.size(), written)
        << "received " << received.size() << ", unsent " << back.size();
    std::vector<uint8_t> joined = received;
    joined.insert(joined.end(), back.begin(), back.end());
    EXPECT_EQ(joined, pattern(written));
}

INSTANTIATE_TEST_SUITE_P(
    Disruptions, WriteAccounting,
    ::testing::Values(disruption_case{"UnsentQueryWhileIdle", disruption::unsent_query, false, ZQ_ABORTED},
                      disruption_case{"UnsentQueryWhileBusy", disruption::unsent_query, true, ZQ_ABORTED},
                      disruption_case{"PortResetWhileIdle", disruption::port_reset, false, ZQ_ABORTED},
                      disruption_case{"PortResetWhileBusy", disruption::port_reset, true, ZQ_ABORTED},
                      disruption_case{"UnplugWhileBusy", disruption::unplug, true, ZQ_DEVICE_GONE},
                      disruption_case{"FlushWhileBusy", disruption::flush, true, ZQ_SUCCESS},
                      disruption_case{"CloseWhileBusy", disruption::close, true, ZQ_SUCCESS}),
    [](const auto &tested) { return std::string(tested.param.name); });

} // namespace
} // namespace zqtest
