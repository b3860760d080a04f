// SPDX-License-Identifier: MIT
// Every field of the record, channels included, is in the catalogue: shown on a page under a
// label of its own there, or hidden on purpose with the reason.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "config_record/config_record.h"
#include "config_record/field_catalogue.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Checks that fields of a record can be traced to the page and label where a user finds them.
// LeafPaths flattens the JSON from RecordToJson into paths such as
// channels[0].controls.gain.default, adding .key or [i] at each level and keeping an empty object
// or array as a leaf so that it is not lost. The first test sends those paths through
// PlaceOfField, so a field added to the JSON without a place fails under its own path. The
// remaining tests pin sample paths to exact results, reject malformed ones and check the entries
// of GeneralCatalogue directly.
void LeafPaths(const nlohmann::ordered_json &value, const std::string &path, std::vector<std::string> *out) {
    if (value.is_object() && !value.empty()) {
        for (const auto &[key, member] : value.items())
            LeafPaths(member, path.empty() ? key : path + "." + key, out);
    } else if (value.is_array() && !value.empty()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            LeafPaths(value[i], path + "[" + std::to_string(i) + "]", out);
    } else {
        out->push_back(path);
    }
}

TEST(config_record_FieldCatalogue, EveryFieldIsPlacedAndEveryChannelFieldUnderALabelOfItsOwn) {
    for (const std::uint16_t length : {std::uint16_t{4064}, std::uint16_t{2768}}) {
        const ConfigRecord record = testing::RandomRecord(length, 12);
        std::vector<std::string> paths;
        LeafPaths(nlohmann::ordered_json::parse(RecordToJson(record)), "", &paths);
        // Keyed by page and label together, so a label may recur on another page but not on the
        // same one.
        std::map<std::pair<std::string, std::string>, std::string> named; // page, label -> path
        int hidden = 0;
        int outside_channels = 0;
        for (const std::string &path : paths) {
            const auto place = PlaceOfField(path);
            // This has to be an ASSERT because the lines below dereference place.
            ASSERT_TRUE(place.has_value()) << length << ": " << path;
            EXPECT_FALSE(place->page.empty()) << path;
            // A label merely copied from a channel path would contain this word.
            EXPECT_EQ(place->label.find("channels"), std::string::npos) << path << ": " << place->label;
            // Hidden fields still get a page and a label, but the label has to say that the field
            // is on no page.
            if (!place->shown) {
                ++hidden;
                EXPECT_NE(place->label.find("on no page"), std::string::npos) << path << ": " << place->label;
            }
            // rfind from position 0 can match at the start alone, which makes it a prefix test.
            // Fields outside the channels must be catalogued under their exact path; they skip the
            // uniqueness check here, and the last test does it on the catalogue entries.
            if (path.rfind("channels[", 0) != 0) {
                ++outside_channels;
                EXPECT_NE(FindCatalogueField(path), nullptr) << length << ": " << path;
                continue;
            }
            EXPECT_EQ(place->page.rfind("FIFO Channel ", 0), 0u) << path << ": " << place->page;
            // emplace leaves an existing entry in place and returns fresh as false, so the message
            // can name the earlier path too. Hidden channel fields take part as well.
            const auto [it, fresh] = named.emplace(std::make_pair(place->page, place->label), path);
            EXPECT_TRUE(fresh) << place->page << " | " << place->label << " names " << it->second << " and "
                               << path;
        }
        // These lower bounds keep the test from passing on a nearly empty list of paths.
        EXPECT_GT(named.size(), 1000u) << length;
        EXPECT_GT(hidden, 10) << length;
        EXPECT_GT(outside_channels, 30) << length;
    }
}

