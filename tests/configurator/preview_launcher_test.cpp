// SPDX-License-Identifier: MIT
// Device > Preview against `zq312-virtual --camera-aux`: one chip with its configuration
// interface and its video node at once.  The preview of the chip read shows the colour bars at
// the configured rate and saves a snapshot; a frame row edited and written shows as not offered
// until the chip is replugged, the preview says the chip left and resumes when it is back, and
// then the node offers the written row.
#include <QAction>
#include <QDir>
#include <QImage>
#include <QTableWidget>
#include <QTest>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/preview/frame_view.h"
#include "configurator/preview/preview_dialog.h"
#include "tests/configurator/orvane_test_support.h"
#include "tests/testing/colour_bars.h"
#include "tests/testing/control_fixture.h"

namespace orvane::test {
namespace {

using zq::record::Speed;

// Drives the window and its preview dialog against a virtual chip that a test can unplug and plug
// again with control commands. A record must have been read before the preview can open, so the
// streaming tests click Read and wait for the store first. Frames, rates and bus changes arrive
// through the Qt event loop, which is why the tests poll with qWaitFor, which keeps that loop
// running. Rows turns the preview's table into text and BarsProblem checks the picture as drawn,
// so both judge what a user would see.
class PreviewLauncher : public zqtest::ControlledChips, public GeneralConfigPage {
protected:
    void SetUp() override {
        // The chips are set up before the window, so the controller starts with them in place.
        ControlledChips::SetUp();
        OpenPage();
    }
    void TearDown() override { ClosePage(); }

    PreviewDialog *OpenPreview() {
        auto *action = window->findChild<QAction *>(QStringLiteral("actionPreview"));
        // A fatal assertion cannot be used in a function that returns a value, so this records the
        // failure and returns null for the caller to assert on.
        EXPECT_NE(action, nullptr);
        if (action == nullptr)
            return nullptr;
        action->trigger();
        // Looked up after the trigger returns; null means the action opened no dialog.
        return window->findChild<PreviewDialog *>();
    }

    // The rows of the preview's table as "record row | size | rate | camera".
    static QStringList Rows(PreviewDialog *preview) {
        // Read afresh from the table on each call, so a wait can poll it until a row changes.
        QStringList rows;
        QTableWidget *table = preview->table();
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << table->item(r, c)->text();
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }

    static std::string BarsProblem(PreviewDialog *preview) {
        // Grabs the widget and not the frame, so scaling and painting are checked too. The frame
        // itself only supplies its size.
        const QImage shown = preview->view()->grab().toImage();
        const QImage &frame = preview->view()->frame();
        // The part of the view the frame fills.
        const QSize fitted = frame.size().scaled(shown.size(), Qt::KeepAspectRatio);
        // Cuts off the margins around the centred frame, which would otherwise be read as wrong
        // bars. In an 800×600 view a 1920×1080 frame is fitted to 800×450, so the copy starts 75
        // pixels down.
        const QImage inside =
            shown.copy((shown.width() - fitted.width()) / 2, (shown.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
        return zqtest::colour_bars_problem(inside.width(), inside.height(), [&](int x, int y) {
            const QRgb p = inside.pixel(x, y);
            return zqtest::rgb{qRed(p), qGreen(p), qBlue(p)};
        });
    }
};

TEST_F(PreviewLauncher, WithoutARecordFromAChipItSaysWhatToDo) {
    // Nothing was read, so the store is empty and the action only leaves a hint in the status
    // line.
    EXPECT_EQ(OpenPreview(), nullptr);
    EXPECT_TRUE(StatusText().contains(QStringLiteral("Read a chip first"))) << StatusText().toStdString();
}

TEST_F(PreviewLauncher, ShowsTheColourBarsAtTheConfiguredRateAndSavesASnapshot) {
    ClickRead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().has_record(); }, 20000)) << StatusText().toStdString();
    PreviewDialog *preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(Rows(preview), (QStringList{QStringLiteral("1 | 1920×1080 | 30.000 fps | offered"),
                                          QStringLiteral("2 | 1280×720 | 60.000 fps | offered"),
                                          QStringLiteral("3 | 640×480 | 60.000 fps | offered")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->framesShown() >= 3; }, 20000))
        << preview->statusText().toStdString();
    EXPECT_EQ(preview->view()->frame().size(), QSize(1920, 1080));
    EXPECT_EQ(BarsProblem(preview), "");
    // Only the configured part is compared, as the measured rate differs from run to run.
    EXPECT_TRUE(preview->rateText().startsWith(QStringLiteral("Configured 30.000 fps, measured ")))
        << preview->rateText().toStdString();

