// SPDX-License-Identifier: MIT
// The virtual chip as a host's USB stack sees it through the real libusb: the standard requests
// every device answers, the binary object store, strings in the listed language, the interface
// association and UVC class descriptors, and the high-speed forms.
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "testing/uvc_camera_descriptors.h"
#include "tests/library/virtual_chip_fixture.h"

namespace {

constexpr uint8_t fifo_in = 0x85;

class DeviceRequests : public zqtest::VirtualChipTest {
protected:
    void open(const vchip::device_spec &spec) {
        chip = plug(spec);
        ASSERT_EQ(libusb_init(&context), 0);
        handle = libusb_open_device_with_vid_pid(context, spec.vendor_id, spec.product_id);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        if (handle)
            libusb_close(handle);
        if (context)
            libusb_exit(context);
    }
    // The reply bytes, or the libusb error as a negative number.
    std::vector<uint8_t> in(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                            int *result = nullptr) {
        std::vector<uint8_t> data(length);
        const int n = libusb_control_transfer(handle, type, request, value, index, data.data(), length, 1000);
        if (result)
            *result = n;
        data.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return data;
    }
    uint16_t endpoint_status(uint8_t endpoint) {
        const auto d = in(0x82, LIBUSB_REQUEST_GET_STATUS, 0, endpoint, 2);
        return d.size() == 2 ? static_cast<uint16_t>(d[0] | d[1] << 8) : 0xFFFF;
    }

