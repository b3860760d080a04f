// SPDX-License-Identifier: MIT
// Every field outside the channels is in the catalogue: shown on a page under a label of its
// own there, or hidden on purpose with the reason.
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

TEST(config_record_FieldCatalogue, EveryFieldOutsideTheChannelsIsCatalogued) {
    for (const std::uint16_t length : {std::uint16_t{4064}, std::uint16_t{2768}}) {
        const ConfigRecord record = testing::RandomRecord(length, 11);
        std::vector<std::string> paths;
        LeafPaths(nlohmann::ordered_json::parse(RecordToJson(record)), "", &paths);
        int checked = 0;
        for (const std::string &path : paths) {
            if (path.rfind("channels[", 0) == 0)
                continue;
            ++checked;
            EXPECT_NE(FindCatalogueField(path), nullptr) << length << ": " << path;
        }
        EXPECT_GT(checked, 30) << length;
    }
}

TEST(config_record_FieldCatalogue, EntriesAreShownUnderLabelsOfTheirOwnOrHiddenWithAReason) {
    std::map<std::pair<std::string_view, std::string_view>, std::string_view> shown; // page, label -> path
    for (const CatalogueField &field : GeneralCatalogue()) {
        EXPECT_FALSE(field.label.empty()) << field.path;
        EXPECT_FALSE(field.help.empty()) << field.path;
        EXPECT_EQ(&CatalogueFieldOf(field.path), &field) << field.path;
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
    EXPECT_THROW(CatalogueFieldOf("general.no_such_field"), std::out_of_range);
    EXPECT_EQ(FindCatalogueField("general.vendor_idx"), nullptr); // a prefix is no field
    EXPECT_EQ(FindCatalogueField("general.revision.text")->label, "Revision");
}

} // namespace
} // namespace zq::record
