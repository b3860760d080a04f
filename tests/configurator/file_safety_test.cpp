// SPDX-License-Identifier: MIT
// Files: "Save To File" saves what is on screen, after the checks of a write; a load that fails
// leaves everything as it was; a file that is not a configuration record is refused with the
// reason; the layout in use is shown, and writing a record of the other layout asks first.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <ostream>
#include <random>

#include "configurator/device/record_store.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

// Drives the page's file buttons through scripted prompts: a test queues the answers, clicks, then
// looks at the recorded messages, the files in dir, the store and the widgets. Save and Load pair
// one queued path with one click. Most tests start from a chip record or a file written with
// WriteBytes, and the refused-file and other-layout suites run the same steps over tables of
// cases. The order matters throughout, because a click runs its handler before it returns, so each
// answer has to be queued beforehand.
class FileSafetyTest : public GeneralConfigFixture {
public:
    QString Path(const char *name) const { return QString::fromStdString((dir / name).string()); }
    void Save(const char *name) {
        prompts.file_answers.push_back(Path(name));
        ctl<QPushButton>("saveToFile")->click();
    }
    // Over a record shown, the file's summary is confirmed.
    void Load(const char *name) {
        prompts.file_answers.push_back(Path(name));
        // assign leaves exactly one yes, whatever an earlier step queued.
        prompts.confirm_answers.assign(1, true);
        ctl<QPushButton>("readFromFile")->click();
        // When no record is shown the yes may go unused. Clearing it keeps it from answering a
        // question asked by a later step of the same test.
        prompts.confirm_answers.clear();
    }
    // Gives an empty string both when the label is missing and when it is hidden. isHidden looks
    // at the label's own state, whereas isVisible would also be false while a parent window is not
    // on screen.
    QString LayoutShown() {
        auto *label = general->findChild<QLabel *>(QStringLiteral("recordLayout"));
        return label != nullptr && !label->isHidden() ? label->text() : QString();
    }
};

TEST_F(FileSafetyTest, SaveWritesTheEditsOnScreen) {
    // Two channels, so that Channel(1), the second one counted from zero, has a page to edit.
    PlugWithRecord(SampleRecord(4064, 2));
    ClickRead();
    Type("vendorId", QStringLiteral("0x1D6B"));
    Type(Child<QLineEdit>(Channel(1)->settings(), QStringLiteral("channelDescription")),
         QStringLiteral("Second"));
    Save("edited.bin");
    // An assertion, because the file read below would not exist after a refusal. The streamed text
    // is evaluated only on failure, so messages[0] is not touched while the list is empty.
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    // The bytes are parsed again from disk instead of asking the store, so the checks below cover
    // what was really written.
    const auto saved = ConfigRecord::FromImage(ReadBytes(dir / "edited.bin"), nullptr);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(zq::record::VendorId(*saved), 0x1D6B);
    EXPECT_EQ(zq::record::GetStringDescriptorUtf8(*saved, zq::record::ChannelNameSlot(1)), "Second");
    // The file holds the edits, the chip does not: the window still says so, and closing asks.
    EXPECT_TRUE(sheet->isWindowModified());
    EXPECT_TRUE(controller->HasUnsavedEdits());
}

TEST_F(FileSafetyTest, SaveRunsTheChecksOfAWrite) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    // 0x90 is binary 1001 0000. Its top bit is set, while a 7-bit address ends at 0x7F, so the
    // check of the eighth bit refuses it.
    Type("i2cAddress", QStringLiteral("0x90"));
    Save("refused.bin");
    // The checks have to run before the file is created: a refused save leaves not even an empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.bin"));
    EXPECT_TRUE(
        Shown(QStringLiteral("ERROR.  I2C Addr 8th Bit should be 0!"), QStringLiteral(" I2C Address")));
}

