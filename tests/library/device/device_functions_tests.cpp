// SPDX-License-Identifier: MIT
// GPIO, control transfers, descriptors, ids, port reset and firmware-update mode.
#include <cstring>
#include <string>
#include <vector>

#include "tests/library/device/device_test_support.h"
#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::requests_of;

// Drives one opened chip through the exported calls and compares two views of the result: the
// status and output values the caller gets, and the requests the virtual chip logged. SetUp plugs
// the chip, opens list position 0 and empties the log, so a test that counts requests sees just
// its own. TearDown closes the handle, so the close must also succeed after a port reset or a DFU
// command. The GPIO cases reuse the fixture and run one test body over a table of pin words.
class DeviceFunctions : public zqtest::VirtualChipTest {
protected:
    void SetUp() override {
        chip = plug_chip(1);
        handle = open_index(0);
        ASSERT_NE(handle, nullptr);
        chip->clear_requests();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped at its assertion, so the handle can
        // still be null here.
        if (handle != nullptr) {
            EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        }
    }
    std::shared_ptr<vchip::virtual_chip> chip;
    ZQ_HANDLE handle = nullptr;
};

struct gpio_case {
    const char *name;
    ZQ_STATUS (*function)(ZQ_HANDLE, uint32_t, uint32_t);
    uint16_t w_value;
    uint32_t mask, values;
    // Expected payload, three bits per pin from pin 0 up: the upper bit of a group marks the pin
    // as selected by the mask, the lower two carry its value.
    uint16_t word;
};

// Test names and listings show the case name, never the bytes of the case.
void PrintTo(const gpio_case &c, std::ostream *os) {
    *os << c.name;
}

class GpioWords : public DeviceFunctions, public ::testing::WithParamInterface<gpio_case> {};

TEST_P(GpioWords, SendTheEncodedPinWord) {
    const gpio_case &c = GetParam();
    ASSERT_EQ(c.function(handle, c.mask, c.values), ZQ_SUCCESS);
    const auto sent = requests_of(*chip, 0x40, 2);
    // Exactly one request, so a call is not split by pin even when the mask selects several.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].setup.value, c.w_value);
    EXPECT_EQ(sent[0].setup.index, 0);
    // The word travels low byte first: 0x012C is sent as 2C 01.
    EXPECT_EQ(sent[0].out_data,
              (std::vector<uint8_t>{static_cast<uint8_t>(c.word & 0xFF), static_cast<uint8_t>(c.word >> 8)}));
}

// For level_all_pins, mask 7 selects three pins and values 2 raises only pin 1, giving the groups
// 100 101 100, which is 0x012C. Pull values take two bits a pin: 0x08 holds 2 for pin 1, so its
// group is 110 and the word 0x0030. Mask 0xFD leaves out pin 1 and its bits above pin 2 are
// dropped, giving 101 000 101, or 0x0145. An empty mask still sends a word, of zero.
INSTANTIATE_TEST_SUITE_P(Words, GpioWords,
                         ::testing::Values(gpio_case{"direction_pin0", &ZQ_EnableGPIO, 2, 1, 1, 0x0005},
                                           gpio_case{"level_all_pins", &ZQ_WriteGPIO, 1, 7, 2, 0x012C},
                                           gpio_case{"pull_pin1", &ZQ_SetGPIOPull, 3, 2, 0x08, 0x0030},
                                           gpio_case{"empty_mask", &ZQ_EnableGPIO, 2, 0, 0xFF, 0x0000},
                                           gpio_case{"mask_bits_above_pin2", &ZQ_WriteGPIO, 1, 0xFD, 0xFF,
                                                     0x0145}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

TEST_F(DeviceFunctions, GpioStateFollowsTheWordsAndReadsZeroExtended) {
    ASSERT_EQ(ZQ_EnableGPIO(handle, 0x3, 0x1), ZQ_SUCCESS); // pin 0 output, pin 1 input
    ASSERT_EQ(ZQ_WriteGPIO(handle, 0x1, 0x1), ZQ_SUCCESS);
    // Pin 1 is an input, so its level comes from outside; together with the driven pin 0 the read
    // gives 0x1 | 0x2 = 0x3.
    chip->set_external_levels(0x2);
    EXPECT_EQ(chip->gpio_directions(), 0x1);
    // Starts with all bits set because the chip answers with one byte: the upper 24 bits must be
    // cleared by the call, not left as they were.
    uint32_t levels = 0xFFFFFFFF;
    ASSERT_EQ(ZQ_ReadGPIO(handle, &levels), ZQ_SUCCESS);
    EXPECT_EQ(levels, 0x3u);
    const auto reads = requests_of(*chip, 0xC0, 2);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].setup.index, 0x1F);
    EXPECT_EQ(reads[0].setup.length, 1);
    EXPECT_EQ(ZQ_ReadGPIO(handle, nullptr), ZQ_BAD_ARGUMENT);
}

