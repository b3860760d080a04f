// SPDX-License-Identifier: MIT
// Every load shows exactly the loaded record: nothing of the record shown before stays behind in
// a cell or a list, so the next write cannot send it to the chip.
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::Speed;

class LoadShowsRecordTest : public GeneralConfigFixture, public ::testing::WithParamInterface<std::uint16_t> {
protected:
    // A record whose SuperSpeed rows of channel 1 are all zero from row 2 on, whose second row has
    // no frame interval, and whose SuperSpeed FourCC is 0.
    static ConfigRecord SparseRecord(std::uint16_t length) {
        ConfigRecord record = VideoRecord(length);
        const int rows = static_cast<int>(zq::record::RowsPerFrameTable(record.layout()));
        for (int r = 2; r < rows; ++r)
            zq::record::SetFrameRow(record, 0, Speed::kSuper, r, {});
        zq::record::SetFrameRow(record, 0, Speed::kSuper, 1, {800, 600, 1000, 0});
        zq::record::SetFormatHeader(record, 0, Speed::kSuper, {0, 16, 1, 1, 4});
        zq::record::SetBurstAlloc(record, 0, 8);
        return record;
    }
    void LoadFile(const ConfigRecord &record) {
        WriteBytes(dir / "sparse.bin", ImageOf(record));
        prompts.file_answers.push_back(QString::fromStdString((dir / "sparse.bin").string()));
        prompts.confirm_answers.assign(1, true); // the file's summary, over the record shown
        ctl<QPushButton>("readFromFile")->click();
    }
    FrameInfo *SuperSpeed() { return Channel(0)->controls()->frames(static_cast<int>(Speed::kSuper)); }
};

TEST_P(LoadShowsRecordTest, ZeroRowsShowEmptyCellsAndWriteAsZero) {
    auto chip = PlugWithRecord(VideoRecord(GetParam()));
    ClickRead();
    SwitchMode(0);
    ASSERT_EQ(SuperSpeed()->table()->item(3, 1)->text(), QStringLiteral("643"));

    const ConfigRecord sparse = SparseRecord(GetParam());
    LoadFile(sparse);
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    QTableWidget *table = SuperSpeed()->table();
    for (int r = 2; r < table->rowCount(); ++r) {
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(table->item(r, c)->text(), QString()) << "row " << r << " column " << c;
    }
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("800"));
    EXPECT_EQ(table->item(1, 4)->text(), QString()); // no frame interval
    // FourCC 0 has no entry in the format list: the list shows none and names the code.
    auto *format = SuperSpeed()->findChild<QComboBox *>(QStringLiteral("fourcc"));
    EXPECT_EQ(format->currentIndex(), -1);
    EXPECT_TRUE(format->placeholderText().contains(QStringLiteral("0x00000000")))
        << format->placeholderText().toStdString();

    ClickWrite();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ChangedOffsets(ImageOf(sparse), chip->record()), std::vector<std::size_t>{});
}

INSTANTIATE_TEST_SUITE_P(Layouts, LoadShowsRecordTest, ::testing::Values(4064, 2768));

// A burst code the list has no entry for shows no entry and names the code; the next record
// shows its own entry again.
TEST_F(GeneralConfigFixture, UnlistedBurstCodeShowsNoEntry) {
    ConfigRecord odd = SampleRecord(4064, 2);
    zq::record::SetBurstAlloc(odd, 1, 3);
    PlugWithRecord(SampleRecord(4064, 2));
    ClickRead();
    auto *burst = Channel(1)->settings()->findChild<QComboBox *>(QStringLiteral("burstBuffer"));
    ASSERT_EQ(burst->currentText(), QStringLiteral("DISABLE"));
    WriteBytes(dir / "odd.bin", ImageOf(odd));
    prompts.file_answers.push_back(QString::fromStdString((dir / "odd.bin").string()));
    prompts.confirm_answers.push_back(true); // the file's summary, over the record shown
    ctl<QPushButton>("readFromFile")->click();
    burst = Channel(1)->settings()->findChild<QComboBox *>(QStringLiteral("burstBuffer"));
    EXPECT_EQ(burst->currentIndex(), -1);
    EXPECT_EQ(burst->placeholderText(), QStringLiteral("code 3"));
}

} // namespace
} // namespace orvane::test
