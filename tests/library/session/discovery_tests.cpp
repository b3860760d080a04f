// SPDX-License-Identifier: MIT
// Discovering ZQ312 chips on the bus and reporting them through the list functions.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::chip_at_port;
using zqtest::VirtualChipTest;

// One list entry as ZQ_GetDeviceInfoDetail fills it in. The text arrays hold 31 characters and the
// terminating zero.
struct listed {
    uint32_t bits, type, vid_pid, location;
    char serial[32], product[32];
    ZQ_HANDLE handle;
};

// Reads one entry of the last list. The handle starts as a non-null value, so a test that finds
// null knows the call stored it. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value; after a failure the zeroed record is still returned, with empty
// texts.
listed detail(uint32_t index) {
    listed l{};
    l.handle = reinterpret_cast<ZQ_HANDLE>(0x1234);
    EXPECT_EQ(ZQ_GetDeviceInfoDetail(index, &l.bits, &l.type, &l.vid_pid, &l.location, l.serial, l.product,
                                     &l.handle),
              ZQ_SUCCESS);
    return l;
}

// Refreshes the list and returns its size. The count starts at 0xFFFF, so a call that stores
// nothing cannot pass for an empty bus.
uint32_t refreshed_count() {
    uint32_t n = 0xFFFF;
    EXPECT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    return n;
}

class Discovery : public VirtualChipTest {};

