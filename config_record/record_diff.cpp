// SPDX-License-Identifier: MIT
#include "config_record/record_diff.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "config_record/record_json.h"

namespace zq::record {
namespace {

using Json = nlohmann::ordered_json;

// Finds differing fields by rendering both records as JSON and walking the two trees in step. The
// recursion descends while both sides are objects or both are arrays, and appends one change for a
// value that differs, exists on one side only or changed its kind. A null pointer stands for the
// absent side.
void Compare(const std::string &path, const Json *before, const Json *after, std::vector<FieldChange> *out) {
    if (before != nullptr && after != nullptr) {
        if (*before == *after)
            return;
        if (before->is_object() && after->is_object()) {
            for (const auto &[key, value] : before->items()) {
                const auto other = after->find(key);
                Compare(path.empty() ? key : path + "." + key, &value,
                        other == after->end() ? nullptr : &*other, out);
            }
            // Members that only the second side has come after all of the first side's, whose
            // order the loop above follows.
            for (const auto &[key, value] : after->items()) {
                if (!before->contains(key))
                    Compare(path.empty() ? key : path + "." + key, nullptr, &value, out);
            }
            return;
        }
        if (before->is_array() && after->is_array()) {
            const std::size_t count = std::max(before->size(), after->size());
            for (std::size_t i = 0; i < count; ++i) {
                Compare(path + "[" + std::to_string(i) + "]", i < before->size() ? &(*before)[i] : nullptr,
                        i < after->size() ? &(*after)[i] : nullptr, out);
            }
            return;
        }
    }
    // Reached with unequal plain values, a missing side or mismatched kinds, such as a revision
    // that is a string before and an object after; the whole value is then dumped.
    FieldChange change{path, std::nullopt, std::nullopt};
    if (before != nullptr)
        change.before = before->dump();
    if (after != nullptr)
        change.after = after->dump();
    out->push_back(std::move(change));
}

} // namespace

std::vector<FieldChange> DiffRecords(const ConfigRecord &before, const ConfigRecord &after) {
    std::vector<FieldChange> changes;
    if (before == after)
        return changes;
    const Json a = Json::parse(RecordToJson(before));
    const Json b = Json::parse(RecordToJson(after));
    Compare("", &a, &b, &changes);
    return changes;
}

} // namespace zq::record
