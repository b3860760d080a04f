// SPDX-License-Identifier: MIT
// A write is all or nothing: when any page refuses one of its values, nothing reaches the chip,
// not even the valid edits of other pages; the page with the fault comes to the front with the
// field focused, and the message names the page and the field.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <ostream>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/property_sheet.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/pages/range_settings_pages.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::Speed;

// One refused value and what the write must answer to it. The test makes its valid edits first,
// then calls `fault`, writes, and compares the single message shown with `message`, `caption` and
// `detail`.
struct FaultCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold
    // letters, digits and underscores only.
    const char *name;
    bool advanced; // channel 1 in advanced mode first
    // Runs after the valid edits and must leave exactly one bad value behind. The widget it
    // returns is the one expected to hold the focus after the write, so a table is returned for a
    // bad cell.
    std::function<QWidget *(GeneralConfigFixture &, ChannelConfig *)>
        fault; // makes the fault, answers its field
    // Text and caption are compared whole, so even the leading space of " I2C Address" counts; the
    // `detail` parts only have to occur somewhere in the detail.
    const char *message;
    const char *caption;
    std::vector<const char *> detail; // texts the message's detail names
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it a failure would show the struct's raw bytes.
void PrintTo(const FaultCase &c, std::ostream *out) {
    *out << c.name;
}

// Searches all descendants of `root` and gives nullptr when no line edit has that object name.
// Pass the page meant, not the sheet, so that a box of the same name on another page cannot
// answer.
QLineEdit *Box(QWidget *root, const char *id) {
    return root->findChild<QLineEdit *>(QString::fromLatin1(id));
}

// The fixture already brings in `testing::Test`, so only the parameter interface is added;
// `TestWithParam` would bring in that base a second time.
class WriteAllOrNothingTest : public GeneralConfigFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WriteAllOrNothingTest, RefusedValueStopsTheWholeWrite) {
    const FaultCase &c = GetParam();
    const zq::record::ConfigRecord original = VideoRecord(4064);
    // The chip is kept so that its record can be compared with `original` after the write.
    auto chip = PlugWithRecord(original);
    ClickRead();
    if (c.advanced)
        SwitchMode(0);
    // Valid edits on two pages...
    Type("vendorId", QStringLiteral("0x1D6B"));
    // This edit lies on another page than the vendor ID, so a write that went page by page would
    // show up as changed bytes.
    Type(Box(Channel(0)->settings(), "channelDescription"), QStringLiteral("Renamed"));
    // ...and one refused value.
    QWidget *field = c.fault(*this, Channel(0));
    ASSERT_NE(field, nullptr);
    // Puts the first page in front before the write. For a fault on a channel page, the page found
    // in front afterwards must then have been raised by the write, not left there by the edit.
    sheet->SetActivePage(0);
    ClickWrite();