    std::shared_ptr<vchip::virtual_chip> chip;
    libusb_context *context = nullptr;
    libusb_device_handle *handle = nullptr;
};

struct request_case {
    const char *what;
    uint8_t type, request;
    uint16_t value, index, length;
    std::vector<uint8_t> reply; // empty: the device stalls
};

TEST_F(DeviceRequests, StandardRequestsAnswerAsChapterNineSays) {
    open(zqtest::chip_at_port(1));
    const request_case cases[] = {
        {"device status: bus powered, no wakeup", 0x80, 0, 0, 0, 2, {0, 0}},
        {"interface status", 0x81, 0, 0, 2, 2, {0, 0}},
        {"status of a missing interface", 0x81, 0, 0, 9, 2, {}},
        {"endpoint status", 0x82, 0, 0, fifo_in, 2, {0, 0}},
        {"status of a missing endpoint", 0x82, 0, 0, 0x87, 2, {}},
        {"configuration", 0x80, 8, 0, 0, 1, {1}},
        {"alternate setting of the streaming interface", 0x81, 10, 0, 1, 1, {0}},
        {"alternate setting of a missing interface", 0x81, 10, 0, 5, 1, {}},
        {"language list", 0x80, 6, 0x0300, 0, 255, {4, 3, 0x09, 0x04}},
        {"serial in English",
         0x80,
         6,
         0x0303,
         0x0409,
         255,
         {14, 3, 'Z', 0, 'Q', 0, '0', 0, '0', 0, '0', 0, '1', 0}},
        {"serial in a language the chip does not list", 0x80, 6, 0x0303, 0x0407, 255, {}},
        {"device qualifier at SuperSpeed", 0x80, 6, 0x0600, 0, 10, {}},
        {"unknown request", 0x80, 0x42, 0, 0, 2, {}},
    };
    for (const request_case &c : cases) {
        int result = 0;
        const auto reply = in(c.type, c.request, c.value, c.index, c.length, &result);
        if (c.reply.empty())
            EXPECT_EQ(result, LIBUSB_ERROR_PIPE) << c.what;
        else
            EXPECT_EQ(reply, c.reply) << c.what;
    }
}

TEST_F(DeviceRequests, SetInterfaceAndConfigurationAreRemembered) {
    open(zqtest::chip_at_port(1));
    ASSERT_EQ(libusb_claim_interface(handle, 1), 0);
    EXPECT_EQ(libusb_set_interface_alt_setting(handle, 1, 0), 0);
    EXPECT_NE(libusb_set_interface_alt_setting(handle, 1, 1), 0) << "the streaming interface has one setting";
    libusb_release_interface(handle, 1);
    EXPECT_EQ(libusb_control_transfer(handle, 0x00, LIBUSB_REQUEST_SET_CONFIGURATION, 0, 0, nullptr, 0, 1000),
              0);
    EXPECT_EQ(in(0x80, LIBUSB_REQUEST_GET_CONFIGURATION, 0, 0, 1), (std::vector<uint8_t>{0}));
    int result = 0;
    in(0x81, LIBUSB_REQUEST_GET_INTERFACE, 0, 1, 1, &result);
    EXPECT_EQ(result, LIBUSB_ERROR_PIPE) << "no interface while unconfigured";
    EXPECT_EQ(libusb_control_transfer(handle, 0x00, LIBUSB_REQUEST_SET_CONFIGURATION, 1, 0, nullptr, 0, 1000),
              0);
    EXPECT_EQ(in(0x80, LIBUSB_REQUEST_GET_CONFIGURATION, 0, 0, 1), (std::vector<uint8_t>{1}));
    EXPECT_EQ(libusb_control_transfer(handle, 0x00, LIBUSB_REQUEST_SET_CONFIGURATION, 2, 0, nullptr, 0, 1000),
              LIBUSB_ERROR_PIPE);
}

// A stalled endpoint shows its halt in GET_STATUS until the host clears it, by usbfs or by
// CLEAR_FEATURE; SET_FEATURE halts it.
TEST_F(DeviceRequests, EndpointHaltFollowsStallsAndFeatureRequests) {
    open(zqtest::chip_at_port(1));
    ASSERT_EQ(libusb_claim_interface(handle, 2), 0);
    chip->queue_in(fifo_in, std::vector<uint8_t>(16, 7));
    chip->fail_transfers(fifo_in, -EPIPE);
    uint8_t buffer[64];
    int transferred = 0;
    EXPECT_EQ(libusb_bulk_transfer(handle, fifo_in, buffer, sizeof buffer, &transferred, 1000),
              LIBUSB_ERROR_PIPE);
    EXPECT_EQ(endpoint_status(fifo_in), 1);
    EXPECT_EQ(libusb_clear_halt(handle, fifo_in), 0);
    EXPECT_EQ(endpoint_status(fifo_in), 0);
    EXPECT_EQ(libusb_bulk_transfer(handle, fifo_in, buffer, sizeof buffer, &transferred, 1000), 0);
    EXPECT_EQ(transferred, 16);

    EXPECT_EQ(libusb_control_transfer(handle, 0x02, LIBUSB_REQUEST_SET_FEATURE, 0, fifo_in, nullptr, 0, 1000),
              0);
    EXPECT_EQ(endpoint_status(fifo_in), 1);
    EXPECT_EQ(libusb_bulk_transfer(handle, fifo_in, buffer, sizeof buffer, &transferred, 1000),
              LIBUSB_ERROR_PIPE);
    EXPECT_EQ(
        libusb_control_transfer(handle, 0x02, LIBUSB_REQUEST_CLEAR_FEATURE, 0, fifo_in, nullptr, 0, 1000), 0);
    EXPECT_EQ(endpoint_status(fifo_in), 0);
    libusb_release_interface(handle, 2);
}

// A chip told to drop off the bus after N bytes moves exactly N bytes: the transfer that reaches
// the limit is cut short with a bus error, then the chip leaves the bus on its own.
TEST_F(DeviceRequests, DropAfterCutsTheTransferAtTheLimitAndTakesTheChipOff) {
    open(zqtest::chip_at_port(1));
    ASSERT_EQ(libusb_claim_interface(handle, 2), 0);
    chip->set_out_sink(0x05, [](const std::vector<uint8_t> &) { return vchip::reply{}; });
    chip->drop_after(100);
    std::vector<uint8_t> bytes(60, 0x5a);
    int transferred = 0;
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x05, bytes.data(), 60, &transferred, 1000), 0);
    EXPECT_EQ(transferred, 60);
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x05, bytes.data(), 60, &transferred, 1000), LIBUSB_ERROR_IO);
    EXPECT_EQ(transferred, 40);
    EXPECT_EQ(chip->received(0x05).size(), 100u);
    EXPECT_TRUE(zqtest::eventually([&] { return access("/sys/bus/usb/devices/1-1", F_OK) != 0; }));
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x05, bytes.data(), 60, &transferred, 1000),
              LIBUSB_ERROR_NO_DEVICE);
}

