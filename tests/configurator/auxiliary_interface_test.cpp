// SPDX-License-Identifier: MIT
// The "Auxiliary Interface" switch of the General Config page.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>

#include "configurator/device/record_store.h"
#include "configurator/window/field_marks.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

class AuxiliaryInterfaceTest : public GeneralConfigFixture {
protected:
    void SetUp() override {
        retry_clock = &clock;
        GeneralConfigFixture::SetUp();
    }
    // The cases share the program's bus: each leaves it empty.
    void TearDown() override {
        GeneralConfigFixture::TearDown();
        bus->unplug_all();
    }
    // Waits (in real time) until the library lists a chip.
    bool ChipListed() {
        return QTest::qWaitFor(
            [&] {
                controller->watcher().Refresh();
                return !controller->watcher().chips().empty();
            },
            10000);
    }
    ManualClock clock;
    void Click(bool checked) {
        ctl<QCheckBox>("auxiliaryInterface")->setChecked(checked);
        general->OnAuxiliaryInterfaceClicked();
    }
    // The switch as a person uses it once the probe has offered it.
    void SwitchOnByClick() {
        ctl<QCheckBox>("auxiliaryInterface")->setEnabled(true);
        ctl<QCheckBox>("auxiliaryInterface")->click();
    }
    bool Waiting() {
        auto *panel = general->findChild<QWidget *>(QStringLiteral("auxWait"));
        return panel != nullptr && panel->isVisibleTo(general);
    }
    QString WaitText() {
        auto *text = general->findChild<QLabel *>(QStringLiteral("auxWaitText"));
        return text != nullptr ? text->text() : QString();
    }
};

