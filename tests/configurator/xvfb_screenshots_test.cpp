// SPDX-License-Identifier: MIT
// Screenshots for a person to look at, taken on a real X server (Xvfb, the xcb platform) at the
// main window's default size: General Config after "Read Configuration", a FIFO Channel page in
// simple and in advanced mode, a frame page, the two range pages and the Buffer Settings dialog;
// edits marked and the review before a write; the list of problems of a record; the window when
// the chip read left the bus; the review of a layout change and the compare view, with their text
// as the guide quotes it. The main page, a frame page and the longest range page are also
// taken at the minimum size.
// Each picture must be a shown, exposed window of the expected size with real content; the
// copies under docs/screenshots come from here.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>

#include "configurator/dialogs/compare_dialog.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/property_sheet.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/range_settings_pages.h"
#include "testing/demo_record.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

class XvfbScreenshotTest : public GeneralConfigFixture {
public:
    // The cases share one process and its bus: each leaves it empty.
    void TearDown() override {
        GeneralConfigFixture::TearDown();
        bus->unplug_all();
    }
    // Saves the window as it is on screen and checks what was saved.
    void Shoot(QWidget *window, const QString &name) {
        for (int round = 0; round < 4; ++round)
            QApplication::processEvents();
        const QString path = QStringLiteral(ORVANE_ARTEFACTS "/%1.png").arg(name);
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
        const QImage saved(path);
        ASSERT_FALSE(saved.isNull()) << path.toStdString();
        EXPECT_EQ(saved.size(), window->size() * window->devicePixelRatio()) << path.toStdString();
        // Text, frames and buttons give many colours; an empty or black window gives one or two.
        QSet<QRgb> colours;
        for (int y = 0; y < saved.height(); y += 3)
            for (int x = 0; x < saved.width(); x += 3)
                colours.insert(saved.pixel(x, y));
        EXPECT_GT(colours.size(), 16) << path.toStdString();
    }
};

TEST_F(XvfbScreenshotTest, MainPagesAtTheDefaultSize) {
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"))
        << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    PlugWithRecord(VideoRecord(4064));
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 5000));
    EXPECT_EQ(sheet->size(), QSize(ConfigSheet::kDefaultWidth, ConfigSheet::kDefaultHeight));
    ClickRead();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    // Four channels, so that every tab of the main window shows.
    prompts.dialog_handler = [](QDialog &) { return static_cast<int>(QDialog::Accepted); };
    auto *channels = ctl<QComboBox>("channelConfig");
    channels->setCurrentIndex(3);
    emit channels->activated(3);
    ASSERT_EQ(sheet->PageCount(), 5);
    sheet->SetActivePage(0);
    Shoot(sheet, QStringLiteral("xvfb-general-config"));

    sheet->SetActivePage(1);
    ChannelConfig *channel = Channel(0);
    Shoot(sheet, QStringLiteral("xvfb-channel-simple"));
    SwitchMode(0);
    ChannelControls *controls = channel->controls();
    ASSERT_NE(controls, nullptr);
    channel->child_sheet()->setCurrentWidget(controls);
    Shoot(sheet, QStringLiteral("xvfb-controls-cam-terminal"));
    controls->child_sheet()->setCurrentIndex(3); // "SS Frame Info"
    ASSERT_EQ(controls->child_sheet()->tabText(3), QStringLiteral("SS Frame Info"));
    Shoot(sheet, QStringLiteral("xvfb-frame-info"));
    channel->child_sheet()->setCurrentWidget(channel->cam_settings());
    Shoot(sheet, QStringLiteral("xvfb-camera-settings"));
    channel->child_sheet()->setCurrentWidget(channel->vid_settings());
    Shoot(sheet, QStringLiteral("xvfb-processing-unit"));

    prompts.dialog_handler = [this](QDialog &dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 5000));
        Shoot(&dialog, QStringLiteral("xvfb-buffer-settings"));
        return static_cast<int>(QDialog::Rejected);
    };
    channel->child_sheet()->setCurrentWidget(channel->settings());
    QComboBox *fifo = channel->settings()->findChild<QComboBox *>(QStringLiteral("fifoBuffer"));
    emit fifo->activated(4);
    EXPECT_EQ(prompts.dialogs.size(), 2u);
}

