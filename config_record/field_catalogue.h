// SPDX-License-Identifier: MIT
// The field catalogue of the record outside its channels: for every field its path in the JSON
// form, the page and label that show it, its unit, what it takes and its help text. The pages
// label their controls from it, and a write's review names changes with it; a field no page
// shows is listed too, with why it is hidden.
#pragma once

#include <span>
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

} // namespace zq::record
