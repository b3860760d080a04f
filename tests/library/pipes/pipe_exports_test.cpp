// SPDX-License-Identifier: MIT
// The exported pipe functions: pipe selection, argument checks, the transfer-parameter
// table and its take-over by ZQ_Create.
#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using PipeExports = FifoChannelTest;

// One row of the table that SelectionAndArgumentErrors runs: a call, the status it must return and
// a label printed on a mismatch. The call is handed the open handle, an 8-byte buffer and a zeroed
// count, and may ignore any of them; the null-handle and null-pointer rows are made that way.
struct argument_case {
    const char *what;
    // A std::function rather than a plain function pointer, because the overlapped rows capture a
    // local variable.
    std::function<ZQ_STATUS(ZQ_HANDLE, uint8_t *, uint32_t *)> call;
    ZQ_STATUS expected;
};

// Nearly every failing row breaks one argument and keeps the rest usable, so the status can be
// tied to that argument. The row with both a bad endpoint and an overlapped pointer pins the order
// of the checks: the endpoint is judged first.
TEST_F(PipeExports, SelectionAndArgumentErrors) {
    open_fifo(fifo_params(4096));
    // Only its address matters: a non-null last argument is what requests overlapped operation. It
    // is captured by reference, so it has to outlive the table.
    int overlapped = 0;
    // ReadPipe and WritePipe take an endpoint address, the Ex calls a channel, which is the
    // endpoint number minus one: 0x85 and 0x05 both give channel 4, while 0x80 has number 0 and
    // wraps to 255 in eight bits.
    const argument_case cases[] = {
        {"ReadPipe 0x80 is channel 255",
         [](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_ReadPipe(h, 0x80, b, 4, t, nullptr); },
         ZQ_BAD_ARGUMENT},
        {"ReadPipe overlapped",
         [&](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_ReadPipe(h, 0x85, b, 4, t, &overlapped); },
         ZQ_UNSUPPORTED},
        {"ReadPipe bad endpoint before overlapped",
         [&](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_ReadPipe(h, 0x80, b, 4, t, &overlapped); },
         ZQ_BAD_ARGUMENT},
        {"WritePipe overlapped",
         [&](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_WritePipe(h, 0x05, b, 4, t, &overlapped); },
         ZQ_UNSUPPORTED},
        {"ReadPipe on an OUT endpoint",
         [](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_ReadPipe(h, 0x05, b, 4, t, nullptr); },
         ZQ_BAD_ARGUMENT},
        {"WritePipe on an IN endpoint",
         [](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_WritePipe(h, 0x85, b, 4, t, nullptr); },
         ZQ_BAD_ARGUMENT},
        {"ReadPipeEx channel 5",
         [](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_ReadPipeEx(h, 5, b, 4, t, 0); },
         ZQ_BAD_ARGUMENT},
        {"ReadPipeEx channel never set up",
         [](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_ReadPipeEx(h, 0, b, 4, t, 0); },
         ZQ_BAD_ARGUMENT},
        {"WritePipeEx channel never set up",
         [](ZQ_HANDLE h, uint8_t *b, uint32_t *t) { return ZQ_WritePipeEx(h, 3, b, 4, t, 0); },
         ZQ_BAD_ARGUMENT},
        {"ReadPipeEx null transferred",
         [](ZQ_HANDLE h, uint8_t *b, uint32_t *) { return ZQ_ReadPipeEx(h, 4, b, 4, nullptr, 0); },
         ZQ_BAD_ARGUMENT},
        {"ReadPipeEx null handle",
         [](ZQ_HANDLE, uint8_t *b, uint32_t *t) { return ZQ_ReadPipeEx(nullptr, 4, b, 4, t, 0); },
         ZQ_BAD_HANDLE},
        {"WritePipeEx handle not open",
         [](ZQ_HANDLE, uint8_t *b, uint32_t *t) {
             // The scratch buffer's address serves as a handle that is not null but was not
             // returned by an open.
             return ZQ_WritePipeEx(reinterpret_cast<ZQ_HANDLE>(b), 4, b, 4, t, 0);
         },
         ZQ_BAD_HANDLE},
        {"GetUnsentBuffer pipe without endpoint",
         [](ZQ_HANDLE h, uint8_t *b, uint32_t *t) {
             *t = 4;
             // The count of 4 and the buffer are both usable here, which leaves pipe 0 as the
             // reason for the failure.
             return ZQ_GetUnsentBuffer(h, 0, b, t);
         },
         ZQ_IO_FAILED},
        {"GetUnsentBuffer both null",
         [](ZQ_HANDLE h, uint8_t *, uint32_t *) { return ZQ_GetUnsentBuffer(h, 4, nullptr, nullptr); },
         ZQ_IO_FAILED},
        {"GetReadQueueStatus channel 9",
         [](ZQ_HANDLE h, uint8_t *, uint32_t *t) { return ZQ_GetReadQueueStatus(h, 9, t); }, ZQ_BAD_ARGUMENT},
        {"SetPipeTimeout 0x80",
         [](ZQ_HANDLE h, uint8_t *, uint32_t *) { return ZQ_SetPipeTimeout(h, 0x80, 5); }, ZQ_BAD_ARGUMENT},
        {"FlushPipe null handle",
         [](ZQ_HANDLE, uint8_t *, uint32_t *) { return ZQ_FlushPipe(nullptr, 0x85); }, ZQ_BAD_HANDLE},
        {"AbortPipe", [](ZQ_HANDLE h, uint8_t *, uint32_t *) { return ZQ_AbortPipe(h, 0x85); },
         ZQ_UNSUPPORTED},
        {"GetPipeInformation null record",
         [](ZQ_HANDLE h, uint8_t *, uint32_t *) { return ZQ_GetPipeInformation(h, 0, 0, nullptr); },
         ZQ_BAD_ARGUMENT},
    };
    // Buffer and count are fresh for each row, so a value one call stores, such as the 4 above,
    // cannot reach the next.
    for (const argument_case &c : cases) {
        uint8_t buffer[8] = {};
        uint32_t transferred = 0;
        EXPECT_EQ(c.call(handle, buffer, &transferred), c.expected) << c.what;
    }
    // None of that disturbed the channel.
    chip->queue_in(fifo_in, pattern(8));
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    // The read asks for exactly the 8 queued bytes, so it can finish without running to its
    // deadline.
    EXPECT_EQ(read(got, 8, 5000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(8));
}

// ZQ_ReadPipe has no time-out parameter, so the value stored for the endpoint decides. With 0
// stored and nothing queued it must give up, and the count starts at 7 to show that the call
// really writes the 0.
TEST_F(PipeExports, PipeTimeoutAppliesToReadPipe) {
    open_fifo(fifo_params(4096));
    ASSERT_EQ(ZQ_SetPipeTimeout(handle, fifo_in, 0), ZQ_SUCCESS);
    uint8_t buffer[4];
    uint32_t moved = 7;
    EXPECT_EQ(ZQ_ReadPipe(handle, fifo_in, buffer, 4, &moved, nullptr), ZQ_TIMED_OUT);
    EXPECT_EQ(moved, 0u);
}

TEST_F(PipeExports, TransferParamsIndexFourIsEntryZeroAndFiveIsRefused) {
    log_capture log(1);
    const ZQ_TRANSFER_PARAMS params = fifo_params(4096);
    EXPECT_EQ(ZQ_SetTransferParams(&params, 5), ZQ_BAD_ARGUMENT);
    // The message names what was wrong: the channel, not the record's size.
    EXPECT_TRUE(log.contains("channel 5")) << log.text();
    EXPECT_FALSE(log.contains("wStructSize")) << log.text();
    ZQ_TRANSFER_PARAMS wrong_size = params;
    // One below the expected 56, with a valid index and otherwise good fields, so the size alone
    // causes the refusal.
    wrong_size.wStructSize = 55;
    EXPECT_EQ(ZQ_SetTransferParams(&wrong_size, 2), ZQ_BAD_ARGUMENT);
    EXPECT_TRUE(log.contains("channel 2")) << log.text();
    EXPECT_TRUE(log.contains("wStructSize is 55, expected 56")) << log.text();
    EXPECT_EQ(ZQ_SetTransferParams(nullptr, 0), ZQ_BAD_ARGUMENT);

    chip = plug_chip(1);
    // Index 4 is the only entry this test fills successfully. The queue status below succeeds only
    // if channel 4 was set up, which shows that the open found these parameters.
    ASSERT_EQ(ZQ_SetTransferParams(&params, 4), ZQ_SUCCESS);
    handle = open_index(0);
    ASSERT_NE(handle, nullptr);
    uint32_t bytes = 0;
    EXPECT_EQ(ZQ_GetReadQueueStatus(handle, fifo_channel, &bytes), ZQ_SUCCESS)
        << "FIFO mode came from entry 0";
}

// Tiny counts and sizes take the defaults; the table is used by one open only.
TEST_F(PipeExports, DefaultsApplyAndTheTableServesOneOpen) {
    // Capturing has to start before the open, because the "Create EP85" line is logged while the
    // pipe is set up.
    log_capture log(3);
    ZQ_TRANSFER_PARAMS params = fifo_params();
    // The three values 1, 0 and 100 are each replaced, giving 8 URBs, 256 buffers and 32768 bytes
    // in the log line below.
    params.in_params.urb_count = 1;
    params.in_params.buf_count = 0;
    params.in_params.buf_size = 100;
    open_fifo(params);
    EXPECT_TRUE(log.contains("Create EP85 URB count:8 BUF count:256 BUF size:32768\r\n")) << log.text();
    EXPECT_EQ(ZQ_DumpStatus(handle, fifo_channel, 0), ZQ_SUCCESS);
    // Of the 256 buffers, 8 are out with the 8 URBs, which leaves 256 - 8 = 248 in q_lib; q_urb is
    // 0 because no URB is idle.
    EXPECT_TRUE(log.contains("EP85 status:0 q_lib:248 q_app:0 q_urb:0 q_err:0\r\n")) << log.text();

    plug_chip(2);
    // Opened without another ZQ_SetTransferParams, so it finds the table already used up. TearDown
    // closes only the fixture's handle, hence the explicit close of this one.
    ZQ_HANDLE second = open_index(1);
    ASSERT_NE(second, nullptr);
    uint32_t bytes = 0;
    EXPECT_EQ(ZQ_GetReadQueueStatus(second, fifo_channel, &bytes), ZQ_BAD_ARGUMENT) << "no channels";
    EXPECT_EQ(ZQ_Close(second), ZQ_SUCCESS);
}

// The chip answers GET_DESCRIPTOR(endpoint, i) with 20 bytes; five of them land in the record.
TEST_F(PipeExports, PipeInformationFillsTheFiveBytes) {
    open_fifo(fifo_params());
    ZQ_PIPE_INFO info{};
    // A marker value that would reveal a copy running past the interval byte.
    info.reserved = 0x5A;
    ASSERT_EQ(ZQ_GetPipeInformation(handle, 7, 1, &info), ZQ_SUCCESS); // the interface index is not used
    EXPECT_EQ(info.descriptor_type, 0x05);
    EXPECT_EQ(info.endpoint, 0x85);
    EXPECT_EQ(info.max_packet_size, 1024);
    EXPECT_EQ(info.interval, 0);
    EXPECT_EQ(info.reserved, 0x5A); // beyond the five bytes nothing is written
    // Same record, other endpoint: all three values checked below differ from the first answer, so
    // leftovers cannot pass.
    ASSERT_EQ(ZQ_GetPipeInformation(handle, 0, 0, &info), ZQ_SUCCESS);
    EXPECT_EQ(info.endpoint, 0x86);
    EXPECT_EQ(info.max_packet_size, 64);
    EXPECT_EQ(info.interval, 4);
}

// A stalled reply names the stall, a short one is an I/O failure; the record is left as it was.
TEST_F(PipeExports, PipeInformationFailsOnAStalledOrShortReply) {
    open_fifo(fifo_params());
    ZQ_PIPE_INFO info{};
    // A marker that neither failing call may overwrite.
    info.endpoint = 0xAB;
    EXPECT_EQ(ZQ_GetPipeInformation(handle, 0, 9, &info), ZQ_STALLED); // no ninth endpoint
    EXPECT_EQ(info.endpoint, 0xAB);
    // Matches GET_DESCRIPTOR (request 6) for an endpoint descriptor, whose type 5 sits in the high
    // byte of the value: 0x0501 >> 8 is 5. The reply is cut to 19 of its 20 bytes, so it still
    // holds the five the record needs, yet the call must fail.
    chip->add_control_fault(
        {[](const vchip::setup_packet &s) { return s.request == 6 && (s.value >> 8) == 5; },
         vchip::fault::short_reply, 19});
    EXPECT_EQ(ZQ_GetPipeInformation(handle, 0, 1, &info), ZQ_IO_FAILED);
    EXPECT_EQ(info.endpoint, 0xAB);
}

} // namespace
} // namespace zqtest