TEST_F(FileSafetyTest, FailedLoadLeavesRecordPagesAndEditsAsTheyWere) {
    PlugWithRecord(SampleRecord(2768, 2));
    ClickRead();
    // Taken before the edit and the load, as the image that the store's baseline must still match
    // at the end.
    const std::vector<std::uint8_t> active = ImageOf(store().baseline());
    Type("manufacturer", QStringLiteral("Edited"));
    // A hundred bytes of 0x42 give the length word 0x4242, or 16962, which does not match the
    // file's size.
    WriteBytes(dir / "bad.bin", std::vector<std::uint8_t>(100, 0x42));
    // Discard permits the load to go on, but the edit may be dropped only once the new record is
    // accepted. Here it is refused, so the edit has to survive that answer.
    prompts.unsaved_answers.push_back(UnsavedChoice::kDiscard);
    Load("bad.bin");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Read From File"));
    EXPECT_EQ(ImageOf(store().baseline()), active);
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(), QStringLiteral("Edited"));
    // One general page plus one for each of the two channels.
    EXPECT_EQ(sheet->PageCount(), 3);
    EXPECT_TRUE(sheet->isWindowModified());
    EXPECT_EQ(LayoutShown(), QStringLiteral("2768 bytes, legacy layout"));
}

// Before any record, a cancelled or refused load leaves the page as it started: nothing but
// reading, loading and the "Open By" choice is enabled.
TEST_F(FileSafetyTest, FailedFirstLoadKeepsThePageClosed) {
    // An empty optional plays the user cancelling the file dialog.
    prompts.file_answers.push_back(std::nullopt);
    ctl<QPushButton>("readFromFile")->click();
    // The first two bytes read as the length word 0x0201, or 513, against a file of 3 bytes.
    WriteBytes(dir / "bad.bin", std::vector<std::uint8_t>{1, 2, 3});
    Load("bad.bin");
    EXPECT_FALSE(ctl<QWidget>("writeConfiguration")->isEnabled());
    EXPECT_FALSE(ctl<QWidget>("saveToFile")->isEnabled());
    EXPECT_FALSE(ctl<QWidget>("vendorId")->isEnabled());
    EXPECT_TRUE(ctl<QWidget>("readFromFile")->isEnabled());
    EXPECT_FALSE(store().has_record());
}

// One refused file: its case name, its raw content, and a part of the explanation that tells this
// refusal from the others.
struct BadFile {
    const char *name;
    std::vector<std::uint8_t> bytes;
    const char *reason; // what the message's detail says
};

// GoogleTest finds this by argument type, so it has to stay in the struct's namespace. Reports
// then show the case name instead of a dump of the struct.
void PrintTo(const BadFile &c, std::ostream *out) {
    *out << c.name;
}

// Noise with a chosen length word in front. The fixed seed gives the same bytes on every run, so a
// failure can be repeated. count must be at least 2, because the first two bytes are overwritten
// without a check.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint16_t length_word) {
    std::mt19937 random(20240611);
    std::vector<std::uint8_t> bytes(count);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    // The length word is stored low byte first: 2768 is 0x0AD0, so byte 0 becomes 0xD0 and byte 1
    // becomes 0x0A.
    bytes[0] = static_cast<std::uint8_t>(length_word & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length_word >> 8);
    return bytes;
}

std::vector<std::uint8_t> Truncated() {
    std::vector<std::uint8_t> bytes = ImageOf(SampleRecord(4064, 1));
    // Only the tail is cut. The length word at the front still says 4064, and that mismatch is
    // what the case is about.
    bytes.resize(3000);
    return bytes;
}

// WithParamInterface adds only the parameter. The fixture already brings the GoogleTest base
// class, and TestWithParam would bring in a second one.
class RefusedFileTest : public FileSafetyTest, public ::testing::WithParamInterface<BadFile> {};

// No chip is read and no good file is loaded first, so a store that stays without a record shows
// that nothing of the file was taken over.
TEST_P(RefusedFileTest, RefusedWithTheReason) {
    WriteBytes(dir / "bad.bin", GetParam().bytes);
    Load("bad.bin");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("The file is not a ZQ312 configuration record and was not loaded."));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Read From File"));
    // Looks for a part of the detail, so the text around the reason can change without breaking
    // the case.
    EXPECT_TRUE(prompts.messages[0].detail.contains(QString::fromLatin1(GetParam().reason)))
        << prompts.messages[0].detail.toStdString();
    EXPECT_FALSE(store().has_record());
}