TEST_F(DeviceFunctions, RefusedGpioRequestsReportUnsupported) {
    // Stalls the GPIO request in both directions, and has to stay in force for all four calls
    // below.
    chip->add_control_fault(
        {[](const vchip::setup_packet &s) { return s.request == 2; }, vchip::fault::stall, 0, -1});
    uint32_t levels = 0;
    EXPECT_EQ(ZQ_EnableGPIO(handle, 1, 1), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_WriteGPIO(handle, 1, 1), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_SetGPIOPull(handle, 1, 1), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_ReadGPIO(handle, &levels), ZQ_UNSUPPORTED);
}

TEST_F(DeviceFunctions, ControlTransferMovesWLengthAndEchoesTheBufferLength) {
    chip->set_firmware_text("9.9.9-x");
    ZQ_CONTROL_SETUP setup{0xC0, 1, 0, 0, 44};
    std::vector<uint8_t> buffer(64, 0);
    uint32_t transferred = 0;
    ASSERT_EQ(ZQ_ControlTransfer(handle, setup, buffer.data(), 64, &transferred), ZQ_SUCCESS);
    // The count is the caller's buffer length, 64, although the setup packet asks for 44 bytes.
    // Callers cannot use it to learn how much the chip sent.
    EXPECT_EQ(transferred, 64u);
    // The firmware text starts at byte 28 of the version reply; its 7 characters end at byte 35,
    // inside the 44 requested.
    EXPECT_EQ(std::memcmp(&buffer[28], "9.9.9-x", 7), 0);

    // The same request ZQ_EnterDFUMode sends. It has no data stage, so a null buffer and a null
    // count are accepted.
    ZQ_CONTROL_SETUP dfu{0x40, 4, 2, 0, 0};
    EXPECT_EQ(ZQ_ControlTransfer(handle, dfu, nullptr, 0, nullptr), ZQ_SUCCESS);
    EXPECT_TRUE(chip->dfu_requested());
}

TEST_F(DeviceFunctions, ControlTransferRefusesAWLengthBeyondTheBuffer) {
    ZQ_CONTROL_SETUP setup{0xC0, 1, 0, 0, 44};
    uint8_t small[8] = {};
    EXPECT_EQ(ZQ_ControlTransfer(handle, setup, small, sizeof small, nullptr), ZQ_BAD_ARGUMENT);
    // The 44 bytes asked for would overrun the 8-byte buffer, so the refusal has to come before
    // anything is sent.
    EXPECT_TRUE(requests_of(*chip, 0xC0, 1).empty());
}

TEST_F(DeviceFunctions, ShortControlTransferIsAnIoFailure) {
    // The chip answers with 10 of the 44 bytes. A partial reply counts as a failure, not as a
    // shorter success.
    chip->add_control_fault(
        {[](const vchip::setup_packet &s) { return s.request == 1; }, vchip::fault::short_reply, 10});
    zqtest::log_capture log(1);
    ZQ_CONTROL_SETUP setup{0xC0, 1, 0, 0, 44};
    std::vector<uint8_t> buffer(44, 0);
    uint32_t transferred = 77;
    EXPECT_EQ(ZQ_ControlTransfer(handle, setup, buffer.data(), 44, &transferred), ZQ_IO_FAILED);
    // A failed transfer leaves the caller's count alone, so the marker 77 survives.
    EXPECT_EQ(transferred, 77u);
    EXPECT_TRUE(log.contains("Ctrl transfer req_type:C0 req:01 value:0000 index:0000 len:44 error:"));
}

