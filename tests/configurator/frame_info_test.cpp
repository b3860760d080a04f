// SPDX-License-Identifier: MIT
// The frame information page: format list, cell editing, and its frame section in the record.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <ostream>

#include "configurator/pages/frame_info.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::Speed;

// Tests the frame page on its own, built directly on the fixture's controller instead of being
// reached through the main window. The table takes its shape from the controller's record when the
// page is constructed, so a test that needs a certain layout calls Adopt first. LoadSection and
// StoreSection then move rows between a ConfigRecord and the table, and the tests compare the
// cells with the rows read back from that record. Format and Bits find their widgets by object
// name.
class FrameInfoTest : public GeneralConfigFixture {
protected:
    // The controller holds a record of that layout, opened from a file.
    void Adopt(std::uint16_t length) {
        WriteBytes(dir / "adopted.bin", ImageOf(SampleRecord(length, 1)));
        // ASSERT_TRUE needs a function that returns void, and a failure here leaves Adopt only:
        // the calling test carries on.
        ASSERT_TRUE(controller->Open(window, QString::fromStdString((dir / "adopted.bin").string())));
    }
    QComboBox *Format(FrameInfo &page) { return page.findChild<QComboBox *>(QStringLiteral("fourcc")); }
    QString Bits(FrameInfo &page) {
        return page.findChild<QLineEdit *>(QStringLiteral("bitsPerPixel"))->text();
    }
};

// A format's text in the list and the bits per pixel that the page must show for it.
struct FormatCase {
    const char *list_text;
    int bits;
};

void PrintTo(const FormatCase &c, std::ostream *out) {
    *out << c.list_text;
}

class FrameInfoFormatTest : public FrameInfoTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FrameInfoFormatTest, FormatSetsBitsPerPixelAndLogs) {
    FrameInfo page(*controller, QStringLiteral("SS Frame Info"), Speed::kSuper);
    const int index = Format(page)->findText(QString::fromLatin1(GetParam().list_text));
    // findText gives -1 when the text is missing, and selecting that would clear the list instead
    // of failing here.
    ASSERT_GE(index, 0);
    Format(page)->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand.
    emit Format(page)->activated(index);
    EXPECT_EQ(Bits(page), QString::number(GetParam().bits));
    // For FCC_NV12, which sits at index 7, the line ends in "12, 7": first the bits, then the
    // index.
    const std::string line =
        "OnCbnSelchangeComboFcc: " + std::to_string(GetParam().bits) + ", " + std::to_string(index);
    EXPECT_NE(LogText().find(line), std::string::npos);
}

// No name function is given, so the tests are numbered and PrintTo supplies the format's text in
// reports.
INSTANTIATE_TEST_SUITE_P(Formats, FrameInfoFormatTest,
                         ::testing::Values(FormatCase{"FCC_NV12", 12}, FormatCase{"FCC_GREY", 8},
                                           FormatCase{"FCC_BY8", 12}, FormatCase{"FCC_NV24", 16}));

TEST_F(FrameInfoTest, NvTwelveIsFormatSeven) {
    FrameInfo page(*controller, QStringLiteral("SS Frame Info"), Speed::kSuper);
    EXPECT_EQ(Format(page)->findText(QStringLiteral("FCC_NV12")), 7);
}

TEST_F(FrameInfoTest, TableShapeFollowsTheLayout) {
    // Built before Adopt on purpose, while the controller has no record to take a layout from.
    FrameInfo before(*controller, QStringLiteral("HS Frame Info"), Speed::kHigh);
    EXPECT_EQ(before.table()->rowCount(), 14); // no record yet: current layout
    Adopt(2768);
    FrameInfo legacy(*controller, QStringLiteral("HS Frame Info"), Speed::kHigh);
    EXPECT_EQ(legacy.table()->rowCount(), 5);
    EXPECT_EQ(legacy.table()->columnCount(), 5);
    // The columns' widths, widened where the heading needs more.
    const int widths[] = {40, 110, 110, 102, 80};
    for (int c = 0; c < 5; ++c) {
        // The heading's size hint depends on font and style, so it is asked for at run time.
        // Column 0 is 40 wide unless its heading needs more, say 52, in which case 52 is expected.
        EXPECT_EQ(legacy.table()->columnWidth(c),
                  std::max(widths[c], legacy.table()->horizontalHeader()->sectionSizeHint(c)))
            << c;
    }
    EXPECT_EQ(legacy.table()->horizontalHeaderItem(4)->text(), QStringLiteral("FPS"));
    // Column 0 counts from one: row index 4 shows "5".
    EXPECT_EQ(legacy.table()->item(4, 0)->text(), QStringLiteral("5"));
    // A record of the other layout rebuilds the table.
    before.LoadSection(SampleRecord(2768, 1), 0);
    EXPECT_EQ(before.table()->rowCount(), 5);
}

TEST_F(FrameInfoTest, RowNumbersAreNotEditableAndCellsTakeDigitsOnly) {
    FrameInfo page(*controller, QStringLiteral("SS Frame Info"), Speed::kSuper);
    page.show();
    QTableWidget *table = page.table();
    EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
    table->setCurrentCell(0, 4);
    // The editor widget exists only while a cell is being edited, so it can be looked up only
    // after this call.
    table->editItem(table->item(0, 4));
    auto *editor = table->findChild<QLineEdit *>(QStringLiteral("frameCellEditor"));
    ASSERT_NE(editor, nullptr);
    // Sent key by key, because setText would bypass the filtering of typed input. The x is dropped
    // and "30" remains.
    QTest::keyClicks(editor, QStringLiteral("3x0"));
    EXPECT_EQ(editor->text(), QStringLiteral("30"));
}

// Edited cells are stored; a row that is emptied stores an empty row; a row left as loaded keeps
// what it had.
TEST_F(FrameInfoTest, StoresEditedRowsAndEmptiedRows) {
    Adopt(4064);
    ConfigRecord record = SampleRecord(4064, 1);
    FrameInfo page(*controller, QStringLiteral("SS Frame Info"), Speed::kSuper);
    page.LoadSection(record, 0);
    // Row indexes count from zero, so 2 is the third row, which the test leaves untouched.
    const zq::record::FrameRow third_before = zq::record::GetFrameRow(record, 0, Speed::kSuper, 2);
    QTableWidget *table = page.table();
    table->item(0, 1)->setText(QStringLiteral("1920"));
    table->item(0, 2)->setText(QStringLiteral("1080"));
    table->item(0, 3)->setText(QStringLiteral("148500"));
    table->item(0, 4)->setText(QStringLiteral("30"));
    // Starts at column 1, since column 0 holds the row number and is not part of the stored data.
    for (int c = 1; c < 5; ++c)
        table->item(1, c)->setText(QString());
    EXPECT_TRUE(page.StoreSection(record, 0).empty());
    const zq::record::FrameRow first = zq::record::GetFrameRow(record, 0, Speed::kSuper, 0);
    EXPECT_EQ(first.width, 1920);
    EXPECT_EQ(first.height, 1080);
    EXPECT_EQ(first.pixel_clock, 148500u);
    // The cell holds frames per second, the record an interval in units of 100 ns: 10,000,000 / 30
    // is 333,333.3, stored as 333333.
    EXPECT_EQ(first.frame_interval, 333333u);
    EXPECT_EQ(zq::record::GetFrameRow(record, 0, Speed::kSuper, 1), zq::record::FrameRow{});
    EXPECT_EQ(zq::record::GetFrameRow(record, 0, Speed::kSuper, 2), third_before);
}

} // namespace
} // namespace orvane::test
