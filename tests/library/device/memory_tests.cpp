// SPDX-License-Identifier: MIT
// The chip memory window and the chip CRC under the semaphore.
#include <string>
#include <vector>

#include "tests/library/device/device_test_support.h"
#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::requests_of;

// Reads and writes chip memory through ZQ_AccessMemory and reads the CRC through ZQ_GetChipCRC,
// then checks the requests in the chip's log and the bytes in its memory. Both functions use
// request 3, which carries a 32-bit address split over two setup fields and moves at most 512
// bytes in the transfers seen here. Tests prepare memory with poke and inspect it with peek, past
// the library, so that an error in one direction cannot hide one in the other. The window-end
// cases reuse the fixture with a table of addresses and lengths.
class Memory : public zqtest::VirtualChipTest {
protected:
    void SetUp() override {
        chip = plug_chip(1);
        handle = open_index(0);
        ASSERT_NE(handle, nullptr);
        chip->clear_requests();
    }
    void TearDown() override { EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS); }
    // Reads come first and writes after them, so the result is not in the order of sending; it
    // serves to show that nothing was sent. Semaphore and CRC accesses would appear too, since
    // they are the same request.
    std::vector<vchip::logged_request> memory_requests() const {
        auto all = requests_of(*chip, 0xC0, 3);
        auto writes = requests_of(*chip, 0x40, 3);
        all.insert(all.end(), writes.begin(), writes.end());
        return all;
    }
    std::shared_ptr<vchip::virtual_chip> chip;
    ZQ_HANDLE handle = nullptr;
};

// wValue holds the high half of the address and wIndex the low half: 0x0002 and 0x0200 give
// 0x20200. The cast comes before the shift because a 16-bit value would be promoted to a signed
// int, which a high half of 0x8000 or more would overflow.
uint32_t address_of(const vchip::logged_request &r) {
    return static_cast<uint32_t>(r.setup.value) << 16 | r.setup.index;
}

TEST_F(Memory, WriteOf1300BytesGoesInThreeChunksAtTheirAddresses) {
    std::vector<uint8_t> data(1300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(ZQ_AccessMemory(handle, 1, 0x20000, data.data(), 1300), ZQ_SUCCESS);
    const auto writes = requests_of(*chip, 0x40, 3);
    ASSERT_EQ(writes.size(), 3u);
    const uint32_t addresses[] = {0x20000, 0x20200, 0x20400};
    // 1300 = 512 + 512 + 276, and each address is the one before plus 512.
    const uint16_t lengths[] = {512, 512, 276};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(address_of(writes[i]), addresses[i]);
        EXPECT_EQ(writes[i].setup.length, lengths[i]);
    }
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(chip->peek(0x20000 + static_cast<uint32_t>(i)), data[i]);

    std::vector<uint8_t> back(1300, 0);
    ASSERT_EQ(ZQ_AccessMemory(handle, 0, 0x20000, back.data(), 1300), ZQ_SUCCESS);
    EXPECT_EQ(back, data);
}

TEST_F(Memory, ReadCrossingA64KiBBoundaryContinuesWithTheNextHighWord) {
    // Mixing in the high byte makes equal offsets on both sides of the boundary differ: 0xFF05
    // holds 0xFA and 0x10005 holds 0x05. A read that wrapped or stayed in the lower 64 KiB would
    // show.
    for (uint32_t a = 0xFF00; a < 0x10100; ++a)
        chip->poke(a, static_cast<uint8_t>(a ^ (a >> 8)));
    std::vector<uint8_t> back(768, 0);
    ASSERT_EQ(ZQ_AccessMemory(handle, 0, 0xFF00, back.data(), 768), ZQ_SUCCESS);
    const auto reads = requests_of(*chip, 0xC0, 3);
    // The first chunk of 512 bytes runs across the boundary without being cut there. The second
    // starts at 0xFF00 + 0x200 = 0x10100, so the carry moves into wValue.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].setup.value, 0x0000);
    EXPECT_EQ(reads[0].setup.index, 0xFF00);
    EXPECT_EQ(reads[1].setup.value, 0x0001);
    EXPECT_EQ(reads[1].setup.index, 0x0100);
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(back[i], static_cast<uint8_t>((0xFF00 + i) ^ ((0xFF00 + i) >> 8)));
}

