// SPDX-License-Identifier: MIT
// "Save To File" and "Read From File": raw records, both layouts, refused files, command line.
#include <ostream>
#include <QLineEdit>
#include <QPushButton>

#include "configurator/device/record_store.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

// Sends raw record files through the page's load and save buttons and checks the bytes on disk,
// the store's layout and the page count. The two dialog helpers queue a path and then click. Tests
// of the command line set the paths on the controller instead and count the dialogs that opened.
// For refused files a good record is loaded first, so that there is a state which the failed load
// could damage.
class GeneralConfigFileTest : public GeneralConfigFixture {
protected:
    QString Path(const char *name) const { return QString::fromStdString((dir / name).string()); }
    // Over a record shown, the file's summary is confirmed.
    void LoadThroughDialog(const char *name) {
        prompts.file_answers.push_back(Path(name));
        prompts.confirm_answers.assign(1, true);
        ctl<QPushButton>("readFromFile")->click();
        // A first load has no record shown and may not use the yes, which must not be left over
        // for a later question.
        prompts.confirm_answers.clear();
    }
    void SaveThroughDialog(const char *name) {
        prompts.file_answers.push_back(Path(name));
        ctl<QPushButton>("saveToFile")->click();
    }
};

TEST_F(GeneralConfigFileTest, LegacyRecordSavesAs2768BytesAndLoadsBackAsLegacy) {
    PlugWithRecord(SampleRecord(2768, 2));
    ctl<QPushButton>("readConfiguration")->click();
    ASSERT_FALSE(store().is_current_layout());
    SaveThroughDialog("legacy.bin");
    // The file is the bare record: 2768 bytes, with no header and no padding up to 4064.
    EXPECT_EQ(ReadBytes(dir / "legacy.bin"), ImageOf(SampleRecord(2768, 2)));

    // A current record goes in between, so that loading the legacy file has to switch the layout
    // back and cannot pass just because nothing changed.
    WriteBytes(dir / "current.bin", ImageOf(SampleRecord(4064, 1)));
    LoadThroughDialog("current.bin");
    ASSERT_TRUE(store().is_current_layout());
    LoadThroughDialog("legacy.bin");
    EXPECT_FALSE(store().is_current_layout());
    EXPECT_EQ(store().baseline().record_length(), 2768);
    EXPECT_EQ(sheet->PageCount(), 3);
    EXPECT_NE(LogText().find("App struct size: 2768, size in file: 2768"), std::string::npos);
}

// The chip has one channel and the file four, so the saved bytes can only come from the file.
TEST_F(GeneralConfigFileTest, CurrentFileComesBackByteForByte) {
    PlugWithRecord(SampleRecord(4064, 1)); // a chip to write to
    const std::vector<std::uint8_t> image = ImageOf(SampleRecord(4064, 4));
    WriteBytes(dir / "in.bin", image);
    LoadThroughDialog("in.bin");
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(), QStringLiteral("Acme"));
    EXPECT_TRUE(ctl<QWidget>("writeConfiguration")->isEnabled());
    SaveThroughDialog("out.bin");
    EXPECT_EQ(ReadBytes(dir / "out.bin"), image);
    EXPECT_NE(LogText().find("App struct size: 4064, size in file: 4064"), std::string::npos);
}

// A case name and the raw bytes of a file that must be turned down.
struct RefusedCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const RefusedCase &c, std::ostream *out) {
    *out << c.name;
}

// Works on its own copy and overwrites the length word, low byte first: 5000 is 0x1388, so 0x88
// then 0x13. The input needs at least two bytes.
std::vector<std::uint8_t> WithLength(std::vector<std::uint8_t> bytes, std::uint16_t length) {
    bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length >> 8);
    return bytes;
}

