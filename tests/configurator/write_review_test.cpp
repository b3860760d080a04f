// SPDX-License-Identifier: MIT
// Every write is reviewed first: the review lists every field that changes, page by page, with
// the chip's value and the value written, and calls out the serial number and the IDs; the write
// happens only from its Write button (Enter and Escape cancel). A chip that does not give its
// current record for the check before the write is not written.
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::Speed;

bool IsRecordRead(const vchip::setup_packet &s) {
    return s.request == 1 && (s.request_type & 0x80) != 0;
}

class WriteReviewTest : public GeneralConfigFixture {
protected:
    // Reads VideoRecord and edits fields of three pages.
    void ReadAndEdit() {
        chip = PlugWithRecord(VideoRecord(4064));
        ClickRead();
        ASSERT_TRUE(prompts.messages.empty());
        Type("vendorId", QStringLiteral("0x1D6B"));
        Type("serialNumber", QStringLiteral("SN0043"));
        SwitchMode(0);
        Channel(0)
            ->controls()
            ->frames(static_cast<int>(Speed::kSuper))
            ->table()
            ->item(0, 4)
            ->setText(QStringLiteral("29.97"));
    }
    std::shared_ptr<vchip::virtual_chip> chip;
};

TEST_F(WriteReviewTest, ListsEveryChangeByPageAndWritesOnlyFromTheReview) {
    ReadAndEdit();
    prompts.review_answers.push_back(false);
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_EQ(prompts.reviews[0].changes,
              (QStringList{
                  "General Config | Vendor ID | 0x4030 | 0x1D6B | ",
                  "General Config | Serial Number | SN0042 | SN0043 | ",
                  "FIFO Channel 1 \u203A Controls \u203A SS Frame Info | FPS, row 1 | 60 (interval 166666) | "
                  "29.97 (interval 333667) | "}));
    EXPECT_EQ(prompts.reviews[0].callouts, (QStringList{"Serial number: \"SN0042\" becomes \"SN0043\".",
                                                        "Vendor ID: 0x4030 becomes 0x1D6B."}));
    // Cancelled: the chip keeps its record, the edits stay on screen.
    EXPECT_EQ(chip->record(), ImageOf(VideoRecord(4064)));
    EXPECT_EQ(ctl<QLineEdit>("vendorId")->text(), QStringLiteral("0x1D6B"));
    EXPECT_EQ(StatusText(), QStringLiteral("Nothing was written."));

    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 2u);
    const ConfigRecord written = *ConfigRecord::FromImage(chip->record(), nullptr);
    EXPECT_EQ(zq::record::VendorId(written), 0x1D6B);
    EXPECT_EQ(zq::record::GetFrameRow(written, 0, Speed::kSuper, 0).frame_interval, 333667u);
}

// The review's default button is Cancel: Enter, like Escape, writes nothing.
TEST_F(WriteReviewTest, EnterAndEscapeInTheReviewWriteNothing) {
    ReadAndEdit();
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        prompts.review_handler = [key](ReviewDialog &review) {
            review.show();
            QTest::keyClick(&review, static_cast<Qt::Key>(key));
            return review.result();
        };
        ClickWrite();
        EXPECT_EQ(chip->record(), ImageOf(VideoRecord(4064))) << key;
    }
    EXPECT_EQ(prompts.reviews.size(), 2u);
}

// A request the chip does not answer while the write checks its current record: nothing is written
// and the user is told why; the next write, answered, goes through the review as usual.
TEST_F(WriteReviewTest, UnansweredCheckWritesNothing) {
    ReadAndEdit();
    chip->add_control_fault({IsRecordRead, vchip::fault::timeout, 0, 1});
    ClickWrite();
    EXPECT_TRUE(prompts.reviews.empty());
    EXPECT_EQ(chip->record(), ImageOf(VideoRecord(4064)));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Nothing was written to the chip."));
    EXPECT_TRUE(prompts.messages[0].detail.startsWith(
        QStringLiteral("ZQ0001 at 1-1 did not give its current record for the check before the write: ")))
        << prompts.messages[0].detail.toStdString();
    ClickWrite();
    EXPECT_EQ(prompts.reviews.size(), 1u);
    EXPECT_EQ(zq::record::VendorId(*ConfigRecord::FromImage(chip->record(), nullptr)), 0x1D6B);
}

// The chip's record changed since it was read: the review compares with what it holds now.
TEST_F(WriteReviewTest, ReviewComparesWithWhatTheChipHoldsNow) {
    chip = PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    ConfigRecord elsewhere = SampleRecord(4064, 1);
    zq::record::SetMaxPowerHs(elsewhere, 50); // written by another program meanwhile
    chip->set_record(ImageOf(elsewhere));
    Type("vendorId", QStringLiteral("0x1D6B"));
    prompts.review_answers.push_back(false);
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_TRUE(prompts.reviews[0].changes.contains(
        QStringLiteral("General Config | Max Power, High and Full Speed (units of 2 mA) | 50 | 100 | ")))
        << prompts.reviews[0].changes.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(prompts.reviews[0].callouts.contains(QStringLiteral(
        "The chip's record changed since it was read: \"On the chip now\" shows what it holds now.")));
}

} // namespace
} // namespace orvane::test