// A length of 0 moves nothing; a length beyond 16 bits is refused rather than cut (65536
// would report success for nothing written, 65537 would write one byte).
TEST_F(Memory, ZeroLengthMakesNoRequestAndLengthsBeyondSixteenBitsAreRefused) {
    uint8_t byte = 0;
    EXPECT_EQ(ZQ_AccessMemory(handle, 0, 0x100, &byte, 0), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_AccessMemory(handle, 1, 0x100, &byte, 65536), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(ZQ_AccessMemory(handle, 1, 0x100, &byte, 65537), ZQ_BAD_ARGUMENT);
    // A null buffer is fine as long as no byte is to be moved.
    EXPECT_EQ(ZQ_AccessMemory(handle, 0, 0x100, nullptr, 0), ZQ_SUCCESS);
    EXPECT_TRUE(memory_requests().empty());
    EXPECT_EQ(ZQ_AccessMemory(handle, 0, 0x100, nullptr, 1), ZQ_BAD_ARGUMENT);
}

TEST_F(Memory, FailedChunkEndsTheTransfer) {
    // 0x0200 is the low address half of the second chunk, so the first one succeeds.
    chip->add_control_fault({[](const vchip::setup_packet &s) { return s.request == 3 && s.index == 0x0200; },
                             vchip::fault::stall});
    std::vector<uint8_t> data(1300, 0x5A);
    EXPECT_EQ(ZQ_AccessMemory(handle, 1, 0, data.data(), 1300), ZQ_STALLED);
    // The stalled chunk is in the log as well; the third, at 0x0400, must not be sent.
    EXPECT_EQ(requests_of(*chip, 0x40, 3).size(), 2u);
}

TEST_F(Memory, CrcReadsBothRegistersUnderTheSemaphore) {
    chip->set_crc(0x1234);
    // Two reads find the semaphore taken and the third gets it, hence three semaphore reads before
    // the two CRC registers.
    chip->set_semaphore_busy(2);
    uint16_t crc = 0;
    ASSERT_EQ(ZQ_GetChipCRC(handle, &crc), ZQ_SUCCESS);
    EXPECT_EQ(crc, 0x1234);
    const auto reads = requests_of(*chip, 0xC0, 3);
    std::vector<uint32_t> read_addresses;
    for (const auto &r : reads)
        read_addresses.push_back(address_of(r));
    EXPECT_EQ(read_addresses, (std::vector<uint32_t>{vchip::semaphore_register, vchip::semaphore_register,
                                                     vchip::semaphore_register, vchip::crc_low_register,
                                                     vchip::crc_high_register}));
    // Exactly one release: none would leave the semaphore held for the next user, and a second
    // would free it without owning it.
    EXPECT_EQ(chip->semaphore_releases(), 1);
}

TEST_F(Memory, SemaphoreNeverFreeGivesUpAfterTenReadsWithoutRelease) {
    chip->set_semaphore_busy(-1);
    zqtest::log_capture log(1);
    uint16_t crc = 0xBEEF;
    EXPECT_EQ(ZQ_GetChipCRC(handle, &crc), ZQ_IO_FAILED);
    // The caller's value is left untouched on failure.
    EXPECT_EQ(crc, 0xBEEF);
    EXPECT_EQ(requests_of(*chip, 0xC0, 3).size(), 10u);
    // A release is a memory write, so an empty list shows that a semaphore which was not obtained
    // is not given back either.
    EXPECT_TRUE(requests_of(*chip, 0x40, 3).empty());
    EXPECT_EQ(chip->semaphore_releases(), 0);
    EXPECT_TRUE(log.contains("Cannot acquire semaphore\r\n"));
}

TEST_F(Memory, FailedCrcReadStillReleasesTheSemaphore) {
    // Stalls a CRC register read, which comes after the semaphore has been taken; the release must
    // happen on this path too.
    chip->add_control_fault({[](const vchip::setup_packet &s) { return s.request == 3 && s.index == 0x080E; },
                             vchip::fault::stall});
    uint16_t crc = 0;
    EXPECT_EQ(ZQ_GetChipCRC(handle, &crc), ZQ_STALLED);
    EXPECT_EQ(chip->semaphore_releases(), 1);
    EXPECT_EQ(ZQ_GetChipCRC(handle, nullptr), ZQ_BAD_ARGUMENT);
}

// The window ends at 0xFFFFFFFF: an access that would run past it is refused before any request,
// rather than wrapping round to address 0.
struct window_end_case {
    const char *name;
    uint32_t address;
    uint32_t length;
    ZQ_STATUS status;
};

void PrintTo(const window_end_case &c, std::ostream *out) {
    *out << c.name;
}

class MemoryWindowEnd : public Memory, public ::testing::WithParamInterface<window_end_case> {};

TEST_P(MemoryWindowEnd, AccessBeyondTheLastAddressIsRefusedWithoutARequest) {
    const window_end_case &c = GetParam();
    // The lowest 64 addresses are where an access that wrapped would land: 64 bytes from
    // 0xFFFFFFF0 would reach addresses 0 to 47. The marker 0xEE differs from the 0x11 that is
    // written.
    for (uint32_t a = 0; a < 64; ++a)
        chip->poke(a, 0xEE);
    // The same limits hold for writing and for reading.
    for (const uint32_t write : {1u, 0u}) {
        chip->clear_requests();
        std::vector<uint8_t> data(c.length, 0x11);
        EXPECT_EQ(ZQ_AccessMemory(handle, write, c.address, data.data(), c.length), c.status)
            << (write != 0 ? "write" : "read");
        if (c.status != ZQ_SUCCESS) {
            EXPECT_TRUE(memory_requests().empty()) << (write != 0 ? "write" : "read");
        }
    }
    for (uint32_t a = 0; a < 64; ++a)
        ASSERT_EQ(chip->peek(a), 0xEE) << "address " << a;
}

// The first address past the window is 0x100000000. From 0xFFFF0002, 65535 bytes end at
// 0x100000001, one byte too far, although the length itself fits 16 bits. From 0xFFFFFFF0, 16
// bytes end exactly at the limit and are allowed; in 32 bits that sum is 0, so a check that only
// looks for a wrapped sum would wrongly refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryWindowEnd,
    ::testing::Values(window_end_case{"runs_48_bytes_past_the_end", 0xFFFFFFF0u, 64, ZQ_BAD_ARGUMENT},
                      window_end_case{"two_bytes_from_the_last_address", 0xFFFFFFFFu, 2, ZQ_BAD_ARGUMENT},
                      window_end_case{"longest_from_the_top_half", 0xFFFF0002u, 65535, ZQ_BAD_ARGUMENT},
                      window_end_case{"ends_at_the_last_address", 0xFFFFFFF0u, 16, ZQ_SUCCESS},
                      window_end_case{"the_last_address_alone", 0xFFFFFFFFu, 1, ZQ_SUCCESS}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

} // namespace
