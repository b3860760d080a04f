// SPDX-License-Identifier: MIT
// Frame rates are exact: a rate with decimals typed into an FPS cell reaches the chip as the
// interval it stands for and reads back as the same text; a cell nobody touched keeps its exact
// stored interval through any write.
#include <QTableWidget>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::Speed;

class ExactFrameRateTest : public GeneralConfigFixture {
protected:
    QTableWidget *Table(Speed speed) {
        return Channel(0)->controls()->frames(static_cast<int>(speed))->table();
    }
    std::uint32_t Interval(const vchip::virtual_chip &chip, Speed speed, int row) {
        return zq::record::GetFrameRow(*ConfigRecord::FromImage(chip.record(), nullptr), 0, speed, row)
            .frame_interval;
    }
};

TEST_F(ExactFrameRateTest, DecimalRatesGoAndComeBackExactly) {
    ConfigRecord record = VideoRecord(4064);
    // Intervals that no whole rate gives back.
    zq::record::SetFrameRow(record, 0, Speed::kHigh, 4, {1280, 720, 74250000, 333334});
    zq::record::SetFrameRow(record, 0, Speed::kHigh, 5, {1280, 720, 74250000, 166833});
    auto chip = PlugWithRecord(record);
    ClickRead();
    SwitchMode(0);
    EXPECT_EQ(Table(Speed::kHigh)->item(4, 4)->text(), QStringLiteral("29.9999"));
    EXPECT_EQ(Table(Speed::kHigh)->item(5, 4)->text(), QStringLiteral("59.94"));
    EXPECT_TRUE(Table(Speed::kHigh)->item(5, 4)->toolTip().contains(QStringLiteral("frame interval 166833")))
        << Table(Speed::kHigh)->item(5, 4)->toolTip().toStdString();
    Table(Speed::kSuper)->item(0, 4)->setText(QStringLiteral("29.97"));
    Table(Speed::kSuper)->item(1, 4)->setText(QStringLiteral("23.976"));
    ClickWrite();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(Interval(*chip, Speed::kSuper, 0), 333667u);
    EXPECT_EQ(Interval(*chip, Speed::kSuper, 1), 417083u);
    // Untouched cells keep their exact intervals.
    EXPECT_EQ(Interval(*chip, Speed::kHigh, 4), 333334u);
    EXPECT_EQ(Interval(*chip, Speed::kHigh, 5), 166833u);
    std::vector<std::size_t> changed = ChangedOffsets(ImageOf(record), chip->record());
    const std::size_t row0 = zq::record::FrameRowOffset(record.layout(), 0, Speed::kSuper, 0);
    for (std::size_t offset : changed)
        EXPECT_TRUE(offset >= row0 + 8 && offset < row0 + 24) << "byte " << offset; // the two intervals
    // Read back: the same texts.
    ClickRead();
    EXPECT_EQ(Table(Speed::kSuper)->item(0, 4)->text(), QStringLiteral("29.97"));
    EXPECT_EQ(Table(Speed::kSuper)->item(1, 4)->text(), QStringLiteral("23.976"));
}

} // namespace
} // namespace orvane::test
