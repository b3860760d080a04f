// SPDX-License-Identifier: MIT
// The Channel Settings pages and the Buffer Settings dialog, on a sheet read from a virtual chip.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <ostream>

#include "configurator/device/record_store.h"
#include "configurator/pages/buffer_settings.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

// Drives the Channel Settings pages and the Buffer Settings dialog through a sheet filled from a
// plugged chip. Each case plugs a record, clicks readConfiguration to build the channel pages, and
// reaches their controls through Settings and List. Whatever opens the dialog runs
// prompts.dialog_handler in place of a person, so the handler must be set before that step; what
// it sees is copied to locals and checked after the dialog has closed.
class ChannelSettingsTest : public GeneralConfigFixture {
protected:
    // Page 0 is General Config, so channel 0 is page 1 and channel 1 is page 2. The channel must
    // be one that the record read has.
    ChannelSettings *Settings(int channel) {
        auto *page = qobject_cast<ChannelConfig *>(sheet->Page(channel + 1));
        EXPECT_NE(page, nullptr);
        return page->settings();
    }
    QComboBox *List(int channel, const char *id) {
        return Settings(channel)->findChild<QComboBox *>(QString::fromLatin1(id));
    }
    static void Pick(QComboBox *list, int index) {
        // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the signal
        // is sent by hand for the page to react.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
};

TEST_F(ChannelSettingsTest, LoadsNameAndBufferSizes) {
    ConfigRecord record = SampleRecord(4064, 2);
    std::string error;
    zq::record::PutStringDescriptorUtf8(record, zq::record::ChannelNameSlot(1), "Second", &error);
    PlugWithRecord(record);
    ctl<QPushButton>("readConfiguration")->click();
    ASSERT_EQ(sheet->PageCount(), 3);
    EXPECT_EQ(List(0, "fifoBuffer")->currentText(), QStringLiteral("8K"));
    EXPECT_EQ(List(0, "burstBuffer")->currentText(), QStringLiteral("16K"));
    EXPECT_EQ(List(1, "burstBuffer")->currentText(), QStringLiteral("DISABLE"));
    EXPECT_EQ(Settings(1)->findChild<QLineEdit *>(QStringLiteral("channelDescription"))->text(),
              QStringLiteral("Second"));
}

// The arrays hold list indexes, not sizes, one for each dialog row; rows beyond the channel count
// are expected at 0, the disabled entry.
struct StartCase {
    int channels;
    std::array<int, 4> burst;
    std::array<int, 4> fifo;
};

void PrintTo(const StartCase &c, std::ostream *out) {
    *out << c.channels;
}

class BufferSettingsStartTest : public ChannelSettingsTest,
                                public ::testing::WithParamInterface<StartCase> {};

// Picking a size on a Channel Settings page puts the old entry back, brings General Config to the
// front and opens Buffer Settings with the starting selections for the current channel count.
TEST_P(BufferSettingsStartTest, PickingASizeOpensTheDialog) {
    const StartCase &c = GetParam();
    PlugWithRecord(SampleRecord(4064, c.channels));
    ctl<QPushButton>("readConfiguration")->click();
    sheet->SetActivePage(1);
    int active_during_dialog = -1;
    std::array<int, 4> burst{}, fifo{};
    prompts.dialog_handler = [&](QDialog &dialog) {
        // Has to be read here: General Config is in front only while the dialog is open, and page
        // 1 is back afterwards.
        active_during_dialog = sheet->ActiveIndex();
        auto *page = dialog.findChild<BufferSettings *>();
        for (int i = 0; i < 4; ++i) {
            burst[i] = page->burst_index(i);
            fifo[i] = page->fifo_index(i);
        }
        // 0 is QDialog::Rejected, so the selections are only looked at and nothing is applied.
        return 0;
    };
    const int before = List(0, "fifoBuffer")->currentIndex();
    // With two channels the list already stands at entry 4 (8K); Pick still sends activated, so
    // the dialog opens there too.
    Pick(List(0, "fifoBuffer"), 4);
    EXPECT_EQ(prompts.dialogs, (std::vector<QString>{QStringLiteral("Buffer Settings")}));
    EXPECT_EQ(active_during_dialog, 0);
    EXPECT_EQ(sheet->ActiveIndex(), 1);
    EXPECT_EQ(List(0, "fifoBuffer")->currentIndex(), before);
    EXPECT_EQ(burst, c.burst);
    EXPECT_EQ(fifo, c.fifo);
}

// A FIFO entry is worth 2 KB per index, so 8, 4 + 4 and 2 + 2 + 2 + 2 each make 16 KB. Burst
// indexes run differently: 4 is 16K and 3 is 8K.
INSTANTIATE_TEST_SUITE_P(Counts, BufferSettingsStartTest,
                         ::testing::Values(StartCase{1, {4, 0, 0, 0}, {8, 0, 0, 0}},
                                           StartCase{2, {3, 3, 0, 0}, {4, 4, 0, 0}},
                                           StartCase{4, {2, 2, 2, 2}, {2, 2, 2, 2}}));

struct ApplyCase {
    const char *name;
    int fifo0;
    int fifo1;
    int total;
    bool applied;
};

void PrintTo(const ApplyCase &c, std::ostream *out) {
    *out << c.name;
}

class BufferSettingsApplyTest : public ChannelSettingsTest,
                                public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(BufferSettingsApplyTest, OkAppliesOnlyFullTotals) {
    const ApplyCase &c = GetParam();
    PlugWithRecord(SampleRecord(4064, 2));
    ctl<QPushButton>("readConfiguration")->click();
    int total = -1;
    prompts.dialog_handler = [&](QDialog &dialog) {
        auto *page = dialog.findChild<BufferSettings *>();
        page->findChild<QComboBox *>(QStringLiteral("fifoBuffer1"))->setCurrentIndex(c.fifo0);
        page->findChild<QComboBox *>(QStringLiteral("fifoBuffer2"))->setCurrentIndex(c.fifo1);
        total = page->findChild<QLineEdit *>(QStringLiteral("fifoTotal"))->text().toInt();
        return static_cast<int>(QDialog::Accepted);
    };
    // The entry picked only opens the dialog: burst index 1 is not kept, and an accepted dialog
    // leaves both channels at 3.
    Pick(List(1, "burstBuffer"), 1);
    EXPECT_EQ(total, c.total);
    if (c.applied) {
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(List(0, "fifoBuffer")->currentIndex(), c.fifo0);
        EXPECT_EQ(List(1, "fifoBuffer")->currentIndex(), c.fifo1);
        EXPECT_EQ(List(0, "burstBuffer")->currentIndex(), 3); // the dialog's starting burst selections
        EXPECT_EQ(List(1, "burstBuffer")->currentIndex(), 3);
    } else {
        EXPECT_TRUE(
            Shown(QStringLiteral("The buffers chosen do not fill the FIFO and burst pools (16 KB each), so "
                                 "nothing was changed. Choose the buffers again."),
                  QStringLiteral("Buffer Settings")));
        EXPECT_EQ(List(0, "fifoBuffer")->currentIndex(), 4);
        EXPECT_EQ(List(1, "fifoBuffer")->currentIndex(), 4);
    }
}

// Index 8 is 16384 bytes and index 1 adds 2048, which gives 18432 and overfills the pool; 8 with
// 0, or 4 with 4, comes to exactly 16384.
INSTANTIATE_TEST_SUITE_P(Totals, BufferSettingsApplyTest,
                         ::testing::Values(ApplyCase{"sixteen_and_disable", 8, 0, 16384, true},
                                           ApplyCase{"sixteen_and_two", 8, 1, 18432, false},
                                           ApplyCase{"untouched", 4, 4, 16384, true}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

TEST_F(ChannelSettingsTest, ChannelCountChangeOpensBufferSettings) {
    ConfigRecord record = SampleRecord(4064, 4);
    PlugWithRecord(record);
    ctl<QPushButton>("readConfiguration")->click();
    prompts.dialog_handler = [](QDialog &) { return static_cast<int>(QDialog::Accepted); };
    auto *channels = ctl<QComboBox>("channelConfig");
    // Entry 1 is two channels; going from four to two, the starting FIFO selections become 4 and
    // 4, shown as 8K each.
    channels->setCurrentIndex(1);
    emit channels->activated(1);
    EXPECT_EQ(prompts.dialogs, (std::vector<QString>{QStringLiteral("Buffer Settings")}));
    EXPECT_EQ(List(0, "fifoBuffer")->currentText(), QStringLiteral("8K"));
    EXPECT_EQ(List(1, "fifoBuffer")->currentText(), QStringLiteral("8K"));
}

// After a new allocation and a new name, the chip's record differs exactly in those fields.
TEST_F(ChannelSettingsTest, WriteStoresNameAndBufferCodes) {
    const ConfigRecord original = SampleRecord(2768, 2);
    auto chip = PlugWithRecord(original);
    ctl<QPushButton>("readConfiguration")->click();
    prompts.dialog_handler = [](QDialog &dialog) {
        auto *page = dialog.findChild<BufferSettings *>();
        // Both pools must come to 16 KB or OK changes nothing: 12K + 4K for FIFO, 16K + disabled
        // for burst.
        page->findChild<QComboBox *>(QStringLiteral("fifoBuffer1"))->setCurrentIndex(6);  // 12K
        page->findChild<QComboBox *>(QStringLiteral("fifoBuffer2"))->setCurrentIndex(2);  // 4K
        page->findChild<QComboBox *>(QStringLiteral("burstBuffer1"))->setCurrentIndex(4); // 16K
        page->findChild<QComboBox *>(QStringLiteral("burstBuffer2"))->setCurrentIndex(0);
        return static_cast<int>(QDialog::Accepted);
    };
    Pick(List(0, "fifoBuffer"), 1);
    Settings(1)
        ->findChild<QLineEdit *>(QStringLiteral("channelDescription"))
        ->setText(QStringLiteral("Cam B"));
    ctl<QPushButton>("writeConfiguration")->click();
    // messages[0] is evaluated only when the check fails, and then there is at least one message.
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    const std::vector<std::uint8_t> after = chip->record();
    const std::vector<std::uint8_t> before = ImageOf(original);
    // Bytes 12 and 13 hold the FIFO codes of channels 0 and 1, equal to the list indexes 6 and 2.
    EXPECT_EQ(after[12], 6);
    EXPECT_EQ(after[13], 2);
    // Burst codes are not list indexes: entry 4, 16K, is stored as 8.
    EXPECT_EQ(after[20], 8);
    EXPECT_EQ(after[21], 0);
    ConfigRecord written = *ConfigRecord::FromImage(after, nullptr);
    EXPECT_EQ(zq::record::GetStringDescriptorUtf8(written, zq::record::ChannelNameSlot(1)), "Cam B");
    // Everything else: only the general page's own bit (gpio2 bit 5), the FIFO codes and the name
    // slot with its copy changed.
    const std::size_t slot = zq::record::StringSlotOffset(zq::record::ChannelNameSlot(1));
    const std::size_t copy = *zq::record::StringCopyOffset(zq::record::ChannelNameSlot(1));
    // Bytes 20 and 21 are not in the allowed set: burst was 16K and disabled before, so choosing
    // the same again must leave them alone. An allowed byte that stays the same passes.
    for (std::size_t offset : ChangedOffsets(before, after)) {
        const bool allowed = offset == 10 || offset == 12 || offset == 13 ||
                             (offset >= slot && offset < slot + 64) || (offset >= copy && offset < copy + 64);
        EXPECT_TRUE(allowed) << "byte " << offset;
    }
}

} // namespace
} // namespace orvane::test
