// SPDX-License-Identifier: MIT
#include "tools/word_suggestion.h"

#include <algorithm>

namespace zqtools {

// Finds the known word a mistyped one stands for. closest_word first ranks all words by
// edit_distance, a table filled row by row from shorter prefixes; without a single nearest word it
// looks for a unique longer word starting with what was typed.
size_t edit_distance(const std::string &a, const std::string &b) {
    // d[i][j]: the distance between the first i letters of a and the first j of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t replace = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replace});
            // Swapped neighbours cost one edit: "teh" to "the" takes d[1][1] + 1 = 1, where two
            // replacements would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::optional<std::string> closest_word(const std::string &typed, const std::vector<std::string> &known) {
    if (typed.empty())
        return std::nullopt;
    const size_t allowed = typed.size() <= 4 ? 1 : 2;
    std::optional<std::string> best;
    // Starting one above the limit keeps words that are too far away from ever becoming best.
    size_t best_distance = allowed + 1;
    bool tied = false;
    for (const auto &word : known) {
        const size_t distance = edit_distance(typed, word);
        if (distance < best_distance) {
            best = word;
            best_distance = distance;
            // A closer word cancels a tie among farther ones.
            tied = false;
        } else if (distance == best_distance && best != word) {
            tied = true;
        }
    }
    if (best && !tied)
        return best;
    // Reached after a tie as well as after no match.
    if (typed.size() < 3)
        return std::nullopt;
    std::optional<std::string> started;
    for (const auto &word : known) {
        if (word.size() > typed.size() && word.compare(0, typed.size(), typed) == 0) {
            // A second word with this start makes the prefix ambiguous.
            if (started)
                return std::nullopt;
            started = word;
        }
    }
    return started;
}

} // namespace zqtools