    // An empty list means that no byte of the chip's record differs from the original image; on
    // failure the offsets that differ are printed.
    EXPECT_EQ(ChangedOffsets(ImageOf(original), chip->record()), std::vector<std::size_t>{});
    // Stops the test here when there is no message, since the next line indexes the first one.
    ASSERT_EQ(prompts.messages.size(), 1u);
    const ShownMessage &shown = prompts.messages[0];
    EXPECT_EQ(shown.text, QString::fromLatin1(c.message));
    EXPECT_EQ(shown.caption, QString::fromLatin1(c.caption));
    for (const char *part : c.detail)
        EXPECT_TRUE(shown.detail.contains(QString::fromUtf8(part))) << shown.detail.toStdString();
    // The field's page is in front, every tab on the way to it selected, the field focused.
    EXPECT_EQ(sheet->focusWidget(), field);
    // Climbs from the field to the sheet, so every level of nested tabs is checked, not just the
    // innermost.
    for (QWidget *w = field; w != nullptr && w != sheet; w = w->parentWidget()) {
        // QTabWidget keeps its pages in an inner stacked widget, so a page's grandparent is the
        // tab widget. A widget with such a grandparent is a page and must be the current one;
        // other widgets on the way are passed over.
        if (auto *tabs = qobject_cast<QTabWidget *>(
                w->parentWidget() != nullptr ? w->parentWidget()->parentWidget() : nullptr)) {
            EXPECT_EQ(tabs->currentWidget(), w) << w->objectName().toStdString();
        }
    }
    // Asks whether the field would show if the sheet did, so the check does not need the sheet to
    // be on screen.
    EXPECT_TRUE(field->isVisibleTo(sheet));
    // The edits are still on screen.
    EXPECT_EQ(ctl<QLineEdit>("vendorId")->text(), QStringLiteral("0x1D6B"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteAllOrNothingTest,
    ::testing::Values(FaultCase{"i2c_bit_seven",
                                false,
                                [](GeneralConfigFixture &f, ChannelConfig *) -> QWidget * {
                                    // 0x90 is binary 1001 0000: the top bit is set, while a 7-bit
                                    // address ends at 0x7F.
                                    GeneralConfigFixture::Type(Box(f.sheet->Page(0), "i2cAddress"),
                                                               QStringLiteral("0x90"));
                                    return Box(f.sheet->Page(0), "i2cAddress");
                                },
                                "ERROR.  I2C Addr 8th Bit should be 0!",
                                " I2C Address",
                                {"General Config", "I2C Address"}},
                      FaultCase{"max_power_above_255",
                                false,
                                [](GeneralConfigFixture &f, ChannelConfig *) -> QWidget * {
                                    GeneralConfigFixture::Type(Box(f.sheet->Page(0), "maxPowerHighSpeed"),
                                                               QStringLiteral("300"));
                                    return Box(f.sheet->Page(0), "maxPowerHighSpeed");
                                },
                                "Enter an integer between 0 and 255.",
                                "Orvane",
                                {"General Config", "Max Power, High and Full Speed"}},
                      FaultCase{
                          "frame_width_above_16_bits",
                          true,
                          [](GeneralConfigFixture &, ChannelConfig *channel) -> QWidget * {
                              // Needs the advanced mode set by the case's `true`. `kSuper` selects
                              // the table the message calls "SS Frame Info".
                              QTableWidget *table =
                                  channel->controls()->frames(static_cast<int>(Speed::kSuper))->table();
                              // Indexes count from 0 and the message counts rows from 1: item (2,
                              // 1) is "row 3", column "Resolution(width)". 70000 is above 65535,
                              // the most 16 bits hold.
                              table->item(2, 1)->setText(QStringLiteral("70000"));
                              return table;
                          },
                          "Enter an integer between 0 and 65535.",
                          "Orvane",
                          {"FIFO Channel 1", "Controls", "SS Frame Info", "Resolution(width)", "row 3"}},
                      FaultCase{"gain_above_16_bits",
                                true,
                                [](GeneralConfigFixture &, ChannelConfig *channel) -> QWidget * {
                                    // The same 16-bit limit as in the frame table, but in a line
                                    // edit, so here the box itself must get the focus.
                                    GeneralConfigFixture::Type(Box(channel->vid_settings(), "gainDefault"),
                                                               QStringLiteral("70000"));
                                    return Box(channel->vid_settings(), "gainDefault");
                                },
                                "Enter an integer between 0 and 65535.",
                                "Orvane",
                                {"FIFO Channel 1", "Processing Unit config", "Gain", "Default"}}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// The table cell at fault is the table's current cell.
TEST_F(GeneralConfigFixture, RefusedFrameCellBecomesTheCurrentCell) {
    PlugWithRecord(VideoRecord(4064));
    ClickRead();
    SwitchMode(0);
    QTableWidget *table = Channel(0)->controls()->frames(static_cast<int>(Speed::kHigh))->table();
    // 5000 is a well-formed number, refused only because it is above the limit of 1000 frames per
    // second.
    table->item(4, 4)->setText(QStringLiteral("5000"));
    sheet->SetActivePage(0);
    ClickWrite();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral(
                  "Enter a frame rate above 0 and at most 1000 frames per second, such as 30 or 29.97."));
    // A cell is not a widget, so focus alone can only show that the table was reached; the current
    // row and column tell which cell. Both count from 0, as in the `item(4, 4)` edited above.
    EXPECT_EQ(table->currentRow(), 4);
    EXPECT_EQ(table->currentColumn(), 4);
    EXPECT_TRUE(prompts.messages[0].detail.contains(QStringLiteral("HS Frame Info")));
}

} // namespace
} // namespace orvane::test