TEST_F(DeviceFunctions, DescriptorsComeFromTheDevice) {
    const vchip::device_spec spec = chip->spec();
    ZQ_DEVICE_DESCRIPTOR device{};
    ASSERT_EQ(ZQ_GetDeviceDescriptor(handle, &device), ZQ_SUCCESS);
    EXPECT_EQ(device.bLength, 18);
    EXPECT_EQ(device.idVendor, spec.vendor_id);
    EXPECT_EQ(device.idProduct, spec.product_id);
    EXPECT_EQ(device.bDeviceClass, 0xEF);

    ZQ_CONFIGURATION_DESCRIPTOR config{};
    ASSERT_EQ(ZQ_GetConfigurationDescriptor(handle, &config), ZQ_SUCCESS);
    EXPECT_EQ(config.bNumInterfaces, spec.interfaces.size());
    EXPECT_EQ(config.MaxPower, spec.max_power);
    // The total covers the configuration descriptor with everything that follows it, not only its
    // own header.
    EXPECT_EQ(config.wTotalLength, vchip::configuration_descriptor(spec).size());

    ZQ_INTERFACE_DESCRIPTOR vendor{};
    ASSERT_EQ(ZQ_GetInterfaceDescriptor(handle, 2, &vendor), ZQ_SUCCESS);
    EXPECT_EQ(vendor.bInterfaceNumber, 2);
    EXPECT_EQ(vendor.bInterfaceClass, 0xFF);
    EXPECT_EQ(vendor.bNumEndpoints, 3);
    EXPECT_EQ(ZQ_GetInterfaceDescriptor(handle, 9, &vendor), ZQ_STALLED); // the chip has no interface 9

    ZQ_STRING_DESCRIPTOR text{};
    ASSERT_EQ(ZQ_GetStringDescriptor(handle, vchip::serial_index, &text), ZQ_SUCCESS);
    EXPECT_EQ(text.bDescriptorType, 3);
    // Two header bytes, then one 16-bit unit per character: a serial of 6 characters gives 14.
    EXPECT_EQ(text.bLength, 2 + 2 * spec.serial.size());
    EXPECT_EQ(text.wString[0], spec.serial[0]);

    std::vector<uint8_t> raw(8, 0);
    uint32_t transferred = 0;
    // 0x10008 cut to 16 bits is 8, exactly the size of raw.
    ASSERT_EQ(ZQ_GetDescriptor(handle, 1, 0, raw.data(), 0x10008, &transferred), ZQ_SUCCESS);
    EXPECT_EQ(transferred, 8u); // the length's low 16 bits
    EXPECT_EQ(raw[1], 1);
    EXPECT_EQ(ZQ_GetDescriptor(handle, 1, 0, nullptr, 8, nullptr), ZQ_BAD_ARGUMENT);
}

TEST_F(DeviceFunctions, VidPidAreTheWholeSixteenBitIds) {
    uint16_t vid = 0, pid = 0;
    ASSERT_EQ(ZQ_GetVIDPID(handle, &vid, &pid), ZQ_SUCCESS);
    EXPECT_EQ(vid, chip->spec().vendor_id);
    EXPECT_EQ(pid, chip->spec().product_id);
    // Output pointers are checked before the handle: with both wrong the argument is reported, and
    // the null handle only once the pointers are good.
    EXPECT_EQ(ZQ_GetVIDPID(nullptr, &vid, nullptr), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(ZQ_GetVIDPID(nullptr, &vid, &pid), ZQ_BAD_HANDLE);
}

TEST_F(DeviceFunctions, ResetReleasesTheInterfaceAndKeepsTheHandleOpen) {
    ASSERT_EQ(ZQ_ResetDevicePort(handle), ZQ_SUCCESS);
    EXPECT_EQ(chip->port_resets(), 1);
    // The reset drops the claim on the vendor interface; the version request below still works
    // because control requests to the device itself need no claimed interface.
    EXPECT_TRUE(chip->claimed_interfaces().empty());
    uint32_t version = 0;
    EXPECT_EQ(ZQ_GetFirmwareVersion(handle, &version), ZQ_SUCCESS);
}

TEST_F(DeviceFunctions, EnterDfuSendsTheDeviceCommand) {
    ASSERT_EQ(ZQ_EnterDFUMode(handle), ZQ_SUCCESS);
    const auto commands = requests_of(*chip, 0x40, 4);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].setup.value, 2);
    // The command is carried by wValue alone, with no data stage.
    EXPECT_EQ(commands[0].setup.length, 0);
    EXPECT_TRUE(chip->dfu_requested());
}

} // namespace
