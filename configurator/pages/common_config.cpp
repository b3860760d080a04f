// SPDX-License-Identifier: MIT
#include "configurator/pages/common_config.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "config_record/bit_fields.h"
#include "config_record/buffer_allocation.h"
#include "config_record/field_checks.h"
#include "config_record/general_edit.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/record_controller.h"
#include "configurator/pages/chip_picker.h"
#include "configurator/pages/general_fields.h"
#include "configurator/pages/record_field.h"
#include "configurator/xu/xu_switch.h"

namespace {

const QString kCommError =
    QStringLiteral("device communication error. Please check if the device is properly plugged in");
const QString kAuxiliaryReason = QStringLiteral("the Auxiliary Interface switch brought the interface up");

} // namespace

CommonConfig::CommonConfig(RecordController &controller, QWidget *parent)
    : CChildPropertyPage(QStringLiteral("General Config"), 0, parent), controller_(controller) {
    setObjectName(QStringLiteral("CommonConfig"));
    BuildControls();
    StartState();
    connect(&controller_, &RecordController::chipsChanged, this, &CommonConfig::UpdateButtons);
    // Any record that came in (read, opened, written) opens the page for good.
    connect(&controller_, &RecordController::recordChanged, this, [this] {
        if (!controls_enabled_ && !auxiliary_retry_.running())
            EnableEverything();
        UpdateButtons();
    });
}

