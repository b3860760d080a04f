// SPDX-License-Identifier: MIT
#include "configurator/pages/channel_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "config_record/buffer_allocation.h"
#include "config_record/display_texts.h"
#include "config_record/strings.h"
#include "configurator/pages/field_widgets.h"
#include "configurator/pages/record_field.h"

namespace orvane {

// Shows and stores one channel's description and its burst and FIFO buffer choice. The buffer
// lists are not edited in place: picking an entry puts the old one back and emits
// bufferChangeRequested, and new sizes come in through SetBufferIndices. The mode button likewise
// only emits a signal, and ShowMode later updates its text. Load fills the page from a record and
// Store writes it back, returning a problem for each field that was refused.
ChannelSettings::ChannelSettings(int channel, QWidget *parent)
    : PropertyPage(QStringLiteral("Channel Settings"), channel, parent), channel_(channel) {
    setObjectName(QStringLiteral("ChannelSettings"));
    QWidget *body = ScrollingBody();
    auto *form = new QFormLayout(body);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    description_ = new QLineEdit(body);
    description_->setObjectName(QStringLiteral("channelDescription"));
    burst_ = new QComboBox(body);
    burst_->setObjectName(QStringLiteral("burstBuffer"));
    fifo_ = new QComboBox(body);
    fifo_->setObjectName(QStringLiteral("fifoBuffer"));
    // The lists are filled before they are fitted, because the fitting depends on their entries.
    Fill(burst_, zq::record::texts::kBurstBuffer);
    Fill(fifo_, zq::record::texts::kFifoBuffer);
    FitListToEntries(burst_);
    FitListToEntries(fifo_);
    const int room = static_cast<int>(zq::record::kMaxStringUnits);
    RecordField(description_, QStringLiteral("Description"),
                QStringLiteral("Name of channel %1 (its string descriptor): at most %2 characters.")
                    .arg(channel + 1)
                    .arg(room));
    RecordField(
        burst_, QStringLiteral("Burst Buffer"),
        QStringLiteral("Burst buffer of channel %1: DISABLE, 2K, 4K, 8K or 16K bytes. The channels share "
                       "16K; picking an entry opens Buffer Settings for all of them.")
            .arg(channel + 1));
    RecordField(
        fifo_, QStringLiteral("FIFO Buffer"),
        QStringLiteral("FIFO buffer of channel %1: DISABLE or 2K to 16K bytes in steps of 2K. The channels "
                       "share 16K; picking an entry opens Buffer Settings for all of them.")
            .arg(channel + 1));
    QWidget *description_row = LimitedText(description_, room);
    form->addRow(QStringLiteral("Description"), description_row);
    // The form makes the row widget the label's buddy; pointing it at the line edit itself sends
    // the label's focus to the box that takes the text.
    if (auto *label = qobject_cast<QLabel *>(form->labelForField(description_row)))
        label->setBuddy(description_);
    form->addRow(QStringLiteral("Burst Buffer"), burst_);
    form->addRow(QStringLiteral("FIFO Buffer"), fifo_);
    mode_button_ = new QPushButton(QStringLiteral("Switch to &Advanced Mode"), body);
    mode_button_->setObjectName(QStringLiteral("modeSwitch"));
    mode_button_->setAutoDefault(false);
    mode_button_->setToolTip(QStringLiteral("Show the channel's controls, frame tables and control ranges."));
    // The button keeps its own width in a wide window.
    auto *mode_row = new QHBoxLayout();
    mode_row->addWidget(mode_button_);
    mode_row->addStretch();
    form->addRow(mode_row);
    // Index -1 means no entry is chosen, so the lists stay blank until a record is loaded.
    burst_->setCurrentIndex(-1);
    fifo_->setCurrentIndex(-1);
    connect(mode_button_, &QPushButton::clicked, this, &ChannelSettings::modeSwitchRequested);
    // activated fires only when the user picks an entry, not when code sets the index. With
    // currentIndexChanged, putting the old entry back in ShowIndices would ask for new sizes
    // again.
    connect(burst_, &QComboBox::activated, this, [this] { OnBufferPicked(); });
    connect(fifo_, &QComboBox::activated, this, [this] { OnBufferPicked(); });
}

void ChannelSettings::ShowIndices() {
    burst_->setCurrentIndex(burst_index_);
    fifo_->setCurrentIndex(fifo_index_);
}

// The indices are remembered as well as shown, because OnBufferPicked needs them to undo a pick. A
// negative index shows no entry.
void ChannelSettings::SetBufferIndices(int burst_index, int fifo_index) {
    burst_index_ = burst_index;
    fifo_index_ = fifo_index;
    ShowIndices();
}

// The list goes back to the entry it showed; the sizes of all channels are chosen together.
void ChannelSettings::OnBufferPicked() {
    // The old entry is restored before the signal goes out, so the page shows the sizes still in
    // force while new ones are chosen and keeps them if that is cancelled. With 4K shown and 8K
    // picked, the list is back at 4K when the signal is emitted.
    ShowIndices();
    emit bufferChangeRequested();
}

// Changes only the flag and the button; adding or removing the advanced pages is left to
// ChannelConfig, which calls this after doing so.
void ChannelSettings::ShowMode(bool advanced) {
    advanced_ = advanced;
    mode_button_->setText(advanced ? QStringLiteral("Switch to Simple &Mode")
                                   : QStringLiteral("Switch to &Advanced Mode"));
    mode_button_->setToolTip(advanced
                                 ? QStringLiteral("Hide the channel's controls, frame tables and control "
                                                  "ranges; their values go back to the chip as they were.")
                                 : QStringLiteral("Show the channel's controls, frame tables and control "
                                                  "ranges."));
}

std::vector<FieldProblem> ChannelSettings::Store(zq::record::ConfigRecord &record) {
    zq::record::ChannelView shown;
    // QString and char16_t both hold UTF-16, so the text is copied unit by unit with its length
    // given. The length counts units, not visible characters: one outside the basic plane takes
    // two.
    shown.name = std::u16string(reinterpret_cast<const char16_t *>(description_->text().utf16()),
                                static_cast<std::size_t>(description_->text().size()));
    // A list with no chosen entry passes -1 on, so ApplyChannel has to deal with a code that has
    // no list entry.
    shown.burst_index = burst_->currentIndex();
    shown.fifo_index = fifo_->currentIndex();
    std::vector<FieldProblem> problems;
    // Each error carries a field number, which is matched here to the widget that shows the field,
    // so the problem can point to the right box.
    for (const zq::record::FieldError &error : zq::record::ApplyChannel(record, channel_, shown)) {
        switch (static_cast<zq::record::ChannelField>(error.field)) {
        case zq::record::ChannelField::kBurstBuffer:
            problems.push_back(ProblemAt(burst_, QStringLiteral("Burst Buffer"), error));
            break;
        case zq::record::ChannelField::kFifoBuffer:
            problems.push_back(ProblemAt(fifo_, QStringLiteral("FIFO Buffer"), error));
            break;
        case zq::record::ChannelField::kName:
            problems.push_back(ProblemAt(description_, QStringLiteral("Description"), error));
            break;
        }
    }
    return problems;
}

void ChannelSettings::Load(const zq::record::ConfigRecord &record) {
    const zq::record::ChannelView view = zq::record::ViewChannel(record, channel_);
    description_->setText(QString::fromUtf16(view.name.data(), static_cast<qsizetype>(view.name.size())));
    // Goes through SetBufferIndices and not straight to the lists, so a later pick is undone to
    // this record's sizes.
    SetBufferIndices(view.burst_index, view.fifo_index);
    // A combo box shows its placeholder only while its index is -1. A code without a list entry is
    // thus shown as text instead of as a blank; for a listed code the placeholder is cleared, so
    // none is left from an earlier record.
    burst_->setPlaceholderText(view.burst_index < 0 ? QString::fromStdString(zq::record::UnlistedCodeText(
                                                          zq::record::BurstAlloc(record, channel_)))
                                                    : QString());
    fifo_->setPlaceholderText(view.fifo_index < 0 ? QString::fromStdString(zq::record::UnlistedCodeText(
                                                        zq::record::FifoAlloc(record, channel_)))
                                                  : QString());
}

} // namespace orvane
