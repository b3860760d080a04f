// SPDX-License-Identifier: MIT
#include "configurator/pages/channel_settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "config_record/buffer_allocation.h"
#include "config_record/display_texts.h"
#include "config_record/strings.h"
#include "configurator/pages/edit_signals.h"

namespace {

void Fill(QComboBox *combo, zq::record::texts::TextList list) {
    for (std::string_view text : list)
        combo->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

} // namespace

ChannelSettings::ChannelSettings(int channel, QWidget *parent)
    : CChildPropertyPage(QStringLiteral("Channel Settings"), channel, parent), channel_(channel) {
    setObjectName(QStringLiteral("ChannelSettings"));
    QWidget *body = ScrollingBody();
    auto *form = new QFormLayout(body);
    description_ = new QLineEdit(body);
    description_->setObjectName(QStringLiteral("ctl1293"));
    description_->setMaxLength(static_cast<int>(zq::record::kMaxStringUnits));
    burst_ = new QComboBox(body);
    burst_->setObjectName(QStringLiteral("ctl1294"));
    fifo_ = new QComboBox(body);
    fifo_->setObjectName(QStringLiteral("ctl1295"));
    Fill(burst_, zq::record::texts::kBurstBuffer);
    Fill(fifo_, zq::record::texts::kFifoBuffer);
    form->addRow(QStringLiteral("Description"), description_);
    form->addRow(QStringLiteral("Burst Buffer"), burst_);
    form->addRow(QStringLiteral("FIFO Buffer"), fifo_);
    mode_button_ = new QPushButton(QStringLiteral("Switch to Advanced Mode"), body);
    mode_button_->setObjectName(QStringLiteral("ctl1296"));
    form->addRow(mode_button_);
    description_->setText(QStringLiteral("Quor Superspeed Video Channel %1").arg(channel + 1));
    ShowIndices();
    connect(mode_button_, &QPushButton::clicked, this, &ChannelSettings::modeSwitchRequested);
    connect(burst_, &QComboBox::activated, this, [this] { OnBufferPicked(); });
    connect(fifo_, &QComboBox::activated, this, [this] { OnBufferPicked(); });
    WatchEdits(this);
}

void ChannelSettings::ShowIndices() {
    burst_->setCurrentIndex(burst_index_);
    fifo_->setCurrentIndex(fifo_index_);
}

void ChannelSettings::SetBufferIndices(int burst_index, int fifo_index) {
    burst_index_ = burst_index;
    fifo_index_ = fifo_index;
    ShowIndices();
}

// The list goes back to the entry it showed; the sizes of all channels are chosen together.
void ChannelSettings::OnBufferPicked() {
    ShowIndices();
    emit bufferChangeRequested();
}

void ChannelSettings::ShowMode(bool advanced) {
    advanced_ = advanced;
    mode_button_->setText(advanced ? QStringLiteral("Switch to Simple Mode")
                                   : QStringLiteral("Switch to Adavanced Mode"));
}

std::optional<PageProblem> ChannelSettings::Store(zq::record::ConfigRecord &record) {
    zq::record::ChannelView shown;
    shown.name = std::u16string(reinterpret_cast<const char16_t *>(description_->text().utf16()),
                                static_cast<std::size_t>(description_->text().size()));
    shown.burst_index = burst_->currentIndex();
    shown.fifo_index = fifo_->currentIndex();
    const auto error = zq::record::ApplyChannel(record, channel_, shown);
    if (!error)
        return std::nullopt;
    switch (static_cast<zq::record::ChannelField>(error->field)) {
    case zq::record::ChannelField::kBurstBuffer:
        return ProblemAt(burst_, QStringLiteral("Burst Buffer"), *error);
    case zq::record::ChannelField::kFifoBuffer:
        return ProblemAt(fifo_, QStringLiteral("FIFO Buffer"), *error);
    case zq::record::ChannelField::kName:
        break;
    }
    return ProblemAt(description_, QStringLiteral("Description"), *error);
}

void ChannelSettings::Load(const zq::record::ConfigRecord &record) {
    const zq::record::ChannelView view = zq::record::ViewChannel(record, channel_);
    description_->setText(QString::fromUtf16(view.name.data(), static_cast<qsizetype>(view.name.size())));
    SetBufferIndices(view.burst_index, view.fifo_index);
    burst_->setPlaceholderText(view.burst_index < 0 ? QString::fromStdString(zq::record::UnlistedCodeText(
                                                          zq::record::BurstAlloc(record, channel_)))
                                                    : QString());
    fifo_->setPlaceholderText(view.fifo_index < 0 ? QString::fromStdString(zq::record::UnlistedCodeText(
                                                        zq::record::FifoAlloc(record, channel_)))
                                                  : QString());
}