TEST(config_record_FieldCatalogue, ChannelPathsArePlacedOnTheirPages) {
    struct Case {
        std::string_view path;
        std::string_view page;
        std::string_view label;
        bool shown;
    };
    // Indices in paths start at 0 and the numbers shown start at 1, so channels[1] with rows[3]
    // becomes FIFO Channel 2, row 4. A path may also stop at a whole row, as rows[5] does.
    // fifo_alloc[2] belongs on the page of channel 3, whereas burst_alloc[6] lies in the second
    // group and is hidden.
    const Case cases[] = {
        {"channels[1].frames.super_speed.rows[3].width",
         "FIFO Channel 2 \u203A Controls \u203A SS Frame Info", "Resolution(width), row 4", true},
        {"channels[0].frames.full_speed.format.bits_per_pixel",
         "FIFO Channel 1 \u203A Controls \u203A FS Frame Info", "Bits Per Pixel", true},
        {"channels[0].frames.high_speed.rows[5]", "FIFO Channel 1 \u203A Controls \u203A HS Frame Info",
         "Row 6", true},
        {"channels[2].controls.read_map.Iris (Absolute)",
         "FIFO Channel 3 \u203A Controls \u203A Cam Terminal", "Iris (Absolute), Read", true},
        {"channels[0].controls.write_map.Power Line Frequency",
         "FIFO Channel 1 \u203A Controls \u203A Processing Unit", "Power Line Frequency, Write", true},
        {"channels[0].controls.pan_tilt_abs.tilt.maximum", "FIFO Channel 1 \u203A Camera Settings Config",
         "Tilt (Absolute), Max", true},
        {"channels[3].controls.roll_abs", "FIFO Channel 4 \u203A Camera Settings Config", "Roll (Absolute)",
         true},
        {"channels[0].controls.wb_component.red.resolution", "FIFO Channel 1 \u203A Processing Unit config",
         "White Balance Red, Steps", true},
        {"channels[0].controls.power_line_frequency", "FIFO Channel 1 \u203A Processing Unit config",
         "Power Line Frequency", true},
        {"channels[0].controls.byte_15", "FIFO Channel 1 \u203A Controls",
         "Control block byte 15 (the camera settings page writes 0; on no page)", false},
        {"general.fifo_alloc[2]", "FIFO Channel 3 \u203A Channel Settings", "FIFO Buffer", true},
        {"general.burst_alloc[6]", "General Config",
         "Burst Buffer code 6 (second group, kept as read, on no page)", false},
        {"general.byte_11", "General Config", "General byte 11 (kept as read, on no page)", false},
    };
    for (const Case &c : cases) {
        const auto place = PlaceOfField(c.path);
        ASSERT_TRUE(place.has_value()) << c.path;
        EXPECT_EQ(place->page, c.page) << c.path;
        EXPECT_EQ(place->label, c.label) << c.path;
        EXPECT_EQ(place->shown, c.shown) << c.path;
    }
    // These paths have a channel index past 3, an unknown item or bit name, frames without a
    // speed, a row index that is no number, an item below roll_abs, which is a single value, or
    // pan_tilt_abs without pan or tilt. The answer must be empty, not a fallback label.
    for (const std::string_view unknown :
         {"channels[4].controls.gain.default", "channels[0].controls.gain.typical",
          "channels[0].frames.rows[1]", "channels[0].frames.super_speed.rows[x].width",
          "channels[0].controls.read_map.No Such Bit", "channels[0].controls.roll_abs.default",
          "channels[0].controls.pan_tilt_abs.default", "general.nothing"})
        EXPECT_FALSE(PlaceOfField(unknown).has_value()) << unknown;

    // FrameRowOfPath splits a path into the table before .rows and the row index. The index stays
    // zero-based, unlike the "row 4" in the label for the same path above.
    const auto row = FrameRowOfPath("channels[1].frames.super_speed.rows[3].width");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->table, "channels[1].frames.super_speed");
    EXPECT_EQ(row->row, 3);
    // A path that ends at the row is accepted too, and an index may have two digits.
    EXPECT_EQ(FrameRowOfPath("channels[1].frames.super_speed.rows[12]")->row, 12);
    EXPECT_FALSE(FrameRowOfPath("channels[1].frames.super_speed.format.fourcc").has_value());
    EXPECT_FALSE(FrameRowOfPath("general.fifo_alloc[1]").has_value());
}

TEST(config_record_FieldCatalogue, EntriesAreShownUnderLabelsOfTheirOwnOrHiddenWithAReason) {
    std::map<std::pair<std::string_view, std::string_view>, std::string_view> shown; // page, label -> path
    for (const CatalogueField &field : GeneralCatalogue()) {
        EXPECT_FALSE(field.label.empty()) << field.path;
        EXPECT_FALSE(field.help.empty()) << field.path;
        // Comparing addresses means that the lookup must return this very entry, so if two entries
        // had the same path, one of them would fail.
        EXPECT_EQ(&CatalogueFieldOf(field.path), &field) << field.path;
        // An empty page marks a hidden entry, and its help text must then give the reason.
        // PlaceOfField differs here: it reports a page for hidden fields as well.
        if (field.page.empty()) {
            EXPECT_NE(field.help.find("no page"), std::string_view::npos) << field.path << ": " << field.help;
            continue;
        }
        // The layout has two JSON names (length and name) and one label.
        if (field.path == "layout")
            continue;
        const auto [it, fresh] = shown.emplace(std::make_pair(field.page, field.label), field.path);
        EXPECT_TRUE(fresh) << field.label << " names " << it->second << " and " << field.path;
    }
    // The two lookups treat an unknown path differently: CatalogueFieldOf throws, while
    // FindCatalogueField returns a null pointer.
    EXPECT_THROW(CatalogueFieldOf("general.no_such_field"), std::out_of_range);
    EXPECT_EQ(FindCatalogueField("general.vendor_idx"), nullptr); // a prefix is no field
    EXPECT_EQ(FindCatalogueField("general.revision.text")->label, "Revision");
}

} // namespace
} // namespace zq::record