// Edits marked on the page, the review a write shows, and the problems a check lists.
TEST_F(XvfbScreenshotTest, ReviewAndProblems) {
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"))
        << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    PlugWithRecord(VideoRecord(4064));
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 5000));
    ClickRead();
    Type("vendorId", QStringLiteral("0x1D6B"));
    Type("serialNumber", QStringLiteral("BOARD-0007"));
    Type("maxPowerSuperSpeed", QStringLiteral("96"));
    SwitchMode(0);
    Channel(0)
        ->controls()
        ->frames(static_cast<int>(zq::record::Speed::kSuper))
        ->table()
        ->item(0, 4)
        ->setText(QStringLiteral("29.97"));
    sheet->SetActivePage(0);
    Shoot(sheet, QStringLiteral("xvfb-edits-marked"));
    prompts.review_handler = [this](ReviewDialog &review) {
        review.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&review, 5000));
        Shoot(&review, QStringLiteral("xvfb-review-write"));
        return static_cast<int>(QDialog::Rejected);
    };
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);

    Type("interruptInterval", QStringLiteral("40"));
    Type("i2cAddress", QStringLiteral("0x90"));
    Channel(0)
        ->controls()
        ->frames(static_cast<int>(zq::record::Speed::kSuper))
        ->table()
        ->item(2, 2)
        ->setText(QString());
    prompts.dialog_observer = [this](QDialog &dialog) {
        if (qobject_cast<ProblemListDialog *>(&dialog) == nullptr)
            return;
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 5000));
        Shoot(&dialog, QStringLiteral("xvfb-check-problems"));
    };
    ClickWrite();
    ASSERT_EQ(prompts.problem_lists.size(), 1u);
}

// Three chips; the one read leaves the bus: the window says so and Write waits.
// A current file written to a legacy chip: the review says so in a few lines.
TEST_F(XvfbScreenshotTest, LayoutChangeReview) {
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"))
        << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    PlugWithRecord(LayoutTwin(2768));
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 5000));
    ClickRead();
    WriteBytes(dir / "current.bin", ImageOf(LayoutTwin(4064)));
    prompts.file_answers.push_back(QString::fromStdString((dir / "current.bin").string()));
    prompts.confirm_answers.push_back(true);
    ctl<QPushButton>("readFromFile")->click();
    prompts.review_handler = [this](ReviewDialog &review) {
        review.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&review, 5000));
        Shoot(&review, QStringLiteral("xvfb-review-layout-change"));
        return static_cast<int>(QDialog::Rejected);
    };
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    // What the review lists, for the user guide.
    QFile listed(QStringLiteral(ORVANE_ARTEFACTS "/review-layout-change.txt"));
    ASSERT_TRUE(listed.open(QIODevice::WriteOnly));
    listed.write((prompts.reviews[0].callouts.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                  prompts.reviews[0].changes.join(QLatin1Char('\n')) + QLatin1Char('\n'))
                     .toUtf8());
}