// The controls are created in the order of the layout, which is the order Tab follows.
void CommonConfig::BuildControls() {
    QWidget *body = ScrollingBody();
    auto *page = new QVBoxLayout(body);

    auto *chip_group = new QGroupBox(QStringLiteral("Chips on the Bus"), body);
    chip_group->setObjectName(QStringLiteral("chipGroup"));
    auto *chip_layout = new QVBoxLayout(chip_group);
    chips_ = new ChipPicker(controller_, chip_group);
    chip_layout->addWidget(chips_);
    page->addWidget(chip_group);

    fields_ = new GeneralFields(body);
    page->addWidget(fields_);

    // Shown while the switch waits for the chip's configuration interface, across the page.
    aux_wait_ = new QWidget(body);
    aux_wait_->setObjectName(QStringLiteral("auxWait"));
    auto *wait_layout = new QGridLayout(aux_wait_);
    wait_layout->setContentsMargins(0, 0, 0, 0);
    aux_wait_text_ = new QLabel(aux_wait_);
    aux_wait_text_->setObjectName(QStringLiteral("auxWaitText"));
    auto *busy = new QProgressBar(aux_wait_);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), aux_wait_);
    cancel->setObjectName(QStringLiteral("auxWaitCancel"));
    cancel->setAutoDefault(false);
    wait_layout->addWidget(aux_wait_text_, 0, 0, 1, 2);
    wait_layout->addWidget(busy, 1, 0);
    wait_layout->addWidget(cancel, 1, 1);
    aux_wait_->hide();
    page->addWidget(aux_wait_);

    auto *buttons = new QHBoxLayout();
    read_button_ = new QPushButton(QStringLiteral("&Read Configuration"), body);
    read_button_->setObjectName(QStringLiteral("readConfiguration"));
    read_button_->setToolTip(QStringLiteral("Read the record of the chip selected above (F5)."));
    write_button_ = new QPushButton(QStringLiteral("&Write Configuration"), body);
    write_button_->setObjectName(QStringLiteral("writeConfiguration"));
    write_button_->setToolTip(
        QStringLiteral("Check the record, show every change, and write it to the chip it "
                       "was read from."));
    save_button_ = new QPushButton(QStringLiteral("&Save To File"), body);
    save_button_->setObjectName(QStringLiteral("saveToFile"));
    save_button_->setToolTip(
        QStringLiteral("Check the record and save it: as JSON to a name ending in .json, as "
                       "the raw record otherwise."));
    load_button_ = new QPushButton(QStringLiteral("Read &From File"), body);
    load_button_->setObjectName(QStringLiteral("readFromFile"));
    load_button_->setToolTip(QStringLiteral("Open a raw or JSON record file; it is checked whole first."));
    for (QPushButton *b : {read_button_, write_button_, save_button_, load_button_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    page->addLayout(buttons);
    page->addStretch();

    connect(fields_->channel_config(), &QComboBox::activated, this, [this] { OnChannelConfigChanged(); });
    connect(fields_->fifo_mode(), &QComboBox::activated, this, [this] { OnFifoModeChanged(); });
    connect(read_button_, &QPushButton::clicked, this, [this] { OnReadConfiguration(); });
    connect(write_button_, &QPushButton::clicked, this, [this] { OnWriteConfiguration(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { OnSaveToFile(); });
    connect(load_button_, &QPushButton::clicked, this, [this] { OnReadFromFile(); });
    connect(fields_->aux_interface(), &QCheckBox::clicked, this, [this] { OnAuxiliaryInterfaceClicked(); });
    connect(cancel, &QPushButton::clicked, this, [this] { auxiliary_retry_.Cancel(); });
    connect(&auxiliary_retry_, &RetryTimer::attempting, this, &CommonConfig::OnAuxiliaryWaitAttempt);
    connect(&auxiliary_retry_, &RetryTimer::finished, this, &CommonConfig::OnAuxiliaryWaitFinished);
}

// Until a record has been read or loaded, only choosing a chip, reading and loading are offered.
// The mA labels, the revision and the layout appear with the first record.
void CommonConfig::StartState() {
    fields_->HideUntilLoaded();
    EnableAll(false);
}

// The controls only: their group boxes stay enabled, so that one control can be offered alone.
void CommonConfig::EnableAll(bool enabled) {
    for (QWidget *w : fields_->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) != nullptr || qobject_cast<QComboBox *>(w) != nullptr ||
            qobject_cast<QAbstractButton *>(w) != nullptr)
            w->setEnabled(enabled);
    }
    controls_enabled_ = controls_enabled_ && enabled;
    UpdateButtons();
}

void CommonConfig::EnableEverything() {
    controls_enabled_ = true;
    EnableAll(true);
    // "245 Mode" allows one channel only: its channel list stays locked.
    fields_->channel_config()->setEnabled(fields_->fifo_mode()->currentIndex() !=
                                          static_cast<int>(zq::record::FifoMode::k245Mode));
    UpdateButtons();
}

// Write waits while there is no chip to write to (the chip read is away and no other is chosen).
void CommonConfig::UpdateButtons() {
    const bool waiting = auxiliary_retry_.running();
    read_button_->setEnabled(!waiting);
    load_button_->setEnabled(!waiting);
    write_button_->setEnabled(!waiting && controls_enabled_ && controller_.CanWrite());
    save_button_->setEnabled(!waiting && controls_enabled_);
}

void CommonConfig::OnFifoModeChanged() {
    if (fields_->fifo_mode()->currentIndex() == static_cast<int>(zq::record::FifoMode::k245Mode)) {
        fields_->channel_config()->setCurrentIndex(0);
        fields_->channel_config()->setEnabled(false);
        OnChannelConfigChanged();
    } else {
        fields_->channel_config()->setEnabled(true);
    }
}

void CommonConfig::OnChannelConfigChanged() {
    const int channels = fields_->channel_config()->currentIndex() + 1;
    if (channels >= 1)
        emit channelCountChosen(channels);
}

std::optional<unsigned> CommonConfig::ProductIdShown() {
    const zq::record::HexValue parsed = zq::record::ParseHex(fields_->product_id()->text().toStdString(), 4);
    if (parsed.check == zq::record::HexCheck::kNotHex) {
        controller_.prompts().Message(this, QStringLiteral("ERROR. Product ID should be in hex format!"),
                                      QStringLiteral("Product ID"), PromptIcon::kWarning);
        return std::nullopt;
    }
    if (parsed.check == zq::record::HexCheck::kTooWide) {
        controller_.prompts().Message(this, QStringLiteral("ERROR. Product ID should have a 16-bit value!"),
                                      QStringLiteral("Product ID"), PromptIcon::kWarning);
        return std::nullopt;
    }
    return parsed.value;
}

void CommonConfig::ShowProductId(unsigned product_id, const QString &reason) {
    const QString text = QString::fromStdString(zq::record::HexText(product_id & 0xFFFFu, 4));
    if (fields_->product_id()->text() == text)
        return;
    fields_->product_id()->setText(text);
    SetByProgram(fields_->product_id(), QStringLiteral("Product ID"), reason);
}

void CommonConfig::SetByProgram(QWidget *field, const QString &label, const QString &reason) {
    controller_.NoteProgramChange(field, caption(), label, reason);
}

void CommonConfig::OnReadConfiguration() {
    if (!controller_.MayReplaceEdits(this, QStringLiteral("Read Configuration")))
        return;
    if (controller_.ReadChip() == RecordController::ReadOutcome::kRead) {
        fields_->aux_interface()->setChecked(true);
        if (!controls_enabled_)
            EnableEverything();
        return;
    }
    const QString problem = controller_.LastProblem();
    if (probe_xu()) {
        fields_->aux_interface()->setEnabled(true);
        controller_.prompts().Message(
            this, QStringLiteral("Auxiliary Interface is not present...enable the option and try again..."),
            QStringLiteral("Read Configuration"), PromptIcon::kNone);
    } else {
        controller_.prompts().Message(this, kCommError, QStringLiteral("Read Configuration"),
                                      PromptIcon::kNone, problem);
    }
}

void CommonConfig::OnWriteConfiguration() {
    controller_.Write(this);
}

void CommonConfig::OnSaveToFile() {
    controller_.SaveInteractively(this);
}

// The page opens for good only when a record was loaded; a cancelled or refused load leaves it
// as it was.
void CommonConfig::OnReadFromFile() {
    if (controller_.OpenInteractively(this) && !controls_enabled_)
        EnableEverything();
}

void CommonConfig::OnAuxiliaryInterfaceClicked() {
    if (auxiliary_retry_.running())
        return;
    const bool on = fields_->aux_interface()->isChecked();
    if (!controller_.MayReplaceEdits(this, QStringLiteral("Auxiliary Interface"))) {
        fields_->aux_interface()->setChecked(!on);
        return;
    }
    if (on) {
        const bool was_enabled = controls_enabled_;
        if (controller_.ReadChip() == RecordController::ReadOutcome::kRead) {
            if (was_enabled)
                return;
            fields_->interval_box()->setText(QStringLiteral("9"));
            SetByProgram(fields_->interval_box(), QStringLiteral("Interrupt bInterval"), kAuxiliaryReason);
            EnableEverything();
            return;
        }
        StartAuxiliaryWait();
        return;
    }
    if (controller_.ReadChip() != RecordController::ReadOutcome::kRead)
        return;
    fields_->interval_box()->setText(QStringLiteral("0"));
    SetByProgram(fields_->interval_box(), QStringLiteral("Interrupt bInterval"),
                 QStringLiteral("the Auxiliary Interface switch was turned off"));
    fields_->interval_box()->setEnabled(false);
    fields_->i2c_speed()->setEnabled(false);
    fields_->i2c_address()->setEnabled(false);
    fields_->interrupt_enabled()->setEnabled(false);
    controls_enabled_ = false;
    UpdateButtons();
    controller_.ShowStatus(
        QStringLiteral("The Auxiliary Interface switch is off: Interrupt bInterval shows 0, "
                       "which the next write sends."));
}

// Asks the chip through its video extension unit to bring up its configuration interface, then
// reads it until it answers. The window stays usable meanwhile; the wait can be cancelled.
void CommonConfig::StartAuxiliaryWait() {
    request_aux_interface();
    enabled_before_wait_ = controls_enabled_;
    EnableAll(false);
    aux_wait_->show();
    OnAuxiliaryWaitAttempt(0, kAuxiliaryAttempts);
    auxiliary_retry_.Start(kAuxiliaryAttempts, kAuxiliaryInterval, [this] {
        controller_.watcher().Refresh();
        return controller_.ReadChip() == RecordController::ReadOutcome::kRead;
    });
    UpdateButtons();
}

void CommonConfig::OnAuxiliaryWaitAttempt(int attempt, int attempts) {
    aux_wait_text_->setText(
        QStringLiteral("Waiting for the chip's configuration interface (attempt %1 of %2)...")
            .arg(std::max(attempt, 1))
            .arg(attempts));
}

void CommonConfig::OnAuxiliaryWaitFinished(RetryOutcome outcome) {
    aux_wait_->hide();
    switch (outcome) {
    case RetryOutcome::kSucceeded:
        fields_->i2c_address()->setText(QStringLiteral("0x0D"));
        fields_->interval_box()->setText(QStringLiteral("9"));
        fields_->i2c_speed()->setCurrentIndex(static_cast<int>(zq::record::I2cSpeed::k1MHz));
        SetByProgram(fields_->i2c_address(), QStringLiteral("I2C Address"), kAuxiliaryReason);
        SetByProgram(fields_->interval_box(), QStringLiteral("Interrupt bInterval"), kAuxiliaryReason);
        SetByProgram(fields_->i2c_speed(), QStringLiteral("I2C Speed"), kAuxiliaryReason);
        EnableEverything();
        controller_.ShowStatus(
            QStringLiteral("The chip's configuration interface is up. The switch set I2C Speed "
                           "1MHZ, I2C Address 0x0D and Interrupt bInterval 9 (marked); the next "
                           "write sends them."));
        return;
    case RetryOutcome::kGaveUp:
        fields_->aux_interface()->setChecked(false);
        RestoreEnabledState();
        controller_.prompts().Message(
            this,
            QStringLiteral("The chip's configuration interface did not come up after %1 attempts.")
                .arg(kAuxiliaryAttempts),
            QStringLiteral("Auxiliary Interface"), PromptIcon::kWarning, controller_.LastProblem());
        return;
    case RetryOutcome::kCancelled:
        fields_->aux_interface()->setChecked(false);
        RestoreEnabledState();
        controller_.ShowStatus(
            QStringLiteral("Waiting for the chip's configuration interface was cancelled."));
        return;
    }
}

// Back to what the page offered before the switch waited.
void CommonConfig::RestoreEnabledState() {
    if (enabled_before_wait_) {
        EnableEverything();
        return;
    }
    EnableAll(false);
    fields_->aux_interface()->setEnabled(true);
    UpdateButtons();
}

int CommonConfig::ChannelConfigSelection() const {
    return fields_->channel_config()->currentIndex();
}

std::vector<FieldProblem> CommonConfig::Store(zq::record::ConfigRecord &record) {
    return fields_->ProblemsOf(zq::record::ApplyGeneral(record, fields_->Shown()));
}

void CommonConfig::Load(const zq::record::ConfigRecord &record) {
    const zq::record::GeneralView view = zq::record::ViewGeneral(record);
    fields_->Show(view);
    fields_->ShowFacts(record);
    const int channels = zq::record::ChannelCount(record);
    fields_->channel_config()->setCurrentIndex(channels - 1);
    fields_->channel_config()->setEnabled(
        view.fifo_mode == static_cast<int>(zq::record::FifoMode::k600Mode) && controls_enabled_);
}
