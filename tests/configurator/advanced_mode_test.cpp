// SPDX-License-Identifier: MIT
// Advanced mode of a FIFO Channel page: the Controls page with its flag and frame pages, loaded
// from and written to a virtual chip.
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>

#include "config_record/control_blocks.h"
#include "configurator/device/record_store.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/property_sheet.h"
#include "configurator/pages/control_flag_pages.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/pages/range_settings_pages.h"
#include <QComboBox>
#include <QLineEdit>
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::Speed;

// Drives the property sheet through its widgets: plug in a chip, read it, switch the first
// channel's page to advanced mode, edit, write, then compare the chip's bytes with the original
// record. The mode cases run for both record lengths, and a table-driven suite edits one range
// field per run. The comparison lists the changed offsets, so an edit that disturbs a neighbouring
// field fails even if its own value is right. Reading comes before the mode switch, because the
// edits are made on top of the loaded record.
class AdvancedModeTest : public GeneralConfigFixture, public ::testing::WithParamInterface<std::uint16_t> {
protected:
    ChannelConfig *Channel() { return qobject_cast<ChannelConfig *>(sheet->Page(1)); }
    // Looked up by object name, because the caption changes with the mode.
    QPushButton *ModeButton() {
        return Channel()->settings()->findChild<QPushButton *>(QStringLiteral("modeSwitch"));
    }
    // The same button works in both directions, so a second call goes back to simple mode.
    void SwitchMode() {
        sheet->SetActivePage(1);
        ModeButton()->click();
    }
};

TEST_P(AdvancedModeTest, ControlsLoadFromTheChipAndWriteOnlyTheEditedBits) {
    const ConfigRecord original = VideoRecord(GetParam());
    auto chip = PlugWithRecord(original);
    ctl<QPushButton>("readConfiguration")->click();
    // An ASSERT, because the steps below use page 1 without a null check.
    ASSERT_EQ(sheet->PageCount(), 2);
    SwitchMode();
    // The caption names the mode a click leads to, not the current one. Ampersands mark keyboard
    // mnemonics in Qt and are removed before comparing.
    EXPECT_EQ(ModeButton()->text().remove(QLatin1Char('&')), QStringLiteral("Switch to Simple Mode"));
    ChannelControls *controls = Channel()->controls();
    ASSERT_NE(controls, nullptr);
    ASSERT_EQ(controls->child_sheet()->count(), 6);
    const QStringList captions{"Cam Terminal",  "Processing Unit", "Video Standards",
                               "SS Frame Info", "HS Frame Info",   "FS Frame Info"};
    // The tab order matters beyond the captions: index 3 is opened below as the SuperSpeed frame
    // page.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(controls->child_sheet()->tabText(i), captions[i]);
    // Loaded: Auto Exposure Mode readable, frame rows and rates shown.
    EXPECT_TRUE(controls->findChild<QCheckBox *>(QStringLiteral("autoExposureModeRead"))->isChecked());
    EXPECT_FALSE(controls->findChild<QCheckBox *>(QStringLiteral("autoExposureModeWrite"))->isChecked());
    EXPECT_EQ(controls->frames(static_cast<int>(Speed::kSuper))->table()->item(1, 4)->text(),
              QStringLiteral("30"));
    EXPECT_EQ(controls->frames(static_cast<int>(Speed::kFull))->table()->rowCount(),
              static_cast<int>(zq::record::RowsPerFrameTable(original.layout())));

    // A channel page in advanced mode and a frame page, as a person would see them.
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    // The record length goes into the file names, so the runs for 4064 and 2768 do not overwrite
    // each other's pictures.
    const QString suffix = QString::number(GetParam());
    EXPECT_TRUE(
        sheet->grab().save(QStringLiteral(ORVANE_ARTEFACTS "/orvane-channel-advanced-%1.png").arg(suffix)));
    controls->child_sheet()->setCurrentIndex(3);
    Channel()->child_sheet()->setCurrentWidget(controls);
    EXPECT_TRUE(sheet->grab().save(QStringLiteral(ORVANE_ARTEFACTS "/orvane-frame-info-%1.png").arg(suffix)));
    Channel()->child_sheet()->setCurrentIndex(0);

    // Zoom (Absolute) write-only, NTSC - 525/60 and PAL - 625/50, and 15 FPS in one SuperSpeed row.
    controls->findChild<QCheckBox *>(QStringLiteral("zoomAbsoluteWrite"))->setChecked(true);
    controls->findChild<QCheckBox *>(QStringLiteral("ntsc52560"))->setChecked(true);
    controls->findChild<QCheckBox *>(QStringLiteral("pal62550"))->setChecked(true);
    controls->frames(static_cast<int>(Speed::kSuper))->table()->item(2, 4)->setText(QStringLiteral("15"));
    ctl<QPushButton>("writeConfiguration")->click();
    // The streamed text is evaluated only when the assertion fails, so messages[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();

    ConfigRecord written = *ConfigRecord::FromImage(chip->record(), nullptr);
    EXPECT_EQ(zq::record::WriteMap(written, 0), 1u << 9);
    EXPECT_EQ(zq::record::ReadMap(written, 0), 1u << 0);
    // Bit 1 was already set in the original; bit 9 comes from the zoom box. A write that rebuilt
    // the field from the edit alone would lose bit 1.
    EXPECT_EQ(zq::record::CameraControls(written, 0), (1u << 1) | (1u << 9));
    EXPECT_EQ(zq::record::VideoStandards(written, 0), 0xC6);
    // The interval counts units of 100 ns: 10,000,000 / 15 = 666666.67, cut to 666666.
    EXPECT_EQ(zq::record::GetFrameRow(written, 0, Speed::kSuper, 2).frame_interval, 666666u);
    const std::size_t block = zq::record::ControlBlockOffset(original.layout(), 0);
    // The frame interval starts 8 bytes into the row. 666666 is 0x000A2C2A, so its top byte is 0
    // and three bytes are expected to change.
    const std::size_t row2 = zq::record::FrameRowOffset(original.layout(), 0, Speed::kSuper, 2) + 8;
    // Bit 9 lies in the second byte of a little-endian field, so the write map and the camera
    // controls change by one byte each, and the video standards by one more. The list is compared
    // in order, with the frame row ahead of the control block in both layouts.
    const std::vector<std::size_t> expected{row2, row2 + 1, row2 + 2, block + 5, block + 9, block + 14};
    std::vector<std::size_t> changed = ChangedOffsets(ImageOf(original), chip->record());
    EXPECT_EQ(changed, expected);
}