// The chip that drops off is off the bus at once: the transfer after the one cut short is
// refused (the kernel fails URBs of a device that is gone), and the bytes the chip had looped
// back but not sent are counted as lost, also those of the transfer that was cut short.
TEST_F(DeviceRequests, ChipThatDropsRefusesTheNextTransferAtOnceAndCountsWhatItHeld) {
    open(zqtest::chip_at_port(1));
    ASSERT_EQ(libusb_claim_interface(handle, 2), 0);
    chip->drop_after(100); // OUT 0x05 loops back to IN 0x85 by default
    std::vector<uint8_t> bytes(60, 0x5a);
    int transferred = 0;
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x05, bytes.data(), 60, &transferred, 1000), 0);
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x05, bytes.data(), 60, &transferred, 1000), LIBUSB_ERROR_IO);
    EXPECT_EQ(transferred, 40);
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x05, bytes.data(), 60, &transferred, 1000),
              LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(libusb_bulk_transfer(handle, fifo_in, bytes.data(), 60, &transferred, 1000),
              LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(chip->lost_in_bytes(), 100u);
    EXPECT_EQ(chip->pending_in_bytes(fifo_in), 0u);
}

// Unplugging loses what the chip held for the host.
TEST_F(DeviceRequests, UnpluggedChipCountsTheBytesItHeldAsLost) {
    open(zqtest::chip_at_port(1));
    chip->queue_in(fifo_in, std::vector<uint8_t>(700, 1));
    chip->queue_in(fifo_in, std::vector<uint8_t>(24, 2));
    bus->unplug(chip);
    EXPECT_EQ(chip->lost_in_bytes(), 724u);
}

