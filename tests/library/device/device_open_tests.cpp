// SPDX-License-Identifier: MIT
// Opening and closing devices by index, serial number and description.
#include <cstring>
#include <set>
#include <string>

#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::chip_at_port;
using zqtest::VirtualChipTest;

// Opens chips through ZQ_Create by list position, serial number or description, then follows the
// handle through the device record, the chip's claimed interfaces and ZQ_Close. A successful open
// marks the record and claims the vendor interface; a close undoes both. Failing opens start with
// a non-null marker in the handle variable, so a null afterwards proves that the call cleared it.
// The unplug tests separate what depends on the device record, which vanishes with the chip, from
// the handle, which lasts until it is closed.
struct record_state {
    uint32_t bits = 0;
    ZQ_HANDLE handle = nullptr;
};

// Reads the in-use bit and the handle from the record at this list position. The check inside does
// not stop the caller: if the call fails, the test is marked failed and goes on with what s holds.
record_state state_of(uint32_t index) {
    record_state s;
    uint32_t type = 0, vid_pid = 0, location = 0;
    char serial[32] = {}, product[32] = {};
    EXPECT_EQ(ZQ_GetDeviceInfoDetail(index, &s.bits, &type, &vid_pid, &location, serial, product, &s.handle),
              ZQ_SUCCESS);
    return s;
}

class DeviceOpen : public VirtualChipTest {};

TEST_F(DeviceOpen, ByIndexMarksTheRecordInUseAndClosingClearsIt) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    record_state open = state_of(0);
    EXPECT_EQ(open.bits & ZQ_DEVICE_IN_USE, ZQ_DEVICE_IN_USE);
    EXPECT_EQ(open.handle, h);

    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
    record_state closed = state_of(0);
    EXPECT_EQ(closed.bits & ZQ_DEVICE_IN_USE, 0u);
    EXPECT_EQ(closed.handle, nullptr);
    // A second close finds no open handle of that value and says so with ZQ_NO_SUCH_DEVICE, where
    // the other exports answer ZQ_BAD_HANDLE.
    EXPECT_EQ(ZQ_Close(h), ZQ_NO_SUCH_DEVICE);
}

TEST_F(DeviceOpen, DefaultModeClaimsTheVendorInterfaceAfterTheVideoInterfaces) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    // The set must match as a whole: claiming a video interface as well would fail the test.
    EXPECT_EQ(chip->claimed_interfaces(), std::set<int>{2});
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
    EXPECT_TRUE(chip->claimed_interfaces().empty());
}

TEST_F(DeviceOpen, IndexFlagWinsOverTextFlags) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = nullptr;
    // With ZQ_MATCH_INDEX the first argument is not a pointer to text but the list position
    // itself, so nullptr means position 0. Were the serial flag to win, there would be no text to
    // match.
    EXPECT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX | ZQ_MATCH_SERIAL, &h), ZQ_SUCCESS);
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

struct text_case {
    const char *name;
    std::string text;
    uint32_t flags;
    ZQ_STATUS status;
    int expected_port; // port of the chip that must be opened, 0 for none
};

// Test names and listings show the case name, never the bytes of the case.
void PrintTo(const text_case &c, std::ostream *os) {
    *os << c.name;
}

class OpenByText : public VirtualChipTest, public ::testing::WithParamInterface<text_case> {};

// Both chips share a description but not a serial, so a description match has to choose between
// them and a serial match does not.
TEST_P(OpenByText, SelectsTheFirstMatchingChipByKey) {
    const text_case &c = GetParam();
    // The chip on port 3 is plugged first and the one on port 2 second, so picking by plug order
    // would give the wrong chip for the shared description.
    auto a = chip_at_port(3);
    a.serial = "SERIAL-A";
    a.product = "Shared Name";
    auto b = chip_at_port(2);
    b.serial = "SERIAL-B";
    b.product = "Shared Name";
    auto chip_a = plug(a);
    auto chip_b = plug(b);

    ZQ_HANDLE h = reinterpret_cast<ZQ_HANDLE>(0x1);
    // ZQ_Create takes a non-const pointer for text and position alike, hence the cast.
    EXPECT_EQ(ZQ_Create(const_cast<char *>(c.text.c_str()), c.flags, &h), c.status);
    if (c.expected_port == 0) {
        EXPECT_EQ(h, nullptr);
        return;
    }
    ASSERT_NE(h, nullptr);
    // The record that names the handle is the expected chip's (port 2 has the lower key).  Found
    // by its handle, not by its position: chips of earlier cases may still be listed.
    uint32_t count = 0;
    // Lists the chips again while the handle is open; the record must keep naming its handle for
    // the search below to find it.
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&count), ZQ_SUCCESS);
    std::string opened_serial;
    for (uint32_t i = 0; i < count; ++i) {
        ZQ_HANDLE named = nullptr;
        char serial[ZQ_DEVICE_TEXT_SIZE] = {};
        // Outputs that are not wanted may be null; only the serial and the handle are read here.
        ASSERT_EQ(ZQ_GetDeviceInfoDetail(i, nullptr, nullptr, nullptr, nullptr, serial, nullptr, &named),
                  ZQ_SUCCESS);
        if (named == h)
            opened_serial = serial;
    }
    EXPECT_EQ(opened_serial, c.expected_port == 2 ? b.serial : a.serial);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

