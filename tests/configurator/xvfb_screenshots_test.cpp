// Screenshots for a person to look at, taken on a real X server (Xvfb, the xcb platform): the
// main window after "Read Configuration", a FIFO Channel page in advanced mode and a frame
// page.  Each picture must be a shown, exposed window of the expected size with real content.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/child_property_sheet.h"
#include "configurator/pages/gen_controls.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvanetest {
namespace {

class XvfbScreenshotTest : public GeneralConfigFixture {
 protected:
  // Saves the sheet as it is on screen and checks what was saved.
  void Shoot(const QString& name) {
    QApplication::processEvents();
    const QString path = QStringLiteral(ORVANE_ARTEFACTS "/%1.png").arg(name);
    ASSERT_TRUE(sheet->grab().save(path)) << path.toStdString();
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull()) << path.toStdString();
    EXPECT_EQ(saved.size(), sheet->size() * sheet->devicePixelRatio()) << path.toStdString();
    // Text, frames and buttons give many colours; an empty or black window gives one or two.
    QSet<QRgb> colours;
    for (int y = 0; y < saved.height(); y += 3)
      for (int x = 0; x < saved.width(); x += 3) colours.insert(saved.pixel(x, y));
    EXPECT_GT(colours.size(), 16) << path.toStdString();
  }
};

TEST_F(XvfbScreenshotTest, MainWindowChannelPageInAdvancedModeAndFramePage) {
  ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
  QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
  PlugWithRecord(SampleRecord(4064, 1));
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 5000));
  ctl<QPushButton>(1283)->click();
  ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
  ASSERT_EQ(sheet->PageCount(), 2);
  Shoot(QStringLiteral("xvfb-main-window"));

  sheet->SetActivePage(1);
  auto* channel = qobject_cast<ChannelConfig*>(sheet->Page(1));
  ASSERT_NE(channel, nullptr);
  channel->settings()->findChild<QPushButton*>(QStringLiteral("ctl1296"))->click();
  GenControls* controls = channel->controls();
  ASSERT_NE(controls, nullptr);
  Shoot(QStringLiteral("xvfb-channel-advanced"));

  channel->child_sheet()->setCurrentWidget(controls);
  controls->child_sheet()->setCurrentIndex(3);   // "SS Frame Info"
  ASSERT_EQ(controls->child_sheet()->tabText(3), QStringLiteral("SS Frame Info"));
  Shoot(QStringLiteral("xvfb-frame-info"));
}

}  // namespace
}  // namespace orvanetest
