// SPDX-License-Identifier: MIT
// Naming the device node and the udev rule when a chip cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device_access/access_hint.h"

namespace {

namespace fs = std::filesystem;

class FakeSysfs : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("zq312-sysfs-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(root); }
    void TearDown() override { fs::remove_all(root); }
    void device(const std::string &name, const std::string &cls, const std::string &bcd, int bus, int dev,
                const std::string &vendor = "1209", const std::string &product = "3124") {
        const fs::path dir = root / name;
        fs::create_directories(dir);
        auto put = [&](const char *attr, const std::string &value) {
            std::ofstream(dir / attr) << value << "\n";
        };
        put("idVendor", vendor);
        put("idProduct", product);
        put("bDeviceClass", cls);
        put("bDeviceSubClass", "02");
        put("bDeviceProtocol", "01");
        put("bcdDevice", bcd);
        put("busnum", std::to_string(bus));
        put("devnum", std::to_string(dev));
    }
};

TEST_F(FakeSysfs, NamesOnlyChipsWhoseNodeCannotBeOpened) {
    device("3-7", "ef", "0001", 3, 117);     // a chip; its node does not exist here
    device("3-8", "ef", "0002", 3, 118);     // other revision: not a chip of ours
    device("3-9", "00", "0001", 3, 119);     // other class
    device("3-7:1.0", "ef", "0001", 3, 117); // an interface directory, not a device
    const auto chips = device_access::find_inaccessible_chips(root.string());
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0].device_node, "/dev/bus/usb/003/117");
    const std::string hint = device_access::access_hint(chips);
    EXPECT_NE(hint.find("no permission to open /dev/bus/usb/003/117"), std::string::npos);
    EXPECT_NE(hint.find("70-zq312.rules"), std::string::npos);
    // Where the package installs the rule, so the user can look for it there.
    EXPECT_NE(hint.find("/lib/udev/rules.d"), std::string::npos) << hint;
}

// The packaged rule covers the project's ids; a board with ids of its own needs a local rule,
// and the hint says so instead of pointing at a rule that would not help.
TEST_F(FakeSysfs, ChipWithOtherIdsNeedsALocalRule) {
    device("2-1", "ef", "0001", 2, 5, "04b4", "00f3");
    device("2-2", "ef", "0001", 2, 6);
    const auto chips = device_access::find_inaccessible_chips(root.string());
    ASSERT_EQ(chips.size(), 2u);
    for (const auto &chip : chips) {
        const std::string hint = device_access::access_hint({chip});
        if (chip.device_node == "/dev/bus/usb/002/005") {
            EXPECT_NE(hint.find("04b4:00f3"), std::string::npos) << hint;
            EXPECT_NE(hint.find("local rule"), std::string::npos) << hint;
            EXPECT_NE(hint.find("ATTR{idVendor}==\"04b4\", ATTR{idProduct}==\"00f3\""), std::string::npos)
                << hint;
        } else {
            EXPECT_EQ(hint.find("local rule"), std::string::npos) << hint;
            EXPECT_NE(hint.find("70-zq312.rules"), std::string::npos) << hint;
        }
    }
}

TEST_F(FakeSysfs, NothingToSayWithoutChips) {
    EXPECT_TRUE(device_access::find_inaccessible_chips(root.string()).empty());
    EXPECT_TRUE(device_access::find_inaccessible_chips((root / "missing").string()).empty());
    EXPECT_EQ(device_access::access_hint({}), "");
}

} // namespace