// Matching is exact: neither another case nor a prefix of the serial finds a chip. A text of 32
// characters is still a valid argument that matches nothing, while 33 characters or none at all
// are refused as bad arguments. The last case passes flags that select no way of matching, so even
// a serial that exists is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenByText,
    ::testing::Values(
        text_case{"serial", "SERIAL-A", ZQ_MATCH_SERIAL, ZQ_SUCCESS, 3},
        text_case{"serial_case_sensitive", "serial-a", ZQ_MATCH_SERIAL, ZQ_NO_SUCH_DEVICE, 0},
        text_case{"serial_prefix", "SERIAL", ZQ_MATCH_SERIAL, ZQ_NO_SUCH_DEVICE, 0},
        text_case{"both_flags_mean_serial", "SERIAL-B", ZQ_MATCH_SERIAL | ZQ_MATCH_DESCRIPTION, ZQ_SUCCESS,
                  2},
        text_case{"description_two_matches_lower_key", "Shared Name", ZQ_MATCH_DESCRIPTION, ZQ_SUCCESS, 2},
        text_case{"thirty_two_characters_never_match", std::string(32, 'S'), ZQ_MATCH_SERIAL,
                  ZQ_NO_SUCH_DEVICE, 0},
        text_case{"thirty_three_characters", std::string(33, 'S'), ZQ_MATCH_SERIAL, ZQ_BAD_ARGUMENT, 0},
        text_case{"empty", "", ZQ_MATCH_SERIAL, ZQ_BAD_ARGUMENT, 0},
        text_case{"no_selection_flag", "SERIAL-A", 0x4, ZQ_BAD_ARGUMENT, 0}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST_F(DeviceOpen, NullPlaceForTheHandleIsRefused) {
    auto chip = plug_chip(1);
    // The missing place for the result is reported as ZQ_BAD_HANDLE, not as ZQ_BAD_ARGUMENT.
    EXPECT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, nullptr), ZQ_BAD_HANDLE);
}

TEST_F(DeviceOpen, PositionBeyondTheListFindsNothing) {
    auto chip = plug_chip(1);
    zqtest::log_capture log(1);
    ZQ_HANDLE h = reinterpret_cast<ZQ_HANDLE>(0x1);
    // Position 1 passed as a pointer value; with a single chip only position 0 exists.
    EXPECT_EQ(ZQ_Create(reinterpret_cast<void *>(1), ZQ_MATCH_INDEX, &h), ZQ_NO_SUCH_DEVICE);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(log.contains("ZQ_Create failed to find device\r\n"));
}

TEST_F(DeviceOpen, VendorInterfaceThatCannotBeClaimedFailsTheOpen) {
    auto chip = plug_chip(1);
    // The chip is still listed and readable, so the open gets as far as claiming interface 2 and
    // fails there.
    chip->refuse_claims(2);
    zqtest::log_capture log(3);
    ZQ_HANDLE h = reinterpret_cast<ZQ_HANDLE>(0x1);
    EXPECT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h), ZQ_OPEN_FAILED);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(log.contains("Failed to claim interface 2, "));
    EXPECT_TRUE(log.contains("ZQ_Create failed to open device\r\n"));
    // A failed open must leave the record as if it had not been tried, or the chip would look busy
    // with no handle to close.
    const record_state after = state_of(0);
    EXPECT_EQ(after.bits & ZQ_DEVICE_IN_USE, 0u);
    EXPECT_EQ(after.handle, nullptr);
}