TEST_P(AdvancedModeTest, BackToSimpleModeStoresOnlyNameAndBuffers) {
    const ConfigRecord original = VideoRecord(GetParam());
    auto chip = PlugWithRecord(original);
    ctl<QPushButton>("readConfiguration")->click();
    SwitchMode();
    Channel()->controls()->findChild<QCheckBox *>(QStringLiteral("zoomAbsoluteWrite"))->setChecked(true);
    // The answer must be queued before the click, which asks for confirmation while it is being
    // handled.
    prompts.confirm_answers.push_back(true); // drop the edit of the advanced page
    SwitchMode();
    EXPECT_EQ(prompts.confirmations.size(), 1u);
    EXPECT_EQ(ModeButton()->text().remove(QLatin1Char('&')), QStringLiteral("Switch to Advanced Mode"));
    // The advanced page is gone after the switch, so a pointer taken from controls() earlier must
    // not be used from here on.
    EXPECT_EQ(Channel()->controls(), nullptr);
    EXPECT_EQ(Channel()->child_sheet()->count(), 1);
    ctl<QPushButton>("writeConfiguration")->click();
    // The write still takes place, but the name and buffers are stored as they were loaded and the
    // dropped zoom edit leaves no trace.
    EXPECT_EQ(ChangedOffsets(ImageOf(original), chip->record()), (std::vector<std::size_t>{}));
}

// 4064 gives the current layout and 2768 the legacy one.
INSTANTIATE_TEST_SUITE_P(Layouts, AdvancedModeTest, ::testing::Values(4064, 2768));

// One edit and the place where it must land. The offset counts from the start of the channel's
// control block, so it does not depend on where the layout puts that block.
struct RangeEdit {
    // Becomes the suffix of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    const char *box; // object name
    // Typed into the box as it stands; left empty for the power line case, which selects a list
    // entry.
    const char *text;
    std::size_t offset; // in the control block
    // In bytes; it sets both how much is read back and how far changes may reach.
    int width;
    // The raw bits without sign extension, as ReadLe returns them: -5 in two bytes is 0xFFFB, not
    // 0xFFFFFFFB.
    std::uint32_t stored;
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter;
// without it the struct would appear as a dump of its bytes.
void PrintTo(const RangeEdit &c, std::ostream *out) {
    *out << c.name;
}

class RangeSettingsTest : public GeneralConfigFixture, public ::testing::WithParamInterface<RangeEdit> {};

// One box edited on a range page: exactly its bytes of the control block change on the chip.
TEST_P(RangeSettingsTest, EditedBoxLandsInItsField) {
    const RangeEdit &c = GetParam();
    const ConfigRecord original = VideoRecord(4064);
    auto chip = PlugWithRecord(original);
    ctl<QPushButton>("readConfiguration")->click();
    sheet->SetActivePage(1);
    auto *channel = qobject_cast<ChannelConfig *>(sheet->Page(1));
    // In simple mode the channel has a single child page, so the switch must come before a range
    // box is looked up.
    channel->settings()->findChild<QPushButton *>(QStringLiteral("modeSwitch"))->click();
    // This field is a combo box and not a line edit, so it needs its own branch; entry 2 is
    // expected to be stored as the value 2.
    if (std::string(c.box) == "powerLineFrequency") {
        channel->vid_settings()
            ->findChild<QComboBox *>(QStringLiteral("powerLineFrequency"))
            ->setCurrentIndex(2);
    } else {
        // The search covers the whole channel page, so the table need not say which range page a
        // box is on, but object names must not repeat across those pages.
        QLineEdit *box = channel->findChild<QLineEdit *>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);
        box->setText(QString::fromLatin1(c.text));
    }
    ctl<QPushButton>("writeConfiguration")->click();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    const std::size_t at = zq::record::ControlBlockOffset(original.layout(), 0) + c.offset;
    const ConfigRecord written = *ConfigRecord::FromImage(chip->record(), nullptr);
    EXPECT_EQ(written.ReadLe(at, static_cast<std::size_t>(c.width)), c.stored);
    // This loop also passes when nothing changed; the value check above rules that out. Not all
    // bytes of the field have to differ, they just mark the permitted window.
    for (std::size_t offset : ChangedOffsets(ImageOf(original), chip->record())) {
        EXPECT_TRUE(offset >= at && offset < at + static_cast<std::size_t>(c.width)) << "byte " << offset;
    }
}