// An interface belongs to the descriptor (the libusb handle) that claimed it, as with usbfs: a
// claim through another descriptor fails with EBUSY, a transfer claims an unclaimed interface
// on its own, and closing a descriptor releases what it held.
TEST_F(DeviceRequests, InterfacesBelongToTheDescriptorThatClaimedThem) {
    open(zqtest::chip_at_port(1));
    libusb_device_handle *other = nullptr;
    ASSERT_EQ(libusb_open(libusb_get_device(handle), &other), 0);
    ASSERT_EQ(libusb_claim_interface(other, 2), 0);
    EXPECT_EQ(libusb_claim_interface(handle, 2), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(libusb_claim_interface(handle, 0), 0) << "another interface is free";
    chip->queue_in(fifo_in, std::vector<uint8_t>(16, 7));
    uint8_t buffer[64];
    int transferred = 0;
    EXPECT_NE(libusb_bulk_transfer(handle, fifo_in, buffer, sizeof buffer, &transferred, 200), 0)
        << "a transfer on the other descriptor's interface";
    EXPECT_EQ(chip->pending_in_bytes(fifo_in), 16u);
    libusb_close(other); // releases interface 2
    // umockdev notices the closed descriptor on its own thread, a moment later.
    ASSERT_TRUE(zqtest::eventually([&] {
        return libusb_bulk_transfer(handle, fifo_in, buffer, sizeof buffer, &transferred, 1000) == 0;
    })) << "claims interface 2 on its own";
    EXPECT_EQ(transferred, 16);
    ASSERT_EQ(libusb_open(libusb_get_device(handle), &other), 0);
    EXPECT_EQ(libusb_claim_interface(other, 2), LIBUSB_ERROR_BUSY);
    libusb_close(other);
    EXPECT_EQ(chip->claimed_interfaces(), (std::set<int>{0, 2}));
}

TEST_F(DeviceRequests, BinaryObjectStoreNamesTheSuperSpeedCapability) {
    open(zqtest::chip_at_port(1));
    libusb_bos_descriptor *bos = nullptr;
    ASSERT_EQ(libusb_get_bos_descriptor(handle, &bos), 0);
    ASSERT_EQ(bos->bNumDeviceCaps, 2);
    libusb_usb_2_0_extension_descriptor *usb2 = nullptr;
    ASSERT_EQ(libusb_get_usb_2_0_extension_descriptor(context, bos->dev_capability[0], &usb2), 0);
    EXPECT_EQ(usb2->bmAttributes & LIBUSB_BM_LPM_SUPPORT, LIBUSB_BM_LPM_SUPPORT);
    libusb_free_usb_2_0_extension_descriptor(usb2);
    libusb_ss_usb_device_capability_descriptor *ss = nullptr;
    ASSERT_EQ(libusb_get_ss_usb_device_capability_descriptor(context, bos->dev_capability[1], &ss), 0);
    EXPECT_EQ(ss->wSpeedSupported,
              LIBUSB_FULL_SPEED_OPERATION | LIBUSB_HIGH_SPEED_OPERATION | LIBUSB_SUPER_SPEED_OPERATION);
    libusb_free_ss_usb_device_capability_descriptor(ss);
    libusb_free_bos_descriptor(bos);
}

// The UVC function: an interface association over the video interfaces, the VideoControl units
// the configurator looks for, and a streaming interface whose header names its bulk endpoint;
// every interface is named.
TEST_F(DeviceRequests, ConfigurationCarriesTheUvcFunction) {
    open(zqtest::chip_at_port(1));
    libusb_config_descriptor *config = nullptr;
    ASSERT_EQ(libusb_get_active_config_descriptor(libusb_get_device(handle), &config), 0);
    ASSERT_EQ(config->bNumInterfaces, 3);
    // The association stands before the first interface.
    ASSERT_GE(config->extra_length, 8);
    EXPECT_EQ(std::vector<uint8_t>(config->extra, config->extra + 8),
              (std::vector<uint8_t>{8, 11, 0, 2, 0x0E, 0x03, 0x00, config->extra[7]}));
    const libusb_interface_descriptor &control = config->interface[0].altsetting[0];
    const std::vector<uint8_t> vc(control.extra, control.extra + control.extra_length);
    // Header, camera terminal, processing unit, extension unit, output terminal.
    std::vector<uint8_t> subtypes;
    for (size_t at = 0; at + 2 < vc.size(); at += vc[at])
        subtypes.push_back(vc[at + 2]);
    EXPECT_EQ(subtypes, (std::vector<uint8_t>{1, 2, 5, 6, 3}));
    EXPECT_EQ(vchip::extension_unit_id(vc), vchip::default_extension_unit_id);
    const libusb_interface_descriptor &streaming = config->interface[1].altsetting[0];
    ASSERT_EQ(streaming.bNumEndpoints, 1);
    EXPECT_EQ(streaming.endpoint[0].bEndpointAddress, vchip::video_endpoint);
    ASSERT_GE(streaming.extra_length, 14);
    EXPECT_EQ(streaming.extra[2], 0x01) << "input header first";
    EXPECT_EQ(streaming.extra[6], vchip::video_endpoint) << "the header names the endpoint";
    const char *names[] = {"ZQ312 Video Control", "ZQ312 Video Streaming", "ZQ312 Configuration"};
    for (int i = 0; i < 3; ++i) {
        unsigned char text[64] = {};
        ASSERT_GT(libusb_get_string_descriptor_ascii(handle, config->interface[i].altsetting[0].iInterface,
                                                     text, sizeof text),
                  0);
        EXPECT_STREQ(reinterpret_cast<char *>(text), names[i]);
    }
    libusb_free_config_descriptor(config);
}

// At high speed the chip reports USB 2.10, a 64-byte control endpoint, 512-byte bulk packets
// without SuperSpeed companions, and answers the device qualifier and other-speed requests.
TEST_F(DeviceRequests, HighSpeedAnswersWithTheHighSpeedForms) {
    auto spec = zqtest::chip_at_port(1);
    spec.speed_mbps = 480;
    open(spec);
    libusb_device_descriptor device{};
    ASSERT_EQ(libusb_get_device_descriptor(libusb_get_device(handle), &device), 0);
    EXPECT_EQ(device.bcdUSB, 0x0210);
    EXPECT_EQ(device.bMaxPacketSize0, 64);
    libusb_config_descriptor *config = nullptr;
    ASSERT_EQ(libusb_get_active_config_descriptor(libusb_get_device(handle), &config), 0);
    const libusb_interface_descriptor &vendor = config->interface[2].altsetting[0];
    ASSERT_EQ(vendor.bNumEndpoints, 3);
    EXPECT_EQ(vendor.endpoint[1].wMaxPacketSize, 512);
    EXPECT_EQ(vendor.endpoint[1].extra_length, 0) << "no SuperSpeed companion";
    libusb_free_config_descriptor(config);
    EXPECT_EQ(in(0x80, 6, 0x0600, 0, 10),
              (std::vector<uint8_t>{10, 6, 0x10, 0x02, 0xEF, 0x02, 0x01, 64, 1, 0}));
    const auto other = in(0x80, 6, 0x0700, 0, 9);
    ASSERT_EQ(other.size(), 9u);
    EXPECT_EQ(other[1], 7);
    libusb_bos_descriptor *bos = nullptr;
    ASSERT_EQ(libusb_get_bos_descriptor(handle, &bos), 0) << "a USB 3 device keeps its BOS at high speed";
    libusb_free_bos_descriptor(bos);
}

} // namespace
