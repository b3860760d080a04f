// SPDX-License-Identifier: MIT
// ZQ_GetStatusName and ZQ_GetStatusText: every status the header names has its own name and its
// own sentence, unknown values have both too, and the texts are the same static ones on every
// thread.
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/library/virtual_chip_fixture.h"

namespace {

// Pairs a status with the spelling of its constant. The tests walk the table of these pairs and
// compare the library's answers with it, while a second table holds values that must get the
// common unknown name and a sentence no named status uses.
struct named_status {
    ZQ_STATUS status;
    const char *name;
};

// The # operator takes the argument as spelled, without expanding it, so ZQ_NAMED(ZQ_STALLED)
// gives the value together with "ZQ_STALLED" and the two cannot drift apart.
#define ZQ_NAMED(status)                                                                                     \
    named_status {                                                                                           \
        status, #status                                                                                      \
    }
// The table is kept by hand: a status missing here goes unchecked.
const named_status known[] = {
    ZQ_NAMED(ZQ_SUCCESS),      ZQ_NAMED(ZQ_BAD_HANDLE),  ZQ_NAMED(ZQ_NO_SUCH_DEVICE),
    ZQ_NAMED(ZQ_OPEN_FAILED),  ZQ_NAMED(ZQ_IO_FAILED),   ZQ_NAMED(ZQ_BAD_ARGUMENT),
    ZQ_NAMED(ZQ_UNSUPPORTED),  ZQ_NAMED(ZQ_TIMED_OUT),   ZQ_NAMED(ZQ_ABORTED),
    ZQ_NAMED(ZQ_STALLED),      ZQ_NAMED(ZQ_DEVICE_BUSY), ZQ_NAMED(ZQ_NO_ACCESS),
    ZQ_NAMED(ZQ_FORKED_CHILD), ZQ_NAMED(ZQ_DEVICE_GONE), ZQ_NAMED(ZQ_INTERNAL_FAILURE),
};
#undef ZQ_NAMED

// Values between and beyond the named ones.
const ZQ_STATUS unknown[] = {5, 7, 16, 18, 22, 26, 31, 33, 0x7FFFFFFF, 0xFFFFFFFF};

// One sentence: a capital first letter, a full stop at the end and nowhere before it.
bool one_sentence(const char *text) {
    const size_t n = std::strlen(text);
    // The length test comes first and keeps text[0] and text[n - 1] in range for an empty text.
    // Only a full stop followed by a space counts as an earlier end, so "Failed. Try again." is
    // refused while a number such as 3.0 may appear.
    return n > 10 && text[0] >= 'A' && text[0] <= 'Z' && text[n - 1] == '.' &&
           std::string(text, n - 1).find(". ") == std::string::npos;
}

TEST(StatusWords, EveryNamedStatusHasItsNameAndASentenceOfItsOwn) {
    std::set<std::string> sentences;
    for (const named_status &s : known) {
        SCOPED_TRACE(s.name);
        EXPECT_STREQ(ZQ_GetStatusName(s.status), s.name);
        const char *text = ZQ_GetStatusText(s.status);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(one_sentence(text)) << text;
        // The set holds std::string, so equal wording is caught even at two different addresses.
        EXPECT_TRUE(sentences.insert(text).second) << "shared by two statuses: " << text;
    }
}

TEST(StatusWords, UnknownValuesHaveANameAndASentenceToo) {
    for (ZQ_STATUS value : unknown) {
        SCOPED_TRACE(value);
        EXPECT_STREQ(ZQ_GetStatusName(value), "ZQ_UNKNOWN_STATUS");
        const char *text = ZQ_GetStatusText(value);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(one_sentence(text)) << text;
        // Unknown values may share one sentence among themselves; it just must not be that of a
        // named status.
        for (const named_status &s : known)
            EXPECT_STRNE(text, ZQ_GetStatusText(s.status));
    }
}

TEST(StatusWords, TextsAreStaticAndTheSameOnEveryThread) {
    // These are filled before any thread starts and only read afterwards, so they need no lock.
    // The threads compare the pointers, not the characters: an equal copy at another address
    // counts as a mismatch.
    std::vector<const char *> names, texts;
    for (const named_status &s : known) {
        names.push_back(ZQ_GetStatusName(s.status));
        texts.push_back(ZQ_GetStatusText(s.status));
    }
    std::vector<std::thread> threads;
    // One counter per thread, sized up front so that no element moves while the threads run.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 1000; ++round)
                for (size_t i = 0; i < std::size(known); ++i)
                    if (ZQ_GetStatusName(known[i].status) != names[i] ||
                        ZQ_GetStatusText(known[i].status) != texts[i])
                        ++mismatches[t];
        });
    // The counters may be read only after every join.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
