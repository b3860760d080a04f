// The "Auxiliary Interface" switch of the General Config page.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "configurator/device/record_store.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvanetest {
namespace {

class AuxiliaryInterfaceTest : public GeneralConfigFixture {
 protected:
  void Click(bool checked) {
    ctl<QCheckBox>(1330)->setChecked(checked);
    general->OnAuxiliaryInterfaceClicked();
  }
};

TEST_F(AuxiliaryInterfaceTest, OnWithReachableChipEnablesThePageWithIntervalNine) {
  PlugWithRecord(SampleRecord(4064, 1));
  Click(true);
  EXPECT_TRUE(general->controls_enabled());
  EXPECT_EQ(ctl<QLineEdit>(1103)->text(), QStringLiteral("9"));
  EXPECT_TRUE(ctl<QWidget>(1282)->isEnabled());
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(AuxiliaryInterfaceTest, OffDisablesInterruptAndI2cControls) {
  PlugWithRecord(SampleRecord(4064, 1));
  ctl<QPushButton>(1283)->click();
  ASSERT_TRUE(general->controls_enabled());
  Click(false);
  EXPECT_FALSE(general->controls_enabled());
  EXPECT_EQ(ctl<QLineEdit>(1103)->text(), QStringLiteral("0"));
  for (int id : {1103, 1074, 1249, 1251}) EXPECT_FALSE(ctl<QWidget>(id)->isEnabled()) << id;
  EXPECT_TRUE(ctl<QWidget>(1014)->isEnabled());
}

TEST_F(AuxiliaryInterfaceTest, OffWithoutChipChangesNothing) {
  Click(false);
  EXPECT_EQ(ctl<QLineEdit>(1103)->text(), QStringLiteral("9"));
  EXPECT_TRUE(prompts.messages.empty());
}

// The chip's configuration interface comes up about 2.5 s after the switch: the page waits with
// its controls disabled and then shows the values the switch sets. The wait is bounded by the
// switch's own ten attempts.
TEST_F(AuxiliaryInterfaceTest, OnRetriesUntilTheChipAppears) {
  bool disabled_while_waiting = false;
  QTimer::singleShot(2500, [&] {
    disabled_while_waiting = !ctl<QWidget>(1283)->isEnabled();
    PlugWithRecord(SampleRecord(4064, 1));
  });
  Click(true);
  EXPECT_TRUE(disabled_while_waiting);
  EXPECT_TRUE(general->controls_enabled());
  EXPECT_EQ(ctl<QLineEdit>(1249)->text(), QStringLiteral("0x0D"));
  EXPECT_EQ(ctl<QLineEdit>(1103)->text(), QStringLiteral("9"));
  EXPECT_EQ(ctl<QComboBox>(1074)->currentText(), QStringLiteral("1MHZ"));
  EXPECT_TRUE(Records().has_active());
  // The request found no camera and said so in its trace.
  EXPECT_NE(ReadText(dir / "uvc_xu.txt").find("ERROR: Unable to set xu.\n"), std::string::npos);
}

}  // namespace
}  // namespace orvanetest