// The values are built when the tests are registered, before a fixture exists, which is why the
// helpers are free functions. The last argument turns the case name into part of the test name, so
// names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest,
                         ::testing::Values(BadFile{"random_bytes", RandomBytes(4064, 2768),
                                                   "has 4064 bytes but its length word says 2768 bytes"},
                                           BadFile{"random_bytes_long_word", RandomBytes(4064, 9000),
                                                   "length word says 9000 bytes"},
                                           BadFile{"truncated", Truncated(),
                                                   "has 3000 bytes but its length word says 4064 bytes"},
                                           BadFile{"record_with_trailing_bytes",
                                                   [] {
                                                       auto b = ImageOf(SampleRecord(2768, 1));
                                                       // Adds 32 zero bytes behind a complete record. Even
                                                       // an all-zero tail is refused, since the length word
                                                       // has to equal the file's size exactly.
                                                       b.resize(2800, 0);
                                                       return b;
                                                   }(),
                                                   "has 2800 bytes but its length word says 2768 bytes"},
                                           BadFile{"empty", {}, "is empty"}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

TEST_F(FileSafetyTest, LayoutInUseIsShown) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    EXPECT_EQ(LayoutShown(), QStringLiteral("4064 bytes, current layout"));
    WriteBytes(dir / "legacy.bin", ImageOf(SampleRecord(2768, 1)));
    // The chip still holds its 4064-byte record, so the label must follow the record on the page
    // and not the chip.
    Load("legacy.bin");
    EXPECT_EQ(LayoutShown(), QStringLiteral("2768 bytes, legacy layout"));
}

// answer is the reply to the write review: true goes ahead, false leaves the chip alone.
struct OtherLayoutCase {
    const char *name;
    bool answer;
};

void PrintTo(const OtherLayoutCase &c, std::ostream *out) {
    *out << c.name;
}

class OtherLayoutTest : public FileSafetyTest, public ::testing::WithParamInterface<OtherLayoutCase> {};

TEST_P(OtherLayoutTest, WritingTheOtherLayoutAsksFirst) {
    const ConfigRecord on_chip = SampleRecord(4064, 1);
    // The returned chip is kept so that its stored bytes can be read directly after the write,
    // without going through the page.
    auto chip = PlugWithRecord(on_chip);
    const ConfigRecord legacy = SampleRecord(2768, 1);
    WriteBytes(dir / "legacy.bin", ImageOf(legacy));
    Load("legacy.bin");
    // The review calls the layout out before anything is written; its answer decides.
    prompts.review_answers.push_back(GetParam().answer);
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    // Joined into one string, so the layout notice is found wherever it stands among the callouts.
    const QString callouts = prompts.reviews[0].callouts.join(QStringLiteral(" "));
    EXPECT_TRUE(
        callouts.contains(QStringLiteral("Layout: the chip holds a 4064-byte record (current layout); a "
                                         "2768-byte record (legacy layout) is written.")))
        << callouts.toStdString();
    // The chip keeps its 4064-byte buffer; a legacy record fills its first 2768 bytes.
    const std::vector<std::uint8_t> expected = GetParam().answer ? ImageOf(legacy) : ImageOf(on_chip);
    const std::vector<std::uint8_t> stored = chip->record();
    // Must hold before the range below is formed, because an end iterator past the buffer is
    // undefined. After a yes the first 2768 bytes are compared, after a no all 4064.
    ASSERT_GE(stored.size(), expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(),
                                        stored.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, OtherLayoutTest,
                         ::testing::Values(OtherLayoutCase{"yes_writes", true},
                                           OtherLayoutCase{"no_keeps_the_chip", false}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

TEST_F(FileSafetyTest, WritingTheSameLayoutDoesNotAsk) {
    auto chip = PlugWithRecord(SampleRecord(2768, 1));
    // The file has two channels and the chip's record one, so the closing comparison can only
    // succeed if the write took place.
    WriteBytes(dir / "legacy.bin", ImageOf(SampleRecord(2768, 2)));
    Load("legacy.bin");
    ClickWrite();
    EXPECT_TRUE(prompts.confirmations.empty());
    ASSERT_EQ(prompts.reviews.size(), 1u);
    // The review still appears for an ordinary write. Only the layout callout has to be absent.
    EXPECT_FALSE(prompts.reviews[0].callouts.join(QString()).contains(QStringLiteral("Layout:")));
    const std::vector<std::uint8_t> stored = chip->record();
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 2768),
              ImageOf(SampleRecord(2768, 2)));
}

} // namespace
} // namespace orvane::test
