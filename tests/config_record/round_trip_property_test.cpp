// SPDX-License-Identifier: MIT
// Properties over random record images of both layouts: the JSON form is lossless, and writing
// back any value an accessor read leaves the image as it was.
#include <gtest/gtest.h>

#include "config_record/config_record.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Each image comes from a generator seeded by length and loop index, so the pair printed on
// failure is enough to rebuild it. 4064 selects the current layout and the other lengths the
// legacy one, with 1500 short enough to leave fields outside the record. One property goes through
// JSON, one sends each value from a getter straight to its setter, and the last does the same for
// string slots, comparing text instead of bytes.
constexpr std::uint16_t kLengths[] = {4064, 2768, 3001, 1500};
// Four lengths times 40 seeds give 160 images for each of the two whole-image properties.
constexpr std::uint32_t kSeeds = 40;

TEST(config_record_RoundTripProperty, JsonReproducesTheImageByteForByte) {
    for (std::uint16_t length : kLengths) {
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            // Adding the length gives each length its own seeds: seed 1 becomes 11983 for 4064 but
            // 10687 for 2768. The standard fixes mt19937's output, so the images are the same on
            // every platform.
            const auto rec = testing::RandomRecord(length, seed * 7919 + length);
            const std::string json = RecordToJson(rec);
            std::string error;
            const auto back = RecordFromJson(json, &error);
            ASSERT_TRUE(back.has_value()) << "length " << length << " seed " << seed << ": " << error;
            ASSERT_EQ(testing::ImageOf(*back), testing::ImageOf(rec))
                << "length " << length << " seed " << seed;
            EXPECT_EQ(RecordToJson(*back), json);
        }
    }
}

// Reads every field through its accessor and writes the value back.
void RewriteEveryField(ConfigRecord &r) {
    // Setter results are ignored throughout: in a short record a field past the end reads as 0 and
    // its write is refused, which also leaves the image alone. The caller's image comparison is
    // the check.
    SetMaxPowerHs(r, MaxPowerHs(r));
    SetMaxPowerSs(r, MaxPowerSs(r));
    SetVendorId(r, VendorId(r));
    SetProductId(r, ProductId(r));
    SetRevisionBytes(r, RevisionBytes(r));
    SetI2cAddress(r, I2cAddress(r));
    SetFifoClock(r, GetFifoClock(r));
    SetFifoMode(r, GetFifoMode(r));
    SetPowerSource(r, GetPowerSource(r));
    SetRemoteWakeup(r, GetRemoteWakeup(r));
    SetFifoClockInSuspend(r, GetFifoClockInSuspend(r));
    SetPowerDownDisabled(r, GetPowerDownDisabled(r));
    for (int g = 0; g < 3; ++g) {
        SetGpioDirection(r, g, GetGpioDirection(r, g));
        SetGpioPull(r, g, GetGpioPull(r, g));
        SetGpioSchmittTrigger(r, g, GetGpioSchmittTrigger(r, g));
    }
    SetInterruptEnabled(r, GetInterruptEnabled(r));
    SetI2cSpeed(r, GetI2cSpeed(r));
    SetInterruptInterval(r, GetInterruptInterval(r));
    for (int i = 0; i < kAllocCodeCount; ++i) {
        SetFifoAlloc(r, i, FifoAlloc(r, i));
        SetBurstAlloc(r, i, BurstAlloc(r, i));
    }
    for (int c = 0; c < kChannelCount; ++c) {
        for (int s = 0; s < kSpeedCount; ++s) {
            const auto speed = static_cast<Speed>(s);
            SetFormatHeader(r, c, speed, GetFormatHeader(r, c, speed));
            // The row count depends on the layout, so it is asked for and not assumed.
            for (int row = 0; row < static_cast<int>(RowsPerFrameTable(r.layout())); ++row) {
                SetFrameRow(r, c, speed, row, GetFrameRow(r, c, speed, row));
            }
        }
        SetReadMap(r, c, ReadMap(r, c));
        SetWriteMap(r, c, WriteMap(r, c));
        SetCameraControls(r, c, CameraControls(r, c));
        SetProcessingControls(r, c, ProcessingControls(r, c));
        SetVideoStandards(r, c, VideoStandards(r, c));
        SetControlReservedByte15(r, c, ControlReservedByte15(r, c));
        SetPowerLineFrequency(r, c, GetPowerLineFrequency(r, c));
        for (const RangeField &f : RangeFields()) {
            for (int i = 0; i < f.values; ++i)
                SetRangeValue(r, c, f, i, GetRangeValue(r, c, f, i));
            // Fields with several values are written a second time as whole ranges, lane by lane,
            // so the single-value and range accessors must agree on the same bytes.
            if (f.values > 1) {
                for (int lane = 0; lane < f.lanes; ++lane)
                    SetRange(r, c, f, GetRange(r, c, f, lane), lane);
            }
        }
    }
    // The General Config page's load and store of what it loaded: only bit 5 of gpio2_config may
    // change (the store writes it as 0).
    StoreGeneralFlags(r, LoadGeneralFlags(r));
}

TEST(config_record_RoundTripProperty, WritingBackWhatWasReadChangesNothing) {
    for (std::uint16_t length : kLengths) {
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            auto rec = testing::RandomRecord(length, seed + 1000u * length);
            // This must precede the copy into `before`; otherwise the baseline could keep a set
            // bit that the store writes as 0.
            rec.SetByte(10, static_cast<std::uint8_t>(rec.Byte(10) & ~0x20)); // bit 5 clear, see above
            const auto before = rec;
            RewriteEveryField(rec);
            ASSERT_EQ(testing::ImageOf(rec), testing::ImageOf(before))
                << "length " << length << " seed " << seed;
        }
    }
}

TEST(config_record_RoundTripProperty, StringSlotsRoundTripThroughTheirText) {
    for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
        auto rec = testing::RandomRecord(4064, seed);
        for (StringSlot slot : kAllStringSlots) {
            const std::u16string text = GetStringDescriptor(rec, slot);
            // Byte equality would not hold here, because a put normalises the slot: a random
            // length byte of 200 reads as 31 units and is written back as 64. The put cannot be
            // refused for length, since a get returns at most 31 units.
            ASSERT_TRUE(PutStringDescriptor(rec, slot, text, nullptr));
            EXPECT_EQ(GetStringDescriptor(rec, slot), text);
        }
    }
}

} // namespace
} // namespace zq::record
