// SPDX-License-Identifier: MIT
// A virtual ZQ312 opened in FIFO mode: channel 4 carries bulk OUT 0x05 and bulk IN 0x85,
// which the chip loops back unless a test says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/library/virtual_chip_fixture.h"

namespace zqtest {

inline constexpr uint8_t fifo_channel = 4;
inline constexpr uint8_t fifo_in = 0x85;
inline constexpr uint8_t fifo_out = 0x05;

inline ZQ_TRANSFER_PARAMS fifo_params(uint32_t buf_size = 4096, uint16_t buf_count = 16,
                                      uint8_t urb_count = 4, uint32_t end_read_on_short = 0) {
    ZQ_TRANSFER_PARAMS p{};
    p.wStructSize = sizeof(ZQ_TRANSFER_PARAMS);
    p.fifo_mode = 1;
    p.end_read_on_short = end_read_on_short;
    for (ZQ_PIPE_PARAMS *block : {&p.in_params, &p.out_params}) {
        block->buf_size = buf_size;
        block->buf_count = buf_count;
        block->urb_count = urb_count;
    }
    return p;
}

// Byte i of a test stream.
inline uint8_t pattern_byte(uint64_t i, uint32_t seed = 0) {
    const uint64_t x = (i + seed) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint8_t>(x >> 56);
}

inline std::vector<uint8_t> pattern(size_t length, uint64_t first = 0, uint32_t seed = 0) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = pattern_byte(first + i, seed);
    return bytes;
}

class FifoChannelTest : public VirtualChipTest {
protected:
    std::shared_ptr<vchip::virtual_chip> chip;
    ZQ_HANDLE handle = nullptr;

    void open_fifo(const ZQ_TRANSFER_PARAMS &params) {
        chip = plug_chip(1);
        ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
        handle = open_index(0);
        ASSERT_NE(handle, nullptr);
    }

    void TearDown() override {
        if (handle != nullptr)
            ZQ_Close(handle);
    }

    ZQ_STATUS read(std::vector<uint8_t> &into, uint32_t length, uint32_t timeout_ms, uint32_t *transferred) {
        into.assign(length, 0);
        return ZQ_ReadPipeEx(handle, fifo_channel, into.data(), length, transferred, timeout_ms);
    }
    ZQ_STATUS write(const std::vector<uint8_t> &bytes, uint32_t timeout_ms, uint32_t *transferred) {
        return ZQ_WritePipeEx(handle, fifo_channel, bytes.data(), static_cast<uint32_t>(bytes.size()),
                              transferred, timeout_ms);
    }
    uint32_t read_queue() {
        uint32_t bytes = 0;
        EXPECT_EQ(ZQ_GetReadQueueStatus(handle, fifo_channel, &bytes), ZQ_SUCCESS);
        return bytes;
    }
    uint32_t write_queue() {
        uint32_t bytes = 0;
        EXPECT_EQ(ZQ_GetWriteQueueStatus(handle, fifo_channel, &bytes), ZQ_SUCCESS);
        return bytes;
    }
    // The bytes written and not sent, handed back in the order written (this stops the OUT pipe).
    std::vector<uint8_t> take_unsent() {
        uint32_t unsent = 0;
        EXPECT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
        std::vector<uint8_t> back(unsent);
        EXPECT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, back.data(), &unsent), ZQ_SUCCESS);
        back.resize(unsent);
        return back;
    }
    // Every byte a write reported: what the chip received, then what came back unsent.
    std::vector<uint8_t> received_then_unsent() {
        const std::vector<uint8_t> back = take_unsent();
        std::vector<uint8_t> joined = chip->received(fifo_out);
        joined.insert(joined.end(), back.begin(), back.end());
        return joined;
    }
};

} // namespace zqtest
