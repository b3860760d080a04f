// SPDX-License-Identifier: MIT
// Unplugging, plugging and re-plugging chips through zq312-virtual's control socket while the
// library runs: the device list and the hotplug clients follow.
#include <chrono>
#include <cstring>
#include <string>

#include "config_record/config_record.h"

#include "tests/library/hotplug/hotplug_recorder.h"
#include "tests/testing/control_fixture.h"

namespace {

using namespace std::chrono_literals;
using zqtest::eventually;
using zqtest::hotplug_recorder;

class ControlHotplug : public zqtest::ControlledChips {
protected:
    hotplug_recorder recorder;
    ~ControlHotplug() override { ZQ_SetHotplugCallback(&hotplug_recorder::callback, &recorder, 1); }
};

TEST_F(ControlHotplug, PollingListFollowsUnplugAndPlug) {
    ASSERT_EQ(listed(), 2u);
    control("unplug 1");
    EXPECT_EQ(listed(), 1u);
    char serial[32] = {};
    ASSERT_EQ(ZQ_GetDeviceInfoDetail(0, nullptr, nullptr, nullptr, nullptr, serial, nullptr, nullptr),
              ZQ_SUCCESS);
    EXPECT_STREQ(serial, "ZQ0002");
    control("plug 1");
    EXPECT_EQ(listed(), 2u);
    // A chip that was never plugged joins at the next port.
    control("plug 3");
    EXPECT_EQ(listed(), 3u);
}

// replug brings back a chip that is off the bus.
TEST_F(ControlHotplug, ReplugPlugsAChipThatIsOff) {
    control("unplug 2");
    ASSERT_EQ(listed(), 1u);
    control("replug 2");
    EXPECT_EQ(listed(), 2u);
}

TEST_F(ControlHotplug, ClientsHearOfUnplugPlugAndReplug) {
    ASSERT_EQ(ZQ_SetHotplugCallback(&hotplug_recorder::callback, &recorder, 0), 1);
    // The two chips present are announced to the new client first.
    ASSERT_TRUE(eventually([&] { return recorder.count(true) == 2; }, 10s));
    control("unplug 2");
    ASSERT_TRUE(eventually([&] { return recorder.count(false) == 1; }, 10s));
    EXPECT_EQ(recorder.calls().back().serial, "ZQ0002");
    control("plug 2");
    ASSERT_TRUE(eventually([&] { return recorder.count(true) == 3; }, 10s));
    EXPECT_EQ(recorder.calls().back().serial, "ZQ0002");
    control("replug 1");
    ASSERT_TRUE(eventually([&] { return recorder.count(false) == 2 && recorder.count(true) == 4; }, 10s));
    EXPECT_EQ(listed(), 2u);
}

// An open chip that is unplugged answers with failures; once plugged again it opens anew.
TEST_F(ControlHotplug, OpenHandleOfAnUnpluggedChipFailsUntilItComesBack) {
    ZQ_HANDLE handle = nullptr;
    ASSERT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &handle), ZQ_SUCCESS);
    std::vector<uint8_t> record(4064);
    ASSERT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_SUCCESS);
    control("unplug 1");
    EXPECT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_DEVICE_GONE);
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    control("plug 1");
    ASSERT_EQ(listed(), 2u);
    ASSERT_EQ(ZQ_Create(const_cast<char *>("ZQ0001"), ZQ_MATCH_SERIAL, &handle), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
}

// The chip keeps the record the library wrote, and after a re-plug it enumerates with the ids
// and strings that record names, as the chip does.
TEST_F(ControlHotplug, ReplugEnumeratesWithTheRecordTheLibraryWrote) {
    ZQ_HANDLE handle = nullptr;
    ASSERT_EQ(ZQ_Create(const_cast<char *>("ZQ0001"), ZQ_MATCH_SERIAL, &handle), ZQ_SUCCESS);
    std::vector<uint8_t> image(ZQ_CONFIG_RECORD_SIZE);
    ASSERT_EQ(ZQ_GetChipConfiguration(handle, image.data()), ZQ_SUCCESS);
    std::string error;
    auto record = zq::record::ConfigRecord::FromImage(image, &error);
    ASSERT_TRUE(record) << error;
    zq::record::SetVendorId(*record, 0x1d50);
    ASSERT_TRUE(zq::record::PutStringDescriptorUtf8(*record, zq::record::StringSlot::kProduct,
                                                    "Edited Bridge", &error));
    ASSERT_EQ(ZQ_SetChipConfiguration(handle, record->Image().data()), ZQ_SUCCESS);
    ASSERT_EQ(ZQ_Close(handle), ZQ_SUCCESS);

    control("replug 1");
    ASSERT_EQ(listed(), 2u);
    bool found = false;
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t vid_pid = 0;
        char serial[32] = {}, product[32] = {};
        ASSERT_EQ(ZQ_GetDeviceInfoDetail(i, nullptr, nullptr, &vid_pid, nullptr, serial, product, nullptr),
                  ZQ_SUCCESS);
        if (std::strcmp(serial, "ZQ0001") != 0)
            continue;
        found = true;
        EXPECT_EQ(vid_pid, 0x1d503124u);
        EXPECT_STREQ(product, "Edited Bridge");
    }
    EXPECT_TRUE(found);
}

} // namespace