// The pan minimum sits at 76 + 16 = 92 and covers bytes 92 to 95; -36000 is stored there as
// 0xFFFF7360. The cases cover widths of 1, 2 and 4 bytes and negative values in both wider sizes.
INSTANTIATE_TEST_SUITE_P(
    Fields, RangeSettingsTest,
    ::testing::Values(RangeEdit{"focus_default_4464", "focusAbsoluteDefault", "4464", 32, 2, 4464},
                      RangeEdit{"pan_minimum", "panAbsoluteMin", "-36000", 76 + 4 * 4, 4,
                                static_cast<std::uint32_t>(-36000)},
                      RangeEdit{"white_balance_red_maximum", "whiteBalanceRedMax", "4321", 226, 2, 4321},
                      RangeEdit{"roll_default", "rollAbsoluteDefault", "-5", 124, 2, 0xFFFB},
                      RangeEdit{"power_line_60hz", "powerLineFrequency", "", 249, 1, 2}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

TEST_F(GeneralConfigFixture, FreshCameraPageShowsStartValues) {
    // Built without a sheet or a read, so the texts are what the page itself sets up and not
    // values from a record.
    CameraSettings page(0);
    const std::pair<const char *, const char *> expected[] = {{"exposureTimeAbsoluteDefault", "10000"},
                                                              {"exposureTimeAbsoluteSteps", "10000"},
                                                              {"exposureTimeAbsoluteMin", "10000"},
                                                              {"exposureTimeAbsoluteMax", "100000"},
                                                              {"focusAbsoluteDefault", "50"},
                                                              {"focusAbsoluteSteps", "10"},
                                                              {"focusAbsoluteMin", "10"},
                                                              {"focusAbsoluteMax", "100"}};
    for (const auto &[id, text] : expected) {
        EXPECT_EQ(page.findChild<QLineEdit *>(QString::fromLatin1(id))->text(), QString::fromLatin1(text))
            << id;
    }
    VideoSettings vid(0);
    EXPECT_EQ(vid.findChild<QComboBox *>(QStringLiteral("powerLineFrequency"))->currentText(),
              QStringLiteral("50Hz"));
}

TEST_F(GeneralConfigFixture, FocusAbsoluteReadTakesTheFocusAutoState) {
    ConfigRecord record = VideoRecord(4064);
    auto chip = PlugWithRecord(record);
    ctl<QPushButton>("readConfiguration")->click();
    sheet->SetActivePage(1);
    auto *channel = qobject_cast<ChannelConfig *>(sheet->Page(1));
    channel->settings()->findChild<QPushButton *>(QStringLiteral("modeSwitch"))->click();
    channel->controls()
        ->findChild<QCheckBox *>(QStringLiteral("focusAbsoluteRead"))
        ->setChecked(true); // Focus (Absolute) Read
    ctl<QPushButton>("writeConfiguration")->click();
    // Reading again reloads the boxes from the chip, so the checks below see the loaded state and
    // not the tick set by hand.
    ctl<QPushButton>("readConfiguration")->click();
    EXPECT_FALSE(
        channel->controls()->findChild<QCheckBox *>(QStringLiteral("focusAbsoluteRead"))->isChecked());
    EXPECT_FALSE(channel->controls()->findChild<QCheckBox *>(QStringLiteral("focusAutoRead"))->isChecked());
}

} // namespace
} // namespace orvane::test
