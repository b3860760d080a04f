// SPDX-License-Identifier: MIT
// The field catalogue of the record: for every field outside the channels its path in the JSON
// form, the page and label that show it, its unit, what it takes and its help text; for the
// fields of a channel (frame tables, control flags, ranges) the page and label that show them.
// The pages label their controls from it, and a write's review names changes with it; a field no
// page shows is listed too, with why it is hidden.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq::record {

struct CatalogueField {
    std::string_view path;  // in the JSON form: "general.vendor_id"
    std::string_view page;  // the page that shows it; empty when no page shows it, on purpose
    std::string_view label; // as the page names it
    std::string_view unit;  // "units of 2 mA"; empty when it has none
    std::string_view range; // what it takes: "0 to 255"
    std::string_view help;  // what it is (a control's tooltip); for a hidden field, why it is hidden
    bool key = false;       // called out at the top of a write's review
};

// Every field outside "channels".
std::span<const CatalogueField> GeneralCatalogue();

// The entry of a JSON path outside "channels"; a path below an entry ("general.revision.text")
// finds that entry. Null for a path the catalogue does not know.
const CatalogueField *FindCatalogueField(std::string_view path);

// The entry of `path`; throws std::out_of_range for a path the catalogue does not know (a
// programming error: every path a page uses is catalogued).
const CatalogueField &CatalogueFieldOf(std::string_view path);

// Where the field at a path of the JSON form is shown, channels included.
struct FieldPlace {
    std::string page;  // "FIFO Channel 2 \u203A Controls \u203A SS Frame Info"
    std::string label; // "Resolution(width), row 4"; for a hidden field it says so
    bool key = false;  // as CatalogueField::key
    bool shown = true; // false for a field no page shows, on purpose
};
// Nullopt for a path the catalogue does not know.
std::optional<FieldPlace> PlaceOfField(std::string_view path);

// A path inside a row of a frame table ("channels[1].frames.super_speed.rows[3].width"): the table
// ("channels[1].frames.super_speed") and the row (3). Nullopt for any other path.
struct FrameRowPath {
    std::string_view table;
    int row = 0;
};
std::optional<FrameRowPath> FrameRowOfPath(std::string_view path);

// The labels the frame pages and range pages give the channel fields, by JSON name.
struct ChannelFieldLabel {
    std::string_view key;   // "width", "bits_per_pixel"
    std::string_view label; // "Resolution(width)", "Bits Per Pixel"
};
std::span<const ChannelFieldLabel> FrameFormatLabels(); // the format of a frame section
std::span<const ChannelFieldLabel> FrameRowLabels();    // the columns of a frame table
std::span<const ChannelFieldLabel> RangeItemLabels();   // the columns of a range settings page
// The label of a range field's lane as its settings page shows it ("Pan (Absolute)").
std::string_view RangeLabel(std::string_view field_name, int lane = 0);

} // namespace zq::record