    const QString file = QString::fromStdString((dir / "snapshot.png").string());
    QString error;
    ASSERT_TRUE(preview->SaveSnapshot(file, &error)) << error.toStdString();
    // Loads the file back from disk, so the check does not rest on SaveSnapshot's return value
    // alone.
    QImage saved(file);
    EXPECT_EQ(saved.size(), QSize(1920, 1080));

    // Another row streams at its size.
    preview->StreamRow(2);
    // StreamRow counts from 0 and the table from 1, so 2 is the row listed as 3. Waiting for the
    // size matters because a frame of the previous row may still be in the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->view()->frame().size() == QSize(640, 480); }, 20000))
        << preview->statusText().toStdString();
    EXPECT_EQ(BarsProblem(preview), "");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return preview->rateText().startsWith(QStringLiteral("Configured 60.000")); }, 20000))
        << preview->rateText().toStdString();

    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    preview->StreamRow(0);
    // Both conditions are needed: the size proves the view is back on the first row, the count
    // that the stream is running when the picture is taken.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return preview->view()->frame().size() == QSize(1920, 1080) && preview->framesCaptured() >= 10;
        },
        20000));
    EXPECT_TRUE(preview->grab().save(QStringLiteral(ORVANE_ARTEFACTS "/orvane-preview.png")));
}

// Edit, write, replug, preview: the loop a camera maker runs, through the window.
TEST_F(PreviewLauncher, AWrittenRowStreamsAfterTheReplug) {
    ClickRead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().has_record(); }, 20000)) << StatusText().toStdString();
    PreviewDialog *preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->framesShown() >= 1; }, 20000))
        << preview->statusText().toStdString();

    SwitchMode(0);
    QTableWidget *frames = Channel(0)->controls()->frames(static_cast<int>(Speed::kSuper))->table();
    // Item row 1 is the second frame row, 1280×720, whose rate goes from 60 to 50.
    frames->item(1, FrameInfo::kFpsColumn)->setText(QStringLiteral("50"));
    // No review answer is queued, so RunDialog presses Write in the review by itself.
    ClickWrite();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Rows(preview).contains(QStringLiteral("2 | 1280×720 | 50.000 fps | not offered: replug"));
        },
        10000))
        << Rows(preview).join(QLatin1Char('\n')).toStdString();
    // A dash stands where no record row matches: the node still has the 60 fps mode, but the
    // record now says 50.
    EXPECT_TRUE(Rows(preview).contains(QStringLiteral("- | 1280×720 | 60.000 fps | offered")))
        << "the node still offers what it enumerated with";

    // The count goes on across the replug, so the resume is measured against this value: with 12
    // here, the wait below needs at least 15.
    const quint64 before = preview->framesShown();
    control("unplug 1");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return preview->statusText().contains(QStringLiteral("left the bus")); }, 20000))
        << preview->statusText().toStdString();
    EXPECT_FALSE(preview->streaming());
    control("plug 1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->framesShown() > before + 2; }, 30000))
        << "the preview did not resume: " << preview->statusText().toStdString();
    // Plugged in again, the chip enumerates with the written record, so the row that asked for a
    // replug is now offered.
    EXPECT_TRUE(Rows(preview).contains(QStringLiteral("2 | 1280×720 | 50.000 fps | offered")))
        << Rows(preview).join(QLatin1Char('\n')).toStdString();

    // Listing the row is not enough; streaming it shows that the node really delivers the new rate
    // at the unchanged size.
    preview->StreamRow(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return preview->rateText().startsWith(QStringLiteral("Configured 50.000")); }, 20000))
        << preview->rateText().toStdString() << " / " << preview->statusText().toStdString();
    EXPECT_EQ(preview->view()->frame().size(), QSize(1280, 720));
}

} // namespace
} // namespace orvane::test