TEST_F(AuxiliaryInterfaceTest, OnWithReachableChipEnablesThePageWithIntervalNine) {
    PlugWithRecord(SampleRecord(4064, 1));
    Click(true);
    EXPECT_TRUE(general->controls_enabled());
    EXPECT_EQ(ctl<QLineEdit>("interruptInterval")->text(), QStringLiteral("9"));
    EXPECT_TRUE(ctl<QWidget>("writeConfiguration")->isEnabled());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(AuxiliaryInterfaceTest, OffDisablesInterruptAndI2cControls) {
    PlugWithRecord(SampleRecord(4064, 1));
    ctl<QPushButton>("readConfiguration")->click();
    ASSERT_TRUE(general->controls_enabled());
    Click(false);
    EXPECT_FALSE(general->controls_enabled());
    EXPECT_EQ(ctl<QLineEdit>("interruptInterval")->text(), QStringLiteral("0"));
    for (const char *id : {"interruptInterval", "i2cSpeed", "i2cAddress", "interruptEnabled"})
        EXPECT_FALSE(ctl<QWidget>(id)->isEnabled()) << id;
    EXPECT_TRUE(ctl<QWidget>("vendorId")->isEnabled());
}

TEST_F(AuxiliaryInterfaceTest, OffWithoutChipChangesNothing) {
    Click(false);
    EXPECT_EQ(ctl<QLineEdit>("interruptInterval")->text(), QString()); // as it started
    EXPECT_TRUE(prompts.messages.empty());
}

// Switching on while no chip answers: the click returns at once and the page shows that it
// waits; the chip that turns up then is read, and the page shows the values the switch sets.
TEST_F(AuxiliaryInterfaceTest, OnWaitsWithoutBlockingUntilTheChipAppears) {
    SwitchOnByClick();
    ASSERT_TRUE(Waiting()) << "the click returned only after the wait";
    EXPECT_TRUE(WaitText().contains(QStringLiteral("Waiting"))) << WaitText().toStdString();
    EXPECT_FALSE(store().has_record());
    EXPECT_FALSE(ctl<QWidget>("readConfiguration")->isEnabled()); // the page is disabled while it waits
    ASSERT_TRUE(clock.Elapse());                                  // the first attempt finds no chip
    EXPECT_TRUE(Waiting());
    EXPECT_TRUE(WaitText().contains(QStringLiteral("attempt 1 of 10"))) << WaitText().toStdString();
    PlugWithRecord(SampleRecord(4064, 1));
    ASSERT_TRUE(ChipListed());
    ASSERT_TRUE(clock.Elapse());
    EXPECT_TRUE(general->controls_enabled());
    EXPECT_FALSE(Waiting());
    EXPECT_FALSE(clock.waiting());
    EXPECT_EQ(clock.elapsed, std::chrono::milliseconds(2000));
    EXPECT_EQ(ctl<QLineEdit>("i2cAddress")->text(), QStringLiteral("0x0D"));
    EXPECT_EQ(ctl<QLineEdit>("interruptInterval")->text(), QStringLiteral("9"));
    EXPECT_EQ(ctl<QComboBox>("i2cSpeed")->currentText(), QStringLiteral("1 MHz"));
    EXPECT_TRUE(store().has_record());
    EXPECT_TRUE(StatusText().contains(QStringLiteral("configuration interface is up")))
        << StatusText().toStdString();
    EXPECT_TRUE(prompts.messages.empty());
    // The values the switch set are marked as the program's, with the reason, and the review of
    // the next write names them.
    for (const char *name : {"i2cAddress", "interruptInterval", "i2cSpeed"}) {
        QWidget *field = ctl<QWidget>(name);
        EXPECT_TRUE(window->marks().IsMarked(field)) << name;
        EXPECT_TRUE(field->toolTip().contains(
            QStringLiteral("Set by orvane: the Auxiliary Interface switch brought the interface up.")))
            << name << ": " << field->toolTip().toStdString();
    }
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_TRUE(prompts.reviews[0].changes.contains(
        QStringLiteral("General Config | I2C Address | 0x42 | 0x0D | set by orvane: the Auxiliary Interface "
                       "switch brought the "
                       "interface up")))
        << prompts.reviews[0].changes.join(QStringLiteral("\n")).toStdString();
    // The request found no camera and said so in its trace.
    EXPECT_NE(ReadText(TracePath()).find("ERROR: Unable to set xu.\n"), std::string::npos);
}

TEST_F(AuxiliaryInterfaceTest, WaitCanBeCancelled) {
    SwitchOnByClick();
    ASSERT_TRUE(Waiting());
    Child<QPushButton>(general, QStringLiteral("auxWaitCancel"))->click();
    EXPECT_FALSE(Waiting());
    EXPECT_FALSE(ctl<QCheckBox>("auxiliaryInterface")->isChecked());
    EXPECT_TRUE(ctl<QWidget>("readConfiguration")->isEnabled()); // back to where it started
    EXPECT_TRUE(ctl<QWidget>("readFromFile")->isEnabled());
    EXPECT_FALSE(ctl<QWidget>("writeConfiguration")->isEnabled());
    EXPECT_TRUE(StatusText().contains(QStringLiteral("cancelled"))) << StatusText().toStdString();
    // A chip that turns up later is not read behind the user's back.
    EXPECT_FALSE(clock.waiting()); // no attempt is left to read a chip that turns up later
    PlugWithRecord(SampleRecord(4064, 1));
    ASSERT_TRUE(ChipListed());
    EXPECT_FALSE(clock.Elapse());
    EXPECT_FALSE(store().has_record());
}

TEST_F(AuxiliaryInterfaceTest, GivingUpIsReported) {
    SwitchOnByClick();
    ASSERT_TRUE(Waiting());
    // Ten attempts, a second apart, then it gives up.
    int attempts = 0;
    while (clock.Elapse())
        ++attempts;
    EXPECT_EQ(attempts, 10);
    EXPECT_EQ(clock.elapsed, std::chrono::milliseconds(10000));
    EXPECT_FALSE(Waiting());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(
        prompts.messages[0].text,
        QStringLiteral("The chip's configuration interface did not come up after 10 attempts. Unplug the "
                       "chip, plug it in again and turn on Auxiliary Interface again."));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Auxiliary Interface"));
    EXPECT_FALSE(ctl<QCheckBox>("auxiliaryInterface")->isChecked());
    EXPECT_TRUE(ctl<QWidget>("readConfiguration")->isEnabled());
}

} // namespace
} // namespace orvane::test