// The record shown against another chip, side by side by page, and its text as saved.
TEST_F(XvfbScreenshotTest, CompareView) {
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"))
        << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    std::string error;
    zq::record::ConfigRecord first = VideoRecord(4064);
    zq::record::PutStringDescriptorUtf8(first, zq::record::StringSlot::kSerialNumber, "ZQ0001", &error);
    zq::record::ConfigRecord second = first;
    zq::record::PutStringDescriptorUtf8(second, zq::record::StringSlot::kSerialNumber, "ZQ0002", &error);
    zq::record::SetMaxPowerSs(second, 80);
    for (const auto &[port, record] :
         {std::pair{std::uint8_t{1}, first}, std::pair{std::uint8_t{2}, second}}) {
        vchip::plug_options options;
        options.prepare = [record](vchip::virtual_chip &chip) { chip.set_record(ImageOf(record)); };
        plug(zqtest::chip_at_port(port), options);
    }
    controller->watcher().Refresh();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 5000));
    PickChip(QStringLiteral("ZQ0001"));
    ClickRead();
    Type("vendorId", QStringLiteral("0x1D6B"));
    SwitchMode(0);
    Channel(0)
        ->controls()
        ->frames(static_cast<int>(zq::record::Speed::kSuper))
        ->table()
        ->item(0, 4)
        ->setText(QStringLiteral("29.97"));
    sheet->SetActivePage(0);
    prompts.choose_answers = {0, 2}; // what is shown, with ZQ0002 (after a file and ZQ0001)
    prompts.file_answers.push_back(QStringLiteral(ORVANE_ARTEFACTS "/compare-view.txt"));
    prompts.dialog_handler = [this](QDialog &dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 5000));
        Shoot(&dialog, QStringLiteral("xvfb-compare-view"));
        if (auto *compare = qobject_cast<orvane::CompareDialog *>(&dialog))
            compare->save_button()->click();
        return static_cast<int>(QDialog::Rejected);
    };
    Child<QAction>(sheet, QStringLiteral("actionCompare"))->trigger();
    ASSERT_EQ(prompts.choice_lists.size(), 2u);
    EXPECT_EQ(prompts.choice_lists[1].value(2), QStringLiteral("ZQ0002 at 1-2"));
    EXPECT_TRUE(QFile::exists(QStringLiteral(ORVANE_ARTEFACTS "/compare-view.txt")));
}

TEST_F(XvfbScreenshotTest, ChipReadLeavesTheBus) {
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"))
        << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    std::vector<std::shared_ptr<vchip::virtual_chip>> chips;
    for (std::uint8_t port = 1; port <= 3; ++port) {
        vchip::plug_options options;
        options.prepare = [](vchip::virtual_chip &chip) {
            chip.set_record(vchip::demo_record(chip.spec(), 4064));
        };
        chips.push_back(plug(zqtest::chip_at_port(port), options));
    }
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 5000));
    PickChip(QStringLiteral("ZQ0001"));
    ClickRead();
    Type("manufacturer", QStringLiteral("Edited"));
    bus->unplug(chips[0]);
    QTRY_VERIFY_WITH_TIMEOUT(!ctl<QWidget>("writeConfiguration")->isEnabled(), 5000);
    Shoot(sheet, QStringLiteral("xvfb-chip-left"));
}

// The same pages at the window's minimum size: what does not fit scrolls, nothing is cut.
TEST_F(XvfbScreenshotTest, MainPagesAtTheMinimumSize) {
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"))
        << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    PlugWithRecord(VideoRecord(4064));
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 5000));
    ClickRead();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    prompts.dialog_handler = [](QDialog &) { return static_cast<int>(QDialog::Accepted); };
    auto *channels = ctl<QComboBox>("channelConfig");
    channels->setCurrentIndex(3);
    emit channels->activated(3);
    ASSERT_EQ(sheet->PageCount(), 5);
    sheet->resize(sheet->minimumSizeHint());
    QTRY_COMPARE_WITH_TIMEOUT(sheet->size(), sheet->minimumSizeHint(), 5000);
    sheet->SetActivePage(0);
    Shoot(sheet, QStringLiteral("xvfb-minimum-general-config"));
    sheet->SetActivePage(1);
    SwitchMode(0);
    ChannelConfig *channel = Channel(0);
    ChannelControls *controls = channel->controls();
    ASSERT_NE(controls, nullptr);
    channel->child_sheet()->setCurrentWidget(controls);
    controls->child_sheet()->setCurrentIndex(3); // "SS Frame Info"
    Shoot(sheet, QStringLiteral("xvfb-minimum-frame-info"));
    channel->child_sheet()->setCurrentWidget(channel->vid_settings());
    Shoot(sheet, QStringLiteral("xvfb-minimum-processing-unit"));
}

} // namespace
} // namespace orvane::test
