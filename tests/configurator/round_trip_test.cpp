// SPDX-License-Identifier: MIT
// What was read goes back unchanged: reading a chip and writing it with nothing edited sends the
// chip exactly the bytes it had, for every fixture record of both layouts, in simple mode and
// with every channel page in advanced mode; saving and loading the record as a file keeps it too.
#include <QPushButton>
#include <ostream>

#include "configurator/device/record_store.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

struct RoundTripCase {
    NamedRecord record;
    bool advanced;
};

void PrintTo(const RoundTripCase &c, std::ostream *out) {
    *out << c.record.name << (c.advanced ? "_advanced" : "");
}

std::vector<RoundTripCase> Cases() {
    std::vector<RoundTripCase> cases;
    for (const NamedRecord &record : FixtureRecords()) {
        cases.push_back({record, false});
        cases.push_back({record, true});
    }
    return cases;
}

class RoundTripTest : public GeneralConfigFixture, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    void EveryChannelAdvanced() {
        for (int c = 0; c + 1 < sheet->PageCount(); ++c)
            SwitchMode(c);
    }
};

TEST_P(RoundTripTest, ReadWriteReadIsByteIdentical) {
    const std::vector<std::uint8_t> &image = GetParam().record.image;
    auto chip = PlugWithImage(image);
    ClickRead();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    if (GetParam().advanced)
        EveryChannelAdvanced();
    ClickWrite();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ChangedOffsets(image, chip->record()), std::vector<std::size_t>{});
    // Read back, and once more written: still the same bytes.
    ClickRead();
    ClickWrite();
    EXPECT_EQ(ChangedOffsets(image, chip->record()), std::vector<std::size_t>{});
    EXPECT_TRUE(prompts.unsaved_questions.empty());
}

TEST_P(RoundTripTest, SavedAndLoadedFileReachesTheChipUnchanged) {
    const std::vector<std::uint8_t> &image = GetParam().record.image;
    auto chip = PlugWithImage(image);
    ClickRead();
    if (GetParam().advanced)
        EveryChannelAdvanced();
    prompts.file_answers.push_back(QString::fromStdString((dir / "saved.bin").string()));
    ctl<QPushButton>("saveToFile")->click();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ChangedOffsets(image, ReadBytes(dir / "saved.bin")), std::vector<std::size_t>{});
    prompts.file_answers.push_back(QString::fromStdString((dir / "saved.bin").string()));
    ctl<QPushButton>("readFromFile")->click();
    ClickWrite();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ChangedOffsets(image, chip->record()), std::vector<std::size_t>{});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTripTest, ::testing::ValuesIn(Cases()), [](const auto &test_case) {
    return test_case.param.record.name + (test_case.param.advanced ? "_advanced" : "_simple");
});

} // namespace
} // namespace orvane::test
