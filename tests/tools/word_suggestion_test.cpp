// SPDX-License-Identifier: MIT
// The distance between two words and the word a mistyped one most likely meant.
#include <gtest/gtest.h>

#include "tools/word_suggestion.h"

namespace {

// Checks a distance between words and the suggestion built for mistyped commands. An inserted,
// dropped or replaced letter counts as one slip, and so does a swap of two neighbours.
// closest_word() picks from a given list and returns nothing when no word is near enough or when
// two are equally near.
TEST(WordSuggestion, EditDistanceCountsEachSlipOnce) {
    struct Case {
        const char *a, *b;
        size_t distance;
    };
    // ilst needs one swap to become list, so it counts 1 and not 2. From abc to cab the c has to
    // pass two letters, which makes 2.
    const Case cases[] = {
        {"list", "list", 0},  {"", "list", 4},     {"list", "", 4},        {"lst", "list", 1},
        {"lisst", "list", 1}, {"lizt", "list", 1}, {"ilst", "list", 1},    {"wriite", "write", 1},
        {"wrte", "write", 1}, {"diff", "info", 3}, {"stream", "steam", 1}, {"provison", "provision", 1},
        {"ab", "ba", 1},      {"abc", "cab", 2},   {"mem", "men", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zqtools::edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        // The distance must not depend on which word comes first.
        EXPECT_EQ(zqtools::edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(WordSuggestion, ClosestWordOrNothing) {
    const std::vector<std::string> commands{"list", "info",     "read",   "write", "diff",      "gpio",
                                            "mem",  "loopback", "stream", "watch", "provision", "help"};
    struct Case {
        const char *typed;
        const char *meant; // nullptr: no suggestion
    };
    // A typed beginning counts as well as a slip: prov is five letters short of provision and
    // still finds it. Two letters are too few for that, so lo and wa get nothing although loopback
    // and watch begin with them.
    const Case cases[] = {
        {"lst", "list"},         {"lisst", "list"},      {"wrie", "write"},
        {"reda", "read"},        {"gpoi", "gpio"},       {"provison", "provision"},
        {"loopbak", "loopback"}, {"straem", "stream"},   {"hlep", "help"},
        {"prov", "provision"},   {"loop", "loopback"},   {"frobnicate", nullptr},
        {"x", nullptr},          {"", nullptr},          {"lo", nullptr},
        {"wa", nullptr},         {"infos", "info"},      {"mme", "mem"},
        {"zzzz", nullptr},       {"streamer", "stream"},
    };
    for (const auto &c : cases) {
        const auto meant = zqtools::closest_word(c.typed, commands);
        if (c.meant == nullptr)
            EXPECT_FALSE(meant.has_value()) << c.typed << " -> " << meant.value_or("");
        else
            EXPECT_EQ(meant.value_or("(nothing)"), c.meant) << c.typed;
    }
    // Two words equally close: neither is offered.
    EXPECT_FALSE(zqtools::closest_word("get", {"set", "net"}).has_value());
    // One inserted letter turns rad into read or into road, a tie at distance 1.
    EXPECT_FALSE(zqtools::closest_word("rad", {"read", "road"}).has_value());
    // The one word a slip away wins over words that merely start alike.
    EXPECT_EQ(zqtools::closest_word("rea", {"read", "ready"}).value_or(""), "read");
}

} // namespace
