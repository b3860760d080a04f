// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "config_record/config_record.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Checks the comparison of two records, which reports each difference as a JSON-style path with
// the value before and after as JSON text. The tests go from equal records, through single edits
// that must give a single change, to records of different layouts, where a field can be missing on
// one side. This helper prints a change list for failure messages, with "(none)" for a missing
// side.
std::string Show(const std::vector<FieldChange> &changes) {
    std::string text;
    for (const auto &c : changes)
        text += c.path + ": " + c.before.value_or("(none)") + " -> " + c.after.value_or("(none)") + "\n";
    return text;
}

TEST(config_record_RecordDiff, EqualRecordsHaveNoChanges) {
    const auto rec = testing::RandomRecord(4064, 7);
    EXPECT_TRUE(DiffRecords(rec, rec).empty());
}

// One edited field gives exactly that field with both values, however deep it sits.
TEST(config_record_RecordDiff, NamesEachChangedFieldWithBothValues) {
    struct Case {
        const char *what;
        void (*edit)(ConfigRecord &);
        const char *path;
        const char *before;
        const char *after;
    };
    // The values are JSON text, so an id carries its quotes while a number stands bare. A null
    // before or after means that the case checks the presence and difference of the values but not
    // their wording.
    const Case cases[] = {
        {"vendor id", [](ConfigRecord &r) { SetVendorId(r, 0x1D50); }, "general.vendor_id", "\"0x1209\"",
         "\"0x1D50\""},
        {"frame row of channel 2",
         [](ConfigRecord &r) {
             // The record is zero-filled, so writing the whole row changes nothing but the width,
             // and a single path must come out.
             SetFrameRow(r, 1, Speed::kSuper, 3, FrameRow{640, 0, 0, 0});
         },
         "channels[1].frames.super_speed.rows[3].width", "0", "640"},
        {"allocation entry", [](ConfigRecord &r) { SetFifoAlloc(r, 2, 8); }, "general.fifo_alloc[2]", nullptr,
         nullptr},
    };
    for (const auto &c : cases) {
        auto before = testing::FilledRecord(4064, 0);
        // The id is set before the copy is taken, so both records start out equal and the edit is
        // their sole difference.
        SetVendorId(before, 0x1209);
        auto after = before;
        c.edit(after);
        const auto changes = DiffRecords(before, after);
        // The count must be exact: a second entry would mean that an edit leaked into another
        // field or was reported under two paths.
        ASSERT_EQ(changes.size(), 1u) << c.what << "\n" << Show(changes);
        EXPECT_EQ(changes[0].path, c.path) << c.what;
        // Both sides must be present before they are dereferenced below.
        ASSERT_TRUE(changes[0].before && changes[0].after) << c.what;
        if (c.before != nullptr) {
            EXPECT_EQ(*changes[0].before, c.before) << c.what;
        }
        if (c.after != nullptr) {
            EXPECT_EQ(*changes[0].after, c.after) << c.what;
        }
        EXPECT_NE(*changes[0].before, *changes[0].after) << c.what;
    }
}

// A field that exists in one layout only (the current layout has more frame rows) shows as absent
// on the other side; the length word and the layout name differ as well.
TEST(config_record_RecordDiff, FieldsOfOneLayoutOnlyAreAbsentOnTheOtherSide) {
    const auto legacy = testing::FilledRecord(2768, 0);
    const auto current = testing::FilledRecord(4064, 0);
    const auto changes = DiffRecords(legacy, current);
    // Returns the end iterator for a path that is not listed, so a result has to be compared with
    // end() before it is used.
    const auto find = [&](const std::string &path) {
        return std::find_if(changes.begin(), changes.end(),
                            [&](const FieldChange &c) { return c.path == path; });
    };
    ASSERT_NE(find("record_length"), changes.end()) << Show(changes);
    EXPECT_EQ(*find("record_length")->before, "2768");
    EXPECT_EQ(*find("record_length")->after, "4064");
    // A legacy table ends at row 4, so row 13 exists on the current side alone. It is reported as
    // one entry under the row's own path.
    const auto extra_row = find("channels[0].frames.full_speed.rows[13]");
    ASSERT_NE(extra_row, changes.end()) << Show(changes);
    EXPECT_FALSE(extra_row->before.has_value());
    EXPECT_TRUE(extra_row->after.has_value());
    // The reverse comparison mirrors it.
    const auto back = DiffRecords(current, legacy);
    // Swapping the arguments must keep the number and order of the paths, which is what lets the
    // loop compare by index.
    ASSERT_EQ(back.size(), changes.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].path, changes[i].path);
        EXPECT_EQ(back[i].before, changes[i].after);
    }
}

} // namespace
} // namespace zq::record
