// SPDX-License-Identifier: MIT
// Arbitrary text as a record document: the decoder must refuse it or build a record whose own
// document decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config_record/record_json.h"

using namespace zq::record;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string error;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    auto rec = RecordFromJson(text, &error);
    if (!rec)
        return 0;
    if (rec->Image().size() != rec->record_length())
        std::abort();
    auto again = RecordFromJson(RecordToJson(*rec), &error);
    if (!again || !(*again == *rec))
        std::abort();
    return 0;
}
