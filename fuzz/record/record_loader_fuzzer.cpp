// SPDX-License-Identifier: MIT
// Arbitrary bytes as a record image from a chip or a file: the loader must refuse or accept them
// without touching memory it does not own, every reader must cope with what it accepted, and the
// JSON form of an accepted record must rebuild it exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "config_record/config_record.h"

using namespace zq::record;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string error;
    auto rec = ConfigRecord::FromImage(std::span<const std::uint8_t>(data, size), &error);
    if (!rec)
        return 0;
    if (rec->Image().size() != rec->record_length() || rec->record_length() > kRecordCapacity)
        std::abort();

    // What the pages read.
    (void)LoadGeneralFlags(*rec);
    (void)RevisionText(*rec);
    for (StringSlot slot : kAllStringSlots)
        (void)GetStringDescriptorUtf8(*rec, slot);
    (void)ChannelCount(*rec);
    (void)CheckAllocation(*rec);
    for (int c = 0; c < kChannelCount; ++c) {
        for (int s = 0; s < kSpeedCount; ++s)
            (void)LoadFrameSection(*rec, c, static_cast<Speed>(s));
        (void)LoadControlFlags(*rec, c);
        for (const RangeField &f : RangeFields()) {
            for (int i = 0; i < f.values; ++i)
                (void)GetRangeValue(*rec, c, f, i);
        }
    }

    // What the pages write back: a load followed by a store.
    ConfigRecord stored = *rec;
    StoreGeneralFlags(stored, LoadGeneralFlags(stored));
    for (StringSlot slot : kAllStringSlots) {
        (void)PutStringDescriptor(stored, slot, GetStringDescriptor(stored, slot), &error);
    }
    for (int c = 0; c < kChannelCount; ++c)
        StoreControlFlags(stored, c, LoadControlFlags(stored, c));
    ClearUnusedChannels(stored, ChannelCount(stored));
    if (stored.record_length() != rec->record_length())
        std::abort();

    // The JSON form is lossless.
    const std::string json = RecordToJson(*rec);
    auto back = RecordFromJson(json, &error);
    if (!back || !(*back == *rec))
        std::abort();
    return 0;
}
