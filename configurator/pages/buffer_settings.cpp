// SPDX-License-Identifier: MIT
#include "configurator/pages/buffer_settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "config_record/buffer_allocation.h"
#include "config_record/display_texts.h"
#include "configurator/pages/field_widgets.h"

namespace orvane {

// Lets the user split the burst pool and the FIFO pool among four channels, one grid row per
// channel with a row of totals below. A change in a list makes its handler add up that pool again
// over all four lists and store the total. Apply trusts those stored totals and hands back list
// indices, not bytes or record codes. The lists start from the proposed allocation for the given
// number of channels.
BufferSettings::BufferSettings(int channels, QWidget *parent)
    : PropertyPage(QStringLiteral("Buffer Settings"), 0, parent) {
    setObjectName(QStringLiteral("BufferSettings"));
    // Small enough for any screen: the dialog opens showing all of it.
    QWidget *body = this;
    auto *grid = new QGridLayout(body);
    const zq::record::Allocation start = zq::record::ProposedAllocation(channels);
    for (int c = 0; c < 4; ++c) {
        grid->addWidget(new QLabel(QStringLiteral("Channel %1 Burst Buffer").arg(c + 1), body), c, 0);
        burst_[c] = new QComboBox(body);
        burst_[c]->setObjectName(QStringLiteral("burstBuffer%1").arg(c + 1));
        burst_[c]->setToolTip(
            QStringLiteral("Burst buffer of channel %1: DISABLE, 2K, 4K, 8K or 16K bytes; the "
                           "channels' burst buffers add up to 16384 bytes.")
                .arg(c + 1));
        Fill(burst_[c], zq::record::texts::kBurstBuffer);
        // The allocation holds record codes while the list works with indices; a code without a
        // list entry falls back to the first entry.
        burst_[c]->setCurrentIndex(zq::record::BurstCodeToIndex(start.burst[c]).value_or(0));
        grid->addWidget(burst_[c], c, 1);
        grid->addWidget(new QLabel(QStringLiteral("Channel %1 FIFO Buffer").arg(c + 1), body), c, 2);
        fifo_[c] = new QComboBox(body);
        fifo_[c]->setObjectName(QStringLiteral("fifoBuffer%1").arg(c + 1));
        fifo_[c]->setToolTip(
            QStringLiteral("FIFO buffer of channel %1: DISABLE or 2K to 16K bytes; the channels' "
                           "FIFO buffers add up to 16384 bytes.")
                .arg(c + 1));
        Fill(fifo_[c], zq::record::texts::kFifoBuffer);
        fifo_[c]->setCurrentIndex(zq::record::FifoCodeToIndex(start.fifo[c]).value_or(0));
        grid->addWidget(fifo_[c], c, 3);
        // Connected only after the starting index is set. The handlers walk all four lists and
        // write to the total boxes, and during this loop the later lists and both boxes do not
        // exist yet.
        connect(burst_[c], &QComboBox::currentIndexChanged, this, [this] { OnBurstChanged(); });
        connect(fifo_[c], &QComboBox::currentIndexChanged, this, [this] { OnFifoChanged(); });
    }
    // Shows the member's initial 16384, not a sum: no handler has run yet. The proposed allocation
    // must therefore fill both pools exactly for the first totals to be true.
    burst_total_box_ = new QLineEdit(QString::number(burst_total_), body);
    burst_total_box_->setObjectName(QStringLiteral("burstTotal"));
    burst_total_box_->setToolTip(QStringLiteral("Bytes of burst buffer chosen: must be 16384."));
    burst_total_box_->setEnabled(false);
    fifo_total_box_ = new QLineEdit(QString::number(fifo_total_), body);
    fifo_total_box_->setObjectName(QStringLiteral("fifoTotal"));
    fifo_total_box_->setToolTip(QStringLiteral("Bytes of FIFO buffer chosen: must be 16384."));
    fifo_total_box_->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Total Size"), body), 4, 0);
    grid->addWidget(burst_total_box_, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Total Size"), body), 4, 2);
    grid->addWidget(fifo_total_box_, 4, 3);
    grid->addWidget(new QLabel(QStringLiteral("Cannot exceed 16384"), body), 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cannot exceed 16384"), body), 5, 3);
    grid->setRowStretch(6, 1);
}

int BufferSettings::burst_index(int channel) const {
    // at() throws std::out_of_range for a channel outside 0 to 3; a negative one becomes a huge
    // index in the cast and throws too.
    return burst_.at(static_cast<std::size_t>(channel))->currentIndex();
}
int BufferSettings::fifo_index(int channel) const {
    return fifo_.at(static_cast<std::size_t>(channel))->currentIndex();
}

// Adds up all four lists afresh instead of adjusting the old total, so it does not matter which
// list changed. 8K, 4K, 4K and DISABLE make 8192 + 4096 + 4096 + 0 = 16384.
void BufferSettings::OnBurstChanged() {
    int total = 0;
    for (QComboBox *list : burst_)
        total += static_cast<int>(zq::record::BurstIndexBytes(list->currentIndex()));
    burst_total_ = total;
    burst_total_box_->setText(QString::number(total));
}

void BufferSettings::OnFifoChanged() {
    int total = 0;
    for (QComboBox *list : fifo_)
        total += static_cast<int>(zq::record::FifoIndexBytes(list->currentIndex()));
    fifo_total_ = total;
    fifo_total_box_->setText(QString::number(total));
}

std::optional<BufferChoice> BufferSettings::Apply() const {
    // Too little is refused just like too much: four burst buffers of 2K make 8192, so the result
    // is empty even if the FIFO total is right.
    if (burst_total_ != static_cast<int>(zq::record::kPoolBytes) ||
        fifo_total_ != static_cast<int>(zq::record::kPoolBytes))
        return std::nullopt;
    BufferChoice choice;
    for (int c = 0; c < 4; ++c) {
        choice.burst_index[static_cast<std::size_t>(c)] = burst_index(c);
        choice.fifo_index[static_cast<std::size_t>(c)] = fifo_index(c);
    }
    return choice;
}

} // namespace orvane
