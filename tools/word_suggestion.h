// SPDX-License-Identifier: MIT
// "Did you mean ...?" for a mistyped command: the known word closest to what was typed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zqtools {

// The number of single-letter edits (insert, delete, replace, swap two neighbours) that turn a
// into b.
size_t edit_distance(const std::string &a, const std::string &b);

// The word of `known` that `typed` most likely meant: one a typing slip or two away (one for a
// word of up to four letters), or the only word that starts with `typed` when it has three letters
// or more.  Nothing when no word is that close or two are equally close.
std::optional<std::string> closest_word(const std::string &typed, const std::vector<std::string> &known);

} // namespace zqtools
