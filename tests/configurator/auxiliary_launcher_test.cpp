// SPDX-License-Identifier: MIT
// The General Config page against `zq312-virtual --camera`, the way a person without hardware
// meets it: the launcher owns the bus (this program plugs nothing), the chip starts with its
// configuration interface off and only its video node, "Read Configuration" finds the extension
// unit through that node, and switching "Auxiliary Interface" on brings the chip up and shows the
// record it holds.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "tests/configurator/orvane_test_support.h"
#include "tests/testing/control_fixture.h"
#include "zq312.h"

namespace orvane::test {
namespace {

const QString kNotPresent =
    QStringLiteral("Nothing was read: the chip shows only its camera, its configuration interface is "
                   "switched off. Turn on Auxiliary Interface to bring it up and read the chip.");

class AuxiliaryLauncherCamera : public zqtest::ControlledChips, public GeneralConfigPage {
protected:
    void SetUp() override {
        ControlledChips::SetUp();
        OpenPage();
    }
    void TearDown() override { ClosePage(); }

    // The chip's record as the library reads it.
    static std::vector<std::uint8_t> ChipImage() {
        std::vector<std::uint8_t> image(ZQ_CONFIG_RECORD_SIZE);
        ZQ_HANDLE handle = nullptr;
        EXPECT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &handle), ZQ_SUCCESS);
        EXPECT_EQ(ZQ_GetChipConfiguration(handle, image.data()), ZQ_SUCCESS);
        EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        return image;
    }
};

TEST_F(AuxiliaryLauncherCamera, SwitchingOnShowsTheChipsRecord) {
    ASSERT_EQ(listed(), 0u) << "the configuration interface starts switched off";
    ClickRead();
    ASSERT_TRUE(Shown(kNotPresent, QStringLiteral("Read Configuration")));
    EXPECT_FALSE(general->controls_enabled());
    EXPECT_NE(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("ZQ0001"));
    QCheckBox *aux = ctl<QCheckBox>("auxiliaryInterface");
    ASSERT_TRUE(aux->isEnabled());

    aux->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return general->controls_enabled(); }, 60000))
        << "the page never read the re-enumerated chip; status: " << StatusText().toStdString();
    EXPECT_NE(control("list").find("camera /dev/video0 configuration-up"), std::string::npos);

    const std::vector<std::uint8_t> image = ChipImage();
    const auto record = zq::record::ConfigRecord::FromImage(image, nullptr);
    ASSERT_TRUE(record.has_value());
    using zq::record::StringSlot;
    EXPECT_EQ(ctl<QLineEdit>("vendorId")->text(), QString::asprintf("0x%04X", zq::record::VendorId(*record)));
    EXPECT_EQ(ctl<QLineEdit>("productId")->text(),
              QString::asprintf("0x%04X", zq::record::ProductId(*record)));
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text().toStdString(),
              zq::record::GetStringDescriptorUtf8(*record, StringSlot::kManufacturer));
    EXPECT_EQ(ctl<QLineEdit>("description")->text().toStdString(),
              zq::record::GetStringDescriptorUtf8(*record, StringSlot::kProduct));
    // The launcher's first chip.
    EXPECT_EQ(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("ZQ0001"));
    EXPECT_EQ(zq::record::GetStringDescriptorUtf8(*record, StringSlot::kSerialNumber), "ZQ0001");
}

} // namespace
} // namespace orvane::test
