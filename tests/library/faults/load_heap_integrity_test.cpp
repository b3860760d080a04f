// SPDX-License-Identifier: MIT
// Load from every side at once: two chips opened and closed in a loop with pipe I/O on each,
// while a hotplug client is registered and a third chip comes and goes.  The process's heap
// must come out of it intact (the plain build aborts in malloc on corruption; the sanitizer
// runs report the access that caused it) and every byte of the pipe I/O must arrive.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "tests/library/hotplug/hotplug_recorder.h"
#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int open_rounds = 40;
constexpr int replugs = 12;
#else
constexpr int open_rounds = 150;
constexpr int replugs = 40;
#endif

ZQ_HANDLE open_fifo_by_serial(const std::string &serial) {
    const ZQ_TRANSFER_PARAMS params = fifo_params(4096, 8, 2);
    if (ZQ_SetTransferParams(&params, 0) != ZQ_SUCCESS)
        return nullptr;
    ZQ_HANDLE h = nullptr;
    if (ZQ_Create(serial.c_str(), ZQ_MATCH_SERIAL, &h) != ZQ_SUCCESS)
        return nullptr;
    return h;
}

// One loopback exchange of `size` bytes; true when the same bytes came back.
bool loop_back(ZQ_HANDLE h, uint32_t size, uint64_t first) {
    const std::vector<uint8_t> sent = pattern(size, first);
    uint32_t moved = 0;
    if (ZQ_WritePipeEx(h, fifo_channel, sent.data(), size, &moved, 5000) != ZQ_SUCCESS || moved != size)
        return false;
    std::vector<uint8_t> back(size);
    uint32_t got = 0;
    while (got < size) {
        uint32_t n = 0;
        const ZQ_STATUS s = ZQ_ReadPipeEx(h, fifo_channel, back.data() + got, size - got, &n, 5000);
        got += n;
        if (s != ZQ_SUCCESS && n == 0)
            return false;
    }
    return back == sent;
}

class LoadHeapIntegrity : public VirtualChipTest {};

// A device node outlives the chip behind it: a handle opened before an unplug keeps talking
// to the old node (and failing) while the chip plugged in again at the same address is
// opened and used through a node of the same name.
TEST_F(LoadHeapIntegrity, AHandleHeldAcrossAReplugAtTheSameAddressFailsCleanly) {
    const vchip::device_spec spec = chip_at_port(3);
    auto before = plug(spec);
    before->set_record(std::vector<uint8_t>{8, 0, 1, 2, 3, 4, 5, 6});
    ZQ_HANDLE held = open_index(0);
    ASSERT_NE(held, nullptr);
    bus->unplug(before);
    auto after = plug(spec);
    after->set_record(std::vector<uint8_t>{8, 0, 9, 9, 9, 9, 9, 9});
    // The event thread keeps reaping on the old node's descriptor meanwhile.
    std::this_thread::sleep_for(300ms);

    ZQ_HANDLE fresh = nullptr;
    ASSERT_TRUE(eventually([&] {
        uint32_t n = 0;
        ZQ_CreateDeviceInfoList(&n);
        return ZQ_Create(nullptr, ZQ_MATCH_INDEX, &fresh) == ZQ_SUCCESS;
    }));
    std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE, 0);
    ASSERT_EQ(ZQ_GetChipConfiguration(fresh, record.data()), ZQ_SUCCESS);
    EXPECT_EQ(record[2], 9);
    EXPECT_EQ(ZQ_GetChipConfiguration(held, record.data()), ZQ_DEVICE_GONE);
    EXPECT_EQ(ZQ_Close(held), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_Close(fresh), ZQ_SUCCESS);
}

TEST_F(LoadHeapIntegrity, OpenCloseWithPipeIoWhileAThirdChipComesAndGoes) {
    plug_chip(1);
    plug_chip(2);
    uint32_t n = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    ASSERT_EQ(n, 2u);
    hotplug_recorder recorder;
    ASSERT_EQ(ZQ_SetHotplugCallback(&hotplug_recorder::callback, &recorder, 0), 1);

    std::atomic<bool> replugged{false};
    std::thread third([&] {
        for (int i = 0; i < replugs; ++i) {
            auto chip = bus->plug(chip_at_port(3));
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 2 == 0 ? 900 : 150));
            bus->unplug(chip);
            std::this_thread::sleep_for(20ms);
        }
        replugged = true;
    });

    // One thread per chip keeps opening, exchanging and closing for as long as the third chip
    // comes and goes.  The transfer parameters serve the next open only: set and open as one.
    std::mutex open_lock;
    std::atomic<int> exchanges{0}, failures{0};
    auto cycle_chip = [&](const std::string &serial, uint32_t base) {
        for (int round = 0; round < open_rounds || !replugged.load(); ++round) {
            ZQ_HANDLE h = nullptr;
            {
                std::lock_guard<std::mutex> guard(open_lock);
                h = open_fifo_by_serial(serial);
            }
            if (h == nullptr) {
                ++failures;
                continue;
            }
            if (loop_back(h, base + static_cast<uint32_t>(round), static_cast<uint64_t>(round) * base))
                ++exchanges;
            else
                ++failures;
            if (ZQ_Close(h) != ZQ_SUCCESS)
                ++failures;
        }
    };
    std::thread first(cycle_chip, "ZQ0001", 3000);
    std::thread second(cycle_chip, "ZQ0002", 5000);
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(exchanges.load(), 2 * open_rounds);
    EXPECT_EQ(ZQ_SetHotplugCallback(&hotplug_recorder::callback, &recorder, 1), 1);
}

} // namespace
} // namespace zqtest
