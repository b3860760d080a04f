// SPDX-License-Identifier: MIT
// Files: both formats open by their content (zq312ctl's JSON among them) and save by their name;
// a file is checked whole before anything on screen changes and summarised before it replaces
// what is shown; saving a record read from a chip keeps the mark that the chip is not written.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <random>

#include "config_record/record_json.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

class RecordFilesTest : public GeneralConfigFixture {
protected:
    QString Path(const char *name) const { return QString::fromStdString((dir / name).string()); }
    void Open(const char *name, std::optional<bool> confirm = std::nullopt) {
        prompts.file_answers.push_back(Path(name));
        if (confirm)
            prompts.confirm_answers.push_back(*confirm);
        ctl<QPushButton>("readFromFile")->click();
    }
    void Save(const char *name) {
        prompts.file_answers.push_back(Path(name));
        ctl<QPushButton>("saveToFile")->click();
    }
};

TEST_F(RecordFilesTest, Zq312ctlJsonOpensAndSavesAsTheToolWritesIt) {
    const ConfigRecord record = VideoRecord(2768);
    const std::string json = zq::record::RecordToJson(record);
    WriteBytes(dir / "chip.json", std::vector<std::uint8_t>(json.begin(), json.end()));
    Open("chip.json");
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].detail.toStdString();
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(), QStringLiteral("Acme"));
    EXPECT_EQ(store().baseline(), record);
    Save("again.json");
    EXPECT_EQ(ReadText(dir / "again.json"), json);
    EXPECT_EQ(StatusText(),
              QStringLiteral("Saved the 2768-byte record as JSON to %1.").arg(Path("again.json")));
    Save("again.bin");
    EXPECT_EQ(ReadBytes(dir / "again.bin"), ImageOf(record));
}

struct BadFileCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
    const char *reason;
};

void PrintTo(const BadFileCase &c, std::ostream *out) {
    *out << c.name;
}

std::vector<std::uint8_t> RandomRecordSized(std::uint16_t length) {
    std::mt19937 random(3);
    std::vector<std::uint8_t> bytes(length);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length >> 8);
    return bytes;
}

class BadRecordFileTest : public RecordFilesTest, public ::testing::WithParamInterface<BadFileCase> {};

// Over a record shown: the file is refused with its reason and nothing on screen changes.
TEST_P(BadRecordFileTest, RefusedBeforeAnythingChanges) {
    PlugWithRecord(SampleRecord(4064, 2));
    ClickRead();
    Type("manufacturer", QStringLiteral("Edited"));
    WriteBytes(dir / "bad.bin", GetParam().bytes);
    Open("bad.bin", true);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("The file is not a ZQ312 configuration record and was not loaded."));
    EXPECT_TRUE(prompts.messages[0].detail.contains(QString::fromLatin1(GetParam().reason)))
        << prompts.messages[0].detail.toStdString();
    EXPECT_TRUE(prompts.unsaved_questions.empty());
    EXPECT_TRUE(prompts.confirmations.empty());
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(), QStringLiteral("Edited"));
    EXPECT_EQ(store().baseline(), SampleRecord(4064, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadRecordFileTest,
    ::testing::Values(BadFileCase{"random_bytes_of_a_records_length", RandomRecordSized(4064),
                                  "it is no configuration record: string descriptor manufacturer"},
                      BadFileCase{"five_thousand_bytes",
                                  [] {
                                      auto b = ImageOf(SampleRecord(4064, 1));
                                      b.resize(5000, 0);
                                      return b;
                                  }(),
                                  "the file has 5000 bytes but its length word says 4064 bytes"},
                      BadFileCase{"json_of_no_record",
                                  {'{', '"', 'x', '"', ':', '1', '}'},
                                  "the file is JSON but no record as zq312ctl writes it"}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// A file that replaces what is shown is summarised first; No keeps the screen as it is.
TEST_F(RecordFilesTest, SummaryComesBeforeTheFileReplacesTheScreen) {
    PlugWithRecord(SampleRecord(4064, 2));
    ClickRead();
    ConfigRecord other = SampleRecord(2768, 1);
    std::string error;
    zq::record::PutStringDescriptorUtf8(other, zq::record::StringSlot::kSerialNumber, "BOARD7", &error);
    WriteBytes(dir / "other.bin", ImageOf(other));
    Open("other.bin", false);
    ASSERT_EQ(prompts.confirmations.size(), 1u);
    EXPECT_EQ(prompts.confirmations[0].caption, QStringLiteral("Read From File"));
    EXPECT_TRUE(prompts.confirmations[0].text.startsWith(QStringLiteral(
        "other.bin holds a raw record: 2768 bytes, legacy layout; serial number \"BOARD7\"; vendor ID "
        "0x4030, product ID 0x1231; 1 channel.")))
        << prompts.confirmations[0].text.toStdString();
    EXPECT_EQ(store().baseline(), SampleRecord(4064, 2));
    EXPECT_EQ(sheet->PageCount(), 3);
    Open("other.bin", true);
    EXPECT_EQ(store().baseline(), other);
    EXPECT_EQ(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("BOARD7"));
}

// Saving a record read from a chip: the file holds the edits, the chip does not, and closing still
// asks; the banner says the record was saved but not written.
TEST_F(RecordFilesTest, SavingKeepsTheMarkThatTheChipIsNotWritten) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    Type("vendorId", QStringLiteral("0x1D6B"));
    Save("kept.bin");
    EXPECT_TRUE(sheet->isWindowModified());
    EXPECT_TRUE(Child<QLabel>(sheet, QStringLiteral("sourceBanner"))
                    ->text()
                    .contains(QStringLiteral("Saved to kept.bin, not written to the chip.")));
    prompts.unsaved_answers.push_back(UnsavedChoice::kCancel);
    sheet->show();
    sheet->close();
    ASSERT_EQ(prompts.unsaved_questions.size(), 1u);
    EXPECT_TRUE(prompts.unsaved_questions[0].text.contains(QStringLiteral("it was not written to the chip")))
        << prompts.unsaved_questions[0].text.toStdString();
    EXPECT_TRUE(sheet->isVisible());
}

} // namespace
} // namespace orvane::test