TEST_F(DeviceOpen, ConfigurationThatCannotBeReadAtOpenFailsTheOpen) {
    auto chip = plug_chip(1);
    uint32_t n = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    ASSERT_EQ(n, 1u);
    // Listed, then the chip drops its configuration: the vendor interface search finds nothing.
    bus->set_sysfs_attribute(chip, "bConfigurationValue", "");
    zqtest::log_capture log(3);
    ZQ_HANDLE h = reinterpret_cast<ZQ_HANDLE>(0x1);
    EXPECT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h), ZQ_OPEN_FAILED);
    EXPECT_EQ(h, nullptr);
    // 255 stands in the message when the search found no vendor interface to claim.
    EXPECT_TRUE(log.contains("Failed to claim interface 255, ")) << log.text();
    EXPECT_TRUE(log.contains("ZQ_Create failed to open device\r\n"));
    EXPECT_TRUE(chip->claimed_interfaces().empty());
    EXPECT_EQ(state_of(0).handle, nullptr);
}

TEST_F(DeviceOpen, ClosingAHandleWhoseChipWasUnpluggedSucceeds) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    bus->unplug(chip);
    uint32_t count = 99;
    // The library notices an unplug with a delay, so the list is polled until it is empty. The
    // count starts at 99 so that the 0 has to come from the call.
    ASSERT_TRUE(
        zqtest::eventually([&] { return ZQ_CreateDeviceInfoList(&count) == ZQ_SUCCESS && count == 0; }));
    // The record is gone but the handle is still the caller's to close, once.
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_Close(h), ZQ_NO_SUCH_DEVICE);
}

TEST_F(DeviceOpen, HandleOfAnUnpluggedChipFailsItsRequestsAndStillCloses) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    bus->unplug(chip);
    uint32_t count = 99;
    ASSERT_TRUE(
        zqtest::eventually([&] { return ZQ_CreateDeviceInfoList(&count) == ZQ_SUCCESS && count == 0; }));
    uint16_t vid = 0, pid = 0;
    uint32_t version = 0;
    EXPECT_EQ(ZQ_GetVIDPID(h, &vid, &pid), ZQ_BAD_HANDLE); // no device record any more
    // Like the ids above, the callback needs the device record and so reports a bad handle.
    EXPECT_EQ(ZQ_SetNotificationCallback(h, nullptr, nullptr), ZQ_BAD_HANDLE);
    // This call goes to the chip through the handle, which is still valid, so the cause is the
    // absent device and not the handle.
    EXPECT_EQ(ZQ_GetFirmwareVersion(h, &version), ZQ_DEVICE_GONE);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

TEST_F(DeviceOpen, ChipUnpluggedBeforeOpeningIsNotFound) {
    auto chip = plug_chip(1);
    uint32_t count = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&count), ZQ_SUCCESS);
    ASSERT_EQ(count, 1u);
    // There is no wait here: the open must fail whether or not the library has already noticed the
    // removal.
    bus->unplug(chip);
    ZQ_HANDLE h = reinterpret_cast<ZQ_HANDLE>(0x1);
    EXPECT_EQ(ZQ_Create(const_cast<char *>("ZQ0001"), ZQ_MATCH_SERIAL, &h), ZQ_NO_SUCH_DEVICE);
    EXPECT_EQ(h, nullptr);
}

TEST_F(DeviceOpen, ExportsRefuseAValueThatIsNotAnOpenHandle) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ZQ_Close(h), ZQ_SUCCESS);
    // The closed value must not be dereferenced: under the sanitizer a use would be reported.
    uint8_t buffer[16] = {};
    uint32_t version = 0;
    uint16_t crc = 0;
    EXPECT_EQ(ZQ_GetChipConfiguration(h, buffer), ZQ_BAD_HANDLE);
    EXPECT_EQ(ZQ_GetFirmwareVersion(h, &version), ZQ_BAD_HANDLE);
    EXPECT_EQ(ZQ_SetChipConfiguration(h, buffer), ZQ_BAD_HANDLE);
    EXPECT_EQ(ZQ_AccessMemory(h, 0, 0, buffer, 1), ZQ_BAD_HANDLE);
    EXPECT_EQ(ZQ_GetChipCRC(h, &crc), ZQ_BAD_HANDLE);
    EXPECT_EQ(ZQ_ResetDevicePort(h), ZQ_BAD_HANDLE);
    // Null is refused in the same way as a handle that was closed.
    EXPECT_EQ(ZQ_EnableGPIO(nullptr, 1, 1), ZQ_BAD_HANDLE);
    EXPECT_EQ(ZQ_SetNotificationCallback(h, nullptr, nullptr), ZQ_BAD_HANDLE);
    // Returns no status; the call only has to come back without touching the closed handle.
    ZQ_ClearNotificationCallback(h);
}

} // namespace
