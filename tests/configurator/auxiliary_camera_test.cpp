// SPDX-License-Identifier: MIT
// "Read Configuration" when the chip's configuration interface is off: without any video device
// the read fails plainly; with the virtual camera the page finds the extension unit through the
// V4L2 nodes, offers the "Auxiliary Interface" switch, and switching it on writes 131 to the
// unit, waits for the re-enumerated chip and reads it.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <linux/usb/video.h>

#include <algorithm>
#include <memory>

#include "configurator/device/record_store.h"
#include "testing/virtual_camera.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

// A failed read says so first; the chip's answer and what to do follow.
const QString kCommError = QStringLiteral("Nothing was read. ");
const QString kNotPresent =
    QStringLiteral("Nothing was read: the chip shows only its camera, its configuration interface is "
                   "switched off. Turn on Auxiliary Interface to bring it up and read the chip.");

class AuxiliaryCameraTest : public GeneralConfigFixture {
protected:
    void PlugCamera() {
        camera = std::make_unique<vchip::virtual_camera>(*bus, ImageOf(SampleRecord(4064, 1)));
    }
    void TearDown() override {
        camera.reset();
        GeneralConfigFixture::TearDown();
        bus->unplug_all(); // the cases share the program's bus
    }
    bool CameraGot(std::uint8_t query, std::vector<std::uint8_t> data) const {
        const auto queries = camera->queries();
        return std::any_of(queries.begin(), queries.end(), [&](const vchip::xu_query &q) {
            return q.unit == 4 && q.selector == 1 && q.query == query && q.error == 0 && q.data == data;
        });
    }
    std::unique_ptr<vchip::virtual_camera> camera;
};

TEST_F(AuxiliaryCameraTest, ReadWithoutAnyVideoDeviceIsACommunicationError) {
    ctl<QPushButton>("readConfiguration")->click();
    EXPECT_TRUE(ShownStarting(kCommError, QStringLiteral("Read Configuration")));
    EXPECT_FALSE(Shown(kNotPresent, QStringLiteral("Read Configuration")));
    EXPECT_FALSE(ctl<QCheckBox>("auxiliaryInterface")->isEnabled());
    EXPECT_NE(ReadText(TracePath()).find("ERROR: Unable to create class enumerator 1.\n"), std::string::npos);
}

TEST_F(AuxiliaryCameraTest, ReadWithTheCameraOffersTheAuxiliaryInterface) {
    PlugCamera();
    ctl<QPushButton>("readConfiguration")->click();
    EXPECT_TRUE(Shown(kNotPresent, QStringLiteral("Read Configuration")));
    EXPECT_FALSE(ShownStarting(kCommError, QStringLiteral("Read Configuration")));
    EXPECT_TRUE(ctl<QCheckBox>("auxiliaryInterface")->isEnabled());
    EXPECT_TRUE(CameraGot(UVC_GET_INFO, {UVC_CONTROL_CAP_GET | UVC_CONTROL_CAP_SET}));
    EXPECT_FALSE(camera->configuration_up()); // a probe never switches
    const std::string trace = ReadText(TracePath());
    EXPECT_NE(trace.find("  Found device: ZQ312 Bridge [/dev/video0]\n"
                         "dwNumNodes: 1\n"
                         "{53F4FEC3-3A98-E3A9-D0E0-2F8686D51A4B}\n"
                         "GUID match\n"
                         "KsProperty success\n"),
              std::string::npos)
        << trace;
}

// The chip comes back 1.5 s after the request; the click returns at once, the page shows that it
// waits, and its retries (at most ten, one second apart) bound the wait.
TEST_F(AuxiliaryCameraTest, SwitchingOnBringsTheChipUpAndReadsIt) {
    PlugCamera();
    ctl<QPushButton>("readConfiguration")->click();
    ASSERT_TRUE(ctl<QCheckBox>("auxiliaryInterface")->isEnabled());
    EXPECT_FALSE(general->controls_enabled());
    ctl<QCheckBox>("auxiliaryInterface")->click();
    EXPECT_TRUE(CameraGot(UVC_SET_CUR, {131}));
    auto *panel = general->findChild<QWidget *>(QStringLiteral("auxWait"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(general));
    QTRY_VERIFY_WITH_TIMEOUT(general->controls_enabled(), 60000);
    EXPECT_FALSE(panel->isVisibleTo(general));
    EXPECT_TRUE(StatusText().contains(QStringLiteral("configuration interface is up")))
        << StatusText().toStdString();
    EXPECT_TRUE(camera->configuration_up());
    EXPECT_TRUE(store().has_record());
    EXPECT_TRUE(general->controls_enabled());
    EXPECT_EQ(ctl<QLineEdit>("i2cAddress")->text(), QStringLiteral("0x0D"));
    EXPECT_EQ(ctl<QLineEdit>("interruptInterval")->text(), QStringLiteral("9"));
    EXPECT_EQ(ctl<QComboBox>("i2cSpeed")->currentText(), QStringLiteral("1 MHz"));
    EXPECT_NE(ReadText(TracePath()).find("KsProperty success\nset xu.\n"), std::string::npos);
}

} // namespace
} // namespace orvane::test
