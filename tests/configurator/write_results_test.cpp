// SPDX-License-Identifier: MIT
// Honest results: a write the chip refuses is reported with the reason and the device, a write
// that succeeds says so in the status line with the number of bytes, and so do reads, loads and
// saves.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

bool IsRecordWrite(const vchip::setup_packet &s) {
    return s.request == 1 && (s.request_type & 0x80) == 0;
}

class WriteResultsTest : public GeneralConfigFixture {};

TEST_F(WriteResultsTest, RefusedWriteShowsReasonAndDevice) {
    const zq::record::ConfigRecord original = SampleRecord(4064, 1);
    auto chip = PlugWithRecord(original);
    ClickRead();
    Type("vendorId", QStringLiteral("0x1D6B"));
    chip->add_control_fault({IsRecordWrite, vchip::fault::stall, 0, -1});
    ClickWrite();
    ASSERT_EQ(prompts.messages.size(), 1u);
    const ShownMessage &shown = prompts.messages[0];
    EXPECT_EQ(shown.text, QStringLiteral("The configuration could not be written to ZQ0001 at 1-1. Check the "
                                         "chip's cable and write again; the pages keep your edits."));
    EXPECT_EQ(shown.caption, QStringLiteral("Write Configuration"));
    EXPECT_EQ(shown.icon, PromptIcon::kWarning);
    EXPECT_TRUE(shown.detail.contains(QStringLiteral("ZQ0001 at 1-1"))) << shown.detail.toStdString();
    // The chip stalls the write: the reason names the stall.
    EXPECT_TRUE(shown.detail.contains(
        QStringLiteral("the chip refused (stalled) the request or the endpoint (ZQ_STALLED)")))
        << shown.detail.toStdString();
    EXPECT_FALSE(shown.detail.contains(QStringLiteral("(4)"))) << shown.detail.toStdString();
    EXPECT_FALSE(StatusText().contains(QStringLiteral("Wrote")));
    EXPECT_TRUE(sheet->isWindowModified()); // the edit is still not on the chip
}

TEST_F(WriteResultsTest, MissingDeviceNamesTheDeviceAsked) {
    auto chip = PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    ASSERT_TRUE(prompts.messages.empty());
    bus->unplug(chip);
    ClickRead(); // nothing edited: no question, the read fails
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(
        QStringLiteral("Nothing was read. ZQ0001 at 1-1 is not on the bus.")))
        << prompts.messages[0].text.toStdString();
    EXPECT_TRUE(prompts.messages[0].text.endsWith(QStringLiteral("then read again.")));
    EXPECT_TRUE(prompts.messages[0].detail.contains(QStringLiteral("ZQ0001 at 1-1 is not on the bus")))
        << prompts.messages[0].detail.toStdString();
}

TEST_F(WriteResultsTest, StatusLineCountsTheBytes) {
    PlugWithRecord(SampleRecord(2768, 1));
    ClickRead();
    EXPECT_EQ(StatusText(), QStringLiteral("Read 2768 bytes (legacy layout) from ZQ0001 at 1-1."));
    Type("vendorId", QStringLiteral("0x1D6B"));
    ClickWrite();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(StatusText(), QStringLiteral("2768 bytes written and verified on ZQ0001 at 1-1."));
    const QString path = QString::fromStdString((dir / "out.bin").string());
    prompts.file_answers.push_back(path);
    ctl<QPushButton>("saveToFile")->click();
    EXPECT_EQ(StatusText(), QStringLiteral("Saved 2768 bytes to %1.").arg(path));
    prompts.file_answers.push_back(path);
    prompts.confirm_answers.push_back(true); // the file's summary, over the record shown
    ctl<QPushButton>("readFromFile")->click();
    EXPECT_EQ(StatusText(), QStringLiteral("Loaded 2768 bytes (legacy layout) from %1.").arg(path));
}

} // namespace
} // namespace orvane::test