// Cuts the copy to its first count bytes and leaves the length word alone. A count above the size
// would pad with zeros instead.
std::vector<std::uint8_t> Prefix(std::vector<std::uint8_t> bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

class GeneralConfigRefusedFileTest : public GeneralConfigFileTest,
                                     public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(GeneralConfigRefusedFileTest, LeavesEverythingAsItWas) {
    WriteBytes(dir / "good.bin", ImageOf(SampleRecord(2768, 2)));
    LoadThroughDialog("good.bin");
    // Taken after the good load, as the image that the refused one must leave in place.
    const std::vector<std::uint8_t> active = ImageOf(store().baseline());
    WriteBytes(dir / "bad.bin", GetParam().bytes);
    // Empties the list so that the count below covers the bad file alone.
    prompts.messages.clear();
    LoadThroughDialog("bad.bin");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Read From File"));
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("The file is not a ZQ312 configuration record and was not loaded."));
    EXPECT_EQ(ImageOf(store().baseline()), active);
    EXPECT_FALSE(store().is_current_layout());
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(), QStringLiteral("Acme"));
    EXPECT_EQ(sheet->PageCount(), 3);
}

// Covers a length word that is larger than the file, above the largest layout or below 4, and
// files too short to hold the two-byte word at all.
INSTANTIATE_TEST_SUITE_P(
    Files, GeneralConfigRefusedFileTest,
    ::testing::Values(
        RefusedCase{"shorter_than_length_word", Prefix(ImageOf(SampleRecord(4064, 1)), 3000)},
        RefusedCase{"length_word_above_4064", WithLength(std::vector<std::uint8_t>(4064, 0x11), 5000)},
        RefusedCase{"length_word_below_4", WithLength(std::vector<std::uint8_t>(4064, 0x11), 3)},
        RefusedCase{"one_byte", std::vector<std::uint8_t>{0x10}},
        RefusedCase{"empty", std::vector<std::uint8_t>{}}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// A cancelled "Read From File" gives the page no record and leaves saving closed; saving without
// a record writes nothing.
TEST_F(GeneralConfigFileTest, SaveWithoutRecordWritesNothing) {
    // No path has been queued, and the test counts on the dialog then behaving as cancelled.
    ctl<QPushButton>("readFromFile")->click();
    ASSERT_EQ(prompts.file_dialogs, 1);
    EXPECT_FALSE(ctl<QWidget>("saveToFile")->isEnabled());
    // The save button is disabled at this point, so the controller is called directly to reach its
    // own check for a missing record.
    controller->Save(general, Path("none.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.bin"));
    EXPECT_TRUE(Shown(QStringLiteral("No configuration has been read or loaded yet."),
                      QStringLiteral("Save To File")));
}

TEST_F(GeneralConfigFileTest, CommandLineNamesFilesWithoutDialogs) {
    WriteBytes(dir / "cfg.bin", ImageOf(SampleRecord(4064, 1)));
    // Both names are given up front, so each click below must use its path without opening a
    // dialog.
    controller->SetCommandLineFiles(Path("cfg.bin"), Path("out.bin"));
    ctl<QPushButton>("readFromFile")->click();
    ctl<QPushButton>("saveToFile")->click();
    EXPECT_EQ(prompts.file_dialogs, 0);
    EXPECT_EQ(ReadBytes(dir / "out.bin"), ImageOf(SampleRecord(4064, 1)));
}

// Only an output file named: Read From File asks for the file to open (here: cancelled).
TEST_F(GeneralConfigFileTest, CommandLineWithoutInputAsksForTheFile) {
    controller->SetCommandLineFiles(std::nullopt, Path("out.bin"));
    ctl<QPushButton>("readFromFile")->click();
    // With nothing loaded this click must neither save nor ask, so the dialog count stays at the
    // one from the load.
    ctl<QPushButton>("saveToFile")->click();
    EXPECT_EQ(prompts.file_dialogs, 1);
    EXPECT_FALSE(store().has_record());
    EXPECT_FALSE(ctl<QWidget>("writeConfiguration")->isEnabled()); // nothing was loaded
}

} // namespace
} // namespace orvane::test
