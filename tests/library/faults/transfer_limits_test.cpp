// SPDX-License-Identifier: MIT
// Transfer parameters decide how much memory an open takes.  Values beyond the documented
// ceilings are refused before anything is allocated, and memory running out during an open
// is a status, never an abort.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/library/process_status.h"
#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

constexpr uint32_t MiB = 1u << 20;

ZQ_TRANSFER_PARAMS with_pools(uint32_t in_size, uint16_t in_count, uint32_t out_size, uint16_t out_count,
                              uint8_t urbs = 4) {
    ZQ_TRANSFER_PARAMS p = fifo_params();
    p.in_params.buf_size = in_size;
    p.in_params.buf_count = in_count;
    p.in_params.urb_count = urbs;
    p.out_params.buf_size = out_size;
    p.out_params.buf_count = out_count;
    p.out_params.urb_count = urbs;
    return p;
}

struct limit_case {
    const char *name;
    ZQ_TRANSFER_PARAMS params;
    uint32_t channel;
    ZQ_STATUS status;
};

void PrintTo(const limit_case &c, std::ostream *out) {
    *out << c.name;
}

ZQ_TRANSFER_PARAMS disabled_huge_out() {
    ZQ_TRANSFER_PARAMS p = with_pools(32768, 256, 1u << 30, 65535);
    p.out_params.disabled = 1; // never set up: its values take no memory
    return p;
}

const limit_case limit_cases[] = {
    {"GigabyteBuffersByTheThousand", with_pools(1u << 30, 65535, 1u << 30, 65535, 255), 0, ZQ_BAD_ARGUMENT},
    {"BufferAboveTheLargest", with_pools(ZQ_MAX_BUF_SIZE + 1, 2, 32768, 2), 0, ZQ_BAD_ARGUMENT},
    {"LargestBuffer", with_pools(ZQ_MAX_BUF_SIZE, 2, 32768, 2), 0, ZQ_SUCCESS},
    {"PipeAboveItsCeiling", with_pools(ZQ_MAX_BUF_SIZE, ZQ_MAX_PIPE_BYTES / ZQ_MAX_BUF_SIZE + 1, 32768, 2), 0,
     ZQ_BAD_ARGUMENT},
    {"PipeAtItsCeiling", with_pools(ZQ_MAX_BUF_SIZE, ZQ_MAX_PIPE_BYTES / ZQ_MAX_BUF_SIZE, 32768, 2), 0,
     ZQ_SUCCESS},
    {"ManySmallBuffersAboveThePipeCeiling", with_pools(32768, 65535, 32768, 2), 1, ZQ_BAD_ARGUMENT},
    {"DisabledPipeTakesNothing", disabled_huge_out(), 0, ZQ_SUCCESS},
};

class TransferLimits : public VirtualChipTest, public ::testing::WithParamInterface<limit_case> {};

TEST_P(TransferLimits, RefusedBeyondTheCeilingsBeforeAnyOpen) {
    EXPECT_EQ(ZQ_SetTransferParams(&GetParam().params, GetParam().channel), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Ceilings, TransferLimits, ::testing::ValuesIn(limit_cases),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

class TransferLimitsTable : public FifoChannelTest {};

// Each pipe within its ceiling, the table together beyond the total: the last record that
// would cross it is refused and leaves the table as it was.
TEST_F(TransferLimitsTable, TotalOverAllChannelsHasACeilingToo) {
    const uint16_t full = static_cast<uint16_t>(ZQ_MAX_PIPE_BYTES / ZQ_MAX_BUF_SIZE);
    const ZQ_TRANSFER_PARAMS big = with_pools(ZQ_MAX_BUF_SIZE, full, ZQ_MAX_BUF_SIZE, full);
    uint32_t channel = 0;
    while (channel < 4 && ZQ_SetTransferParams(&big, channel) == ZQ_SUCCESS)
        ++channel;
    EXPECT_GE(channel, 1u) << "one channel at its pipes' ceilings fits the table";
    EXPECT_LT(channel, 4u) << "four channels at their pipes' ceilings pass the table's";
    // Channel 0 is replaced, not added: a small record there keeps the table within bounds.
    const ZQ_TRANSFER_PARAMS small = fifo_params(512, 4, 2);
    ASSERT_EQ(ZQ_SetTransferParams(&small, 0), ZQ_SUCCESS);
    open_fifo(small);
    const std::vector<uint8_t> bytes = pattern(1000);
    uint32_t moved = 0;
    EXPECT_EQ(write(bytes, 2000, &moved), ZQ_SUCCESS);
    std::vector<uint8_t> back;
    uint32_t got = 0;
    EXPECT_EQ(read(back, 1000, 2000, &got), ZQ_SUCCESS);
    EXPECT_EQ(got, 1000u);
}

long virtual_size_kib() {
    return process_status_kib("VmSize:");
}

// With the address space nearly used up, an open that cannot reserve its pipes' buffer pools
// (16 MiB each here, against 4 MiB left) fails with a status and leaves nothing behind.
TEST_F(TransferLimitsTable, MemoryRunningOutDuringAnOpenIsAStatus) {
    if (sanitized_build)
        GTEST_SKIP() << "the sanitizers need their own address space";
    chip = plug_chip(1);
    uint32_t n = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    const ZQ_TRANSFER_PARAMS params = fifo_params(MiB, 16, 2);
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(virtual_size_kib() + 4096) * 1024; // 4 MiB left
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    ZQ_HANDLE h = reinterpret_cast<ZQ_HANDLE>(1);
    const ZQ_STATUS status = ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    EXPECT_EQ(status, ZQ_OPEN_FAILED);
    EXPECT_EQ(h, nullptr);

    // The library goes on working.
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    handle = open_index(0);
    ASSERT_NE(handle, nullptr);
    uint32_t bits = 0;
    ASSERT_EQ(ZQ_GetDeviceInfoDetail(0, &bits, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ZQ_SUCCESS);
    EXPECT_EQ(bits & ZQ_DEVICE_IN_USE, ZQ_DEVICE_IN_USE);
}

} // namespace
} // namespace zqtest