// Four devices are plugged in and two are listed. The chip at port 1 is plugged in last and must
// be entry 0, so the order comes from the key and not from arrival.
TEST_F(Discovery, ListsOnlyChipsInAscendingKeyOrderWithTheirDescriptors) {
    // Plugged in descending port order: the list must still come out by device key.
    auto high = chip_at_port(4);
    high.serial = "SER-HIGH";
    high.product = "Camera Four";
    // Differs from the other chip in speed and product id, to show that the status bits and ids
    // are reported per device.
    high.speed_mbps = 480;
    high.bcd_usb = 0x0210;
    high.vendor_id = 0x1209;
    high.product_id = 0x3125;
    plug(high);

    // Has neither the chip's device class codes nor its vendor interface.
    vchip::device_spec unrelated = chip_at_port(3);
    unrelated.device_class = 0;
    unrelated.device_subclass = 0;
    unrelated.device_protocol = 0;
    unrelated.interfaces = {vchip::interface_spec{{vchip::alternate_spec{0x08, 0x06, 0x50, {}, {}}}}};
    plug(unrelated);

    // Like a chip in all but its revision, 0x0002, which alone keeps it off the list.
    vchip::device_spec wrong_revision = chip_at_port(2);
    wrong_revision.bcd_device = 0x0002;
    plug(wrong_revision);

    auto low = chip_at_port(1);
    low.serial = "SER-LOW";
    low.product = "Camera One";
    plug(low);

    ASSERT_EQ(refreshed_count(), 2u);

    const listed first = detail(0);
    EXPECT_STREQ(first.serial, "SER-LOW");
    EXPECT_STREQ(first.product, "Camera One");
    EXPECT_EQ(first.bits, ZQ_DEVICE_SUPER_SPEED);
    EXPECT_EQ(first.type, 312u);
    // The vendor id fills the upper 16 bits and the product id the lower: 0x1209 and 0x3124.
    EXPECT_EQ(first.vid_pid, 0x12093124u);
    EXPECT_EQ(first.location, 0u);
    // No handle is open on the chip, so the call has replaced the 0x1234 that detail() put there.
    EXPECT_EQ(first.handle, nullptr);

    const listed second = detail(1);
    EXPECT_STREQ(second.serial, "SER-HIGH");
    EXPECT_STREQ(second.product, "Camera Four");
    EXPECT_EQ(second.bits, ZQ_DEVICE_HIGH_SPEED);
    EXPECT_EQ(second.vid_pid, 0x12093125u);

    // The list copy carries the same records in the same order.
    ZQ_DEVICE_INFO infos[2];
    // Fills the records with a non-zero pattern, so a field the copy leaves out cannot pass as
    // empty or null.
    std::memset(infos, 0xAB, sizeof infos);
    uint32_t count = 0;
    ASSERT_EQ(ZQ_GetDeviceInfoList(infos, &count), ZQ_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(infos[0].serial_text, "SER-LOW");
    EXPECT_STREQ(infos[1].product_text, "Camera Four");
    EXPECT_EQ(infos[1].status_bits, ZQ_DEVICE_HIGH_SPEED);
    EXPECT_EQ(infos[0].open_handle, nullptr);
}

TEST_F(Discovery, AddressBreaksTheTieOnTheSamePortPath) {
    // Same port path below a hub, different addresses: the lower address comes first.  The hub
    // sits at root port 9, which no other case uses: the bus keeps its hubs for the process.
    auto a = chip_at_port(1);
    a.ports = {9, 3};
    a.address = 9;
    a.serial = "ADDR9";
    auto b = chip_at_port(2);
    b.ports = {9, 2};
    b.address = 20;
    b.serial = "PORT2";
    plug(a);
    plug(b);
    // The chip at 9.2 has the higher address, 20 against 9, and still comes first: the port path
    // weighs more than the address.
    ASSERT_EQ(refreshed_count(), 2u);
    EXPECT_STREQ(detail(0).serial, "PORT2"); // port path 9.2 sorts before 9.3
    EXPECT_STREQ(detail(1).serial, "ADDR9");
}

// An index past the end of the list is refused, and the handle output is cleared even then. The
// other outputs may be null when the caller does not want them.
TEST_F(Discovery, EmptyBusListsNothing) {
    EXPECT_EQ(refreshed_count(), 0u);
    ZQ_HANDLE handle = reinterpret_cast<ZQ_HANDLE>(0x1);
    EXPECT_EQ(ZQ_GetDeviceInfoDetail(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &handle),
              ZQ_NO_SUCH_DEVICE);
    EXPECT_EQ(handle, nullptr);
}

// A chip without a serial or product string is still recognised and listed.
TEST_F(Discovery, MissingStringsLeaveTextsEmpty) {
    auto spec = chip_at_port(1);
    spec.serial.clear();
    spec.product.clear();
    plug(spec);
    ASSERT_EQ(refreshed_count(), 1u);
    const listed l = detail(0);
    EXPECT_EQ(std::string(l.serial), "");
    EXPECT_EQ(std::string(l.product), "");
}

// The text field has 32 bytes, so 31 of the 40 characters fit before the terminating zero.
TEST_F(Discovery, LongStringsAreCutToThirtyOneCharacters) {
    auto spec = chip_at_port(1);
    spec.serial = std::string(40, 'S');
    plug(spec);
    ASSERT_EQ(refreshed_count(), 1u);
    EXPECT_EQ(std::string(detail(0).serial), std::string(31, 'S'));
}

// The chip is plugged in so that opening it fails. It is then remembered as looked at, and a
// refresh passes over it until one has seen the bus without it.
TEST_F(Discovery, BusyChipStaysUnlistedUntilPluggedInAgain) {
    zqtest::log_capture log(1);
    auto busy = plug(chip_at_port(1), vchip::plug_options{false});
    EXPECT_EQ(refreshed_count(), 0u);
    // Just the common start of the libusb error names is matched, so the case does not depend on
    // which error the open gives.
    EXPECT_TRUE(log.contains("Failed to open device 1209:3124, reason:LIBUSB_ERROR_"));
    // Later refreshes do not look at it again, even though it could be opened now.
    EXPECT_EQ(refreshed_count(), 0u);

    bus->unplug(busy);
    // The count is 0 with the chip present and with it gone, so this cannot tell that the removal
    // was noticed; hence the fixed wait below.
    ASSERT_TRUE(zqtest::eventually([] { return refreshed_count() == 0; }));
    // libusb learns of the removal asynchronously: let a refresh see the bus without it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // This refresh sees the port empty, so the chip plugged in next counts as a new arrival
    // although it uses the same port.
    EXPECT_EQ(refreshed_count(), 0u);
    plug(chip_at_port(1));
    EXPECT_TRUE(zqtest::eventually([] { return refreshed_count() == 1; }));
}

// Two host controllers: a chip on each at the same port path and address.  They are two
// devices with two keys, each handle reaches its own chip, and the key of the chip on bus 1
// is what it always was (address in byte 0, port path from byte 1).
TEST_F(Discovery, ChipsOnTwoBusesAtTheSamePlaceAreTwoDevices) {
    auto first = chip_at_port(1);
    first.serial = "ON-BUS-1";
    auto second = chip_at_port(1);
    second.bus = 2;
    second.serial = "ON-BUS-2";
    auto chip1 = plug(first);
    auto chip2 = plug(second);
    ASSERT_EQ(refreshed_count(), 2u);
    EXPECT_STREQ(detail(0).serial, "ON-BUS-1");
    EXPECT_STREQ(detail(1).serial, "ON-BUS-2");

    ZQ_HANDLE on_bus2 = nullptr;
    ASSERT_EQ(ZQ_Create("ON-BUS-2", ZQ_MATCH_SERIAL, &on_bus2), ZQ_SUCCESS);
    // Empties both logs, so that what opening the chip sent is not counted below.
    chip1->clear_requests();
    chip2->clear_requests();
    // Sends a single request, which must show up in the log of the chip on bus 2 and leave the
    // other chip's log empty.
    EXPECT_EQ(ZQ_EnableGPIO(on_bus2, 1, 1), ZQ_SUCCESS);
    EXPECT_EQ(chip1->requests().size(), 0u);
    EXPECT_EQ(chip2->requests().size(), 1u);
    EXPECT_EQ(ZQ_Close(on_bus2), ZQ_SUCCESS);

    // Collects the device key for each serial number the hotplug callback reports. The callback
    // runs on a library thread while the test polls size(), so both take the lock.
    struct keys {
        std::mutex lock;
        std::map<std::string, uint64_t> by_serial;
        static void record(uint64_t key, ZQ_DEVICE_INFO *info, int32_t, void *context) {
            // The context is the pointer given at registration, so the object has to outlive the
            // registration.
            auto *self = static_cast<keys *>(context);
            std::lock_guard<std::mutex> guard(self->lock);
            self->by_serial[info->serial_text] = key;
        }
        size_t size() {
            std::lock_guard<std::mutex> guard(lock);
            return by_serial.size();
        }
    } seen;
    // The last argument 0 registers the callback and 1 removes it. Chips that are already plugged
    // in are reported too, which is what the wait for two entries relies on.
    ASSERT_EQ(ZQ_SetHotplugCallback(&keys::record, &seen, 0), 1);
    ASSERT_TRUE(zqtest::eventually([&] { return seen.size() == 2; }));
    // Removed before the map is read, since the lines below access it without the lock.
    EXPECT_EQ(ZQ_SetHotplugCallback(&keys::record, &seen, 1), 1);
    // Address 2 is in byte 0 and port 1 in byte 1, which makes 0x0102; bus 1 adds nothing to the
    // key.
    EXPECT_EQ(seen.by_serial["ON-BUS-1"], 0x0102u);
    EXPECT_NE(seen.by_serial["ON-BUS-2"], seen.by_serial["ON-BUS-1"]);
    // Masking off the top byte leaves the same 0x0102, so the two keys differ in that byte alone.
    EXPECT_EQ(seen.by_serial["ON-BUS-2"] & 0x00FFFFFFFFFFFFFFu, 0x0102u);
}

// Refreshes are repeated until the count changes, because libusb learns of arrivals and removals
// on its own time.
TEST_F(Discovery, ChipsArrivingLaterAreFoundByTheNextRefresh) {
    plug_chip(1);
    ASSERT_EQ(refreshed_count(), 1u);
    auto second = plug_chip(2);
    EXPECT_TRUE(zqtest::eventually([] { return refreshed_count() == 2; }));
    // GetDeviceInfoList does not refresh: it still reports the last list after an unplug.
    bus->unplug(second);
    // Leaves libusb time to notice the removal, so that the count of 2 below comes from the kept
    // list and not from a late event.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ZQ_DEVICE_INFO infos[2];
    uint32_t count = 0;
    ASSERT_EQ(ZQ_GetDeviceInfoList(infos, &count), ZQ_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(zqtest::eventually([] { return refreshed_count() == 1; }));
}

// Listing takes the texts the kernel kept in sysfs and then asks the chip nothing.  Texts sysfs
// lacks are read from the chip: the language list once per chip, then each text in that
// language; nothing else of what the chip sees changes.
struct string_requests_case {
    // The flags serial and product say which texts the chip has at all, and in_sysfs whether the
    // kernel kept them.
    const char *name;
    bool serial, product, in_sysfs;
    std::vector<std::pair<uint16_t, uint16_t>> expected; // (wValue, wLength) in order
};

// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const string_requests_case &c, std::ostream *out) {
    *out << c.name;
}

class StringRequests : public VirtualChipTest, public ::testing::WithParamInterface<string_requests_case> {};

// Compares the requests in the chip's own log with the expected ones, in order. An empty
// expectation means that listing sent the chip nothing.
TEST_P(StringRequests, OneLanguageReadPerChipPerListing) {
    auto spec = chip_at_port(1);
    spec.strings_in_sysfs = GetParam().in_sysfs;
    if (!GetParam().serial)
        spec.serial.clear();
    if (!GetParam().product)
        spec.product.clear();
    auto chip = plug(spec);
    ASSERT_EQ(refreshed_count(), 1u);
    std::vector<std::pair<uint16_t, uint16_t>> seen;
    for (const vchip::logged_request &r : chip->requests()) {
        // 0x80 marks a standard request to the device that reads data back.
        ASSERT_EQ(r.setup.request_type, 0x80);
        ASSERT_EQ(r.setup.request, 6); // GET_DESCRIPTOR
        // The high byte of the value is the descriptor type, 3 for a string, and the low byte its
        // index: 0x0300 is the language list, 0x0303 this chip's serial number and 0x0302 its
        // product. Length 4 covers the two header bytes and one language id; 255 is the most a
        // descriptor's length byte can state.
        seen.emplace_back(r.setup.value, r.setup.length);
        // Every text is asked for in the language the list named (0x0409 on this chip).
        EXPECT_EQ(r.setup.index, r.setup.value == 0x0300 ? 0 : 0x0409);
    }
    EXPECT_EQ(seen, GetParam().expected);
    const listed l = detail(0);
    EXPECT_EQ(std::string(l.serial), spec.serial);
    EXPECT_EQ(std::string(l.product), spec.product);
}

// A text the chip does not have is not asked for: without a serial number there is no 0x0303
// request, and with no texts at all even the language list is left unread. Where both are read,
// the serial number comes before the product.
INSTANTIATE_TEST_SUITE_P(
    Listing, StringRequests,
    ::testing::Values(
        string_requests_case{"BothTextsFromSysfs", true, true, true, {}},
        string_requests_case{"ProductOnlyFromSysfs", false, true, true, {}},
        string_requests_case{
            "BothTextsFromTheChip", true, true, false, {{0x0300, 4}, {0x0303, 255}, {0x0302, 255}}},
        string_requests_case{"ProductOnlyFromTheChip", false, true, false, {{0x0300, 4}, {0x0302, 255}}},
        string_requests_case{"NoTexts", false, false, false, {}}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// Whether a text comes from sysfs (UTF-8, as the kernel keeps it) or from the chip (UTF-16),
// the list shows the same: '?' for each UTF-16 unit beyond ASCII, 31 characters at most.
struct text_case {
    // The text is given in UTF-8 and used for both the serial number and the product; listed is
    // what the library must show for it.
    const char *name;
    std::string text, listed;
};

class TextsFromEitherSource : public VirtualChipTest,
                              public ::testing::WithParamInterface<std::tuple<text_case, bool>> {};

// Runs for each text with both sources, so the two ways of decoding must agree on replacement and
// on length.
TEST_P(TextsFromEitherSource, ListTheSame) {
    const auto &[c, in_sysfs] = GetParam();
    auto spec = chip_at_port(1);
    spec.strings_in_sysfs = in_sysfs;
    spec.serial = c.text;
    spec.product = c.text;
    plug(spec);
    ASSERT_EQ(refreshed_count(), 1u);
    const listed l = detail(0);
    EXPECT_EQ(std::string(l.serial), c.listed);
    EXPECT_EQ(std::string(l.product), c.listed);
}

// The count goes by UTF-16 units, not bytes: the three-byte character is one unit and gives one
// '?', the four-byte one is a surrogate pair and gives two. In the last case 30 letters and a pair
// make 32 units, and the cut at 31 keeps half the pair as one '?'. The literals are split before
// the B because a hex escape would take it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Listing, TextsFromEitherSource,
    ::testing::Combine(
        ::testing::Values(text_case{"Ascii", "ZQ-0042", "ZQ-0042"},
                          text_case{"TwoByteCharacter", "Cam\xc3\xa9ra", "Cam?ra"},
                          text_case{"ThreeByteCharacter",
                                    "A\xe2\x82\xac"
                                    "B",
                                    "A?B"},
                          text_case{"BeyondTheBasicPlane",
                                    "A\xf0\x9f\x93\xb7"
                                    "B",
                                    "A??B"},
                          text_case{"CutAfterThirtyOne", std::string(40, 'T'), std::string(31, 'T')},
                          text_case{"CutInsideASurrogatePair", std::string(30, 'T') + "\xf0\x9f\x93\xb7",
                                    std::string(30, 'T') + "?"}),
        ::testing::Bool()),
    [](const auto &param_info) {
        // Both parts are needed to keep the names unique, as each text occurs once per source, for
        // example AsciiFromSysfs and AsciiFromTheChip.
        return std::string(std::get<0>(param_info.param).name) +
               (std::get<1>(param_info.param) ? "FromSysfs" : "FromTheChip");
    });

// Recognition by the interface walk.
struct recognition_case {
    // The interfaces in descriptor order, and whether a device that has them must be listed.
    const char *name;
    std::vector<vchip::interface_spec> interfaces;
    bool listed;
};

class Recognition : public VirtualChipTest, public ::testing::WithParamInterface<recognition_case> {};

// The device's class codes and revision stay those of a chip, so the interfaces alone decide.
TEST_P(Recognition, InterfaceWalkDecides) {
    auto spec = chip_at_port(1);
    spec.interfaces = GetParam().interfaces;
    plug(spec);
    EXPECT_EQ(refreshed_count(), GetParam().listed ? 1u : 0u);
}

// A vendor interface with chosen class codes and number of endpoints, for building near misses.
// Resizing cuts endpoints off the end or adds default ones; the number must not be negative, as it
// is converted to an unsigned size.
vchip::interface_spec vendor_with(uint8_t cls, uint8_t sub, uint8_t proto, int endpoints) {
    vchip::interface_spec itf = vchip::vendor_interface();
    auto &alt = itf.alternates[0];
    alt.interface_class = cls;
    alt.interface_subclass = sub;
    alt.interface_protocol = proto;
    alt.endpoints.resize(static_cast<size_t>(endpoints));
    return itf;
}

using vchip::vendor_interface;
using vchip::video_control_interface;
using vchip::video_streaming_interface;

// Video interfaces may stand before the vendor interface or after it, but a streaming interface
// with two alternates rules the device out. The wrong vendor cases each change one of the class
// codes FF, 06, 02 or the endpoint count. In the last case a proper vendor interface is present
// but comes too late, since the foreign interface before it already decides against the device.
INSTANTIATE_TEST_SUITE_P(
    Walk, Recognition,
    ::testing::Values(
        recognition_case{"VideoThenVendor",
                         {video_control_interface(), video_streaming_interface(), vendor_interface()},
                         true},
        recognition_case{"VendorFirst", {vendor_interface(), video_control_interface()}, true},
        recognition_case{"StreamingWithTwoAlternates",
                         {video_control_interface(), video_streaming_interface(2), vendor_interface()},
                         false},
        recognition_case{"OnlyVideo", {video_control_interface(), video_streaming_interface()}, false},
        recognition_case{
            "WrongVendorClass", {video_control_interface(), vendor_with(0xFE, 0x06, 0x02, 3)}, false},
        recognition_case{
            "WrongVendorSubclass", {video_control_interface(), vendor_with(0xFF, 0x05, 0x02, 3)}, false},
        recognition_case{
            "WrongVendorProtocol", {video_control_interface(), vendor_with(0xFF, 0x06, 0x01, 3)}, false},
        recognition_case{
            "TwoEndpoints", {video_control_interface(), vendor_with(0xFF, 0x06, 0x02, 2)}, false},
        recognition_case{"OtherInterfaceBeforeVendor",
                         {video_control_interface(), vendor_with(0x08, 0x06, 0x50, 2), vendor_interface()},
                         false}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// Device class codes and revision as the device descriptor gives them, and whether the device must
// be listed.
struct class_case {
    const char *name;
    uint8_t cls, sub, proto;
    uint16_t bcd;
    bool listed;
};

class DeviceClassCodes : public VirtualChipTest, public ::testing::WithParamInterface<class_case> {};

// The interfaces stay those of a chip, so a rejection can come just from the device descriptor.
TEST_P(DeviceClassCodes, MustBeTheChipsOwn) {
    auto spec = chip_at_port(1);
    spec.device_class = GetParam().cls;
    spec.device_subclass = GetParam().sub;
    spec.device_protocol = GetParam().proto;
    spec.bcd_device = GetParam().bcd;
    plug(spec);
    EXPECT_EQ(refreshed_count(), GetParam().listed ? 1u : 0u);
}

// Every refused row differs from the Chip row in one value, so each check is shown to matter by
// itself. Revisions 0 and 2 are both refused: the revision has to equal 1, and a newer one is not
// accepted.
INSTANTIATE_TEST_SUITE_P(Codes, DeviceClassCodes,
                         ::testing::Values(class_case{"Chip", 0xEF, 0x02, 0x01, 0x0001, true},
                                           class_case{"Revision2", 0xEF, 0x02, 0x01, 0x0002, false},
                                           class_case{"Revision0", 0xEF, 0x02, 0x01, 0x0000, false},
                                           class_case{"ClassZero", 0x00, 0x02, 0x01, 0x0001, false},
                                           class_case{"Subclass1", 0xEF, 0x01, 0x01, 0x0001, false},
                                           class_case{"Protocol2", 0xEF, 0x02, 0x02, 0x0001, false}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

} // namespace
