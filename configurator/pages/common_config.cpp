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

namespace orvane {

CommonConfig::CommonConfig(RecordController &controller, QWidget *parent)
    : PropertyPage(QStringLiteral("General Config"), 0, parent), controller_(controller) {
    setObjectName(QStringLiteral("CommonConfig"));
    // The controls must exist before StartState locks them and before a controller signal can
    // reach UpdateButtons.
    BuildControls();
    StartState();
    connect(&controller_, &RecordController::chipsChanged, this, &CommonConfig::UpdateButtons);
    // Any record that came in (read, opened, written) opens the page for good.
    connect(&controller_, &RecordController::recordChanged, this, [this] {
        // While the auxiliary wait runs, an incoming record does not unlock the page;
        // OnAuxiliaryWaitFinished decides that. Once the page is open, a further record just
        // refreshes the buttons.
        if (!controls_enabled_ && !controller_.AuxiliaryWaiting())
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
    // An empty range makes the bar a moving busy indicator, since the wait has no measurable
    // progress.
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
    load_button_ = new QPushButton(QStringLiteral("Read From F&ile"), body);
    load_button_->setObjectName(QStringLiteral("readFromFile"));
    load_button_->setToolTip(QStringLiteral("Open a raw or JSON record file; it is checked whole first."));
    for (QPushButton *b : {read_button_, write_button_, save_button_, load_button_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    page->addLayout(buttons);
    page->addStretch();

    // The activated signal comes from the user's choices alone, so a setCurrentIndex in Load or
    // ShowChannelCount does not announce a new channel count.
    connect(fields_->channel_config(), &QComboBox::activated, this, [this] { OnChannelConfigChanged(); });
    connect(fields_->fifo_mode(), &QComboBox::activated, this, [this] { OnFifoModeChanged(); });
    connect(read_button_, &QPushButton::clicked, this, [this] { OnReadConfiguration(); });
    connect(write_button_, &QPushButton::clicked, this, [this] { controller_.Write(this); });
    connect(save_button_, &QPushButton::clicked, this, [this] { controller_.SaveInteractively(this); });
    connect(load_button_, &QPushButton::clicked, this, [this] { controller_.OpenInteractively(this); });
    // Offers the switch alone while the other fields stay locked; this is why EnableAll leaves the
    // group boxes enabled.
    connect(&controller_, &RecordController::auxiliaryOffered, this,
            [this] { fields_->aux_interface()->setEnabled(true); });
    // The clicked signal is not emitted by setChecked, so the places that set the switch from code
    // do not start another request.
    connect(fields_->aux_interface(), &QCheckBox::clicked, this, [this] { OnAuxiliaryInterfaceClicked(); });
    // Cancel goes straight to the controller; the page itself changes when auxiliaryFinished
    // arrives.
    connect(cancel, &QPushButton::clicked, &controller_, &RecordController::CancelAuxiliaryWait);
    connect(&controller_, &RecordController::auxiliaryWaiting, this, &CommonConfig::OnAuxiliaryWaitAttempt);
    connect(&controller_, &RecordController::auxiliaryFinished, this, &CommonConfig::OnAuxiliaryWaitFinished);
}

// Until a record has been read or loaded, only choosing a chip, reading and loading are offered.
// The mA labels, the revision and the layout appear with the first record.
void CommonConfig::StartState() {
    fields_->HideUntilLoaded();
    EnableAll(false);
}

// The controls only: their group boxes stay enabled, so that one control can be offered alone.
void CommonConfig::EnableAll(bool enabled) {
    // The search is recursive, so controls inside nested group boxes are found too. Labels and
    // boxes are skipped by the type test.
    for (QWidget *w : fields_->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) != nullptr || qobject_cast<QComboBox *>(w) != nullptr ||
            qobject_cast<QAbstractButton *>(w) != nullptr)
            w->setEnabled(enabled);
    }
    // This can clear the flag but not raise it: EnableAll(true) on a closed page leaves it false,
    // and Write and Save stay disabled. EnableEverything therefore sets the flag first.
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
    // A running wait blocks all four buttons. Read and Load need nothing else, Save also needs an
    // open page, and Write needs a chip on top of that.
    const bool waiting = controller_.AuxiliaryWaiting();
    read_button_->setEnabled(!waiting);
    load_button_->setEnabled(!waiting);
    write_button_->setEnabled(!waiting && controls_enabled_ && controller_.CanWrite());
    save_button_->setEnabled(!waiting && controls_enabled_);
}

void CommonConfig::OnFifoModeChanged() {
    if (fields_->fifo_mode()->currentIndex() == static_cast<int>(zq::record::FifoMode::k245Mode)) {
        // Setting the index from code does not emit activated, so the handler is called by hand to
        // announce the single channel. The receiver may refuse by calling ShowChannelCount before
        // the emit returns, which the next test detects. For example, with three channels the
        // index goes from 2 to 0, and a refusal puts it back to 2. This relies on the signal being
        // handled synchronously; a queued connection would answer after the test.
        fields_->channel_config()->setCurrentIndex(0);
        OnChannelConfigChanged();
        // 245 Mode takes one channel: when the channels stay, so does 600 Mode.
        if (fields_->channel_config()->currentIndex() != 0) {
            fields_->fifo_mode()->setCurrentIndex(static_cast<int>(zq::record::FifoMode::k600Mode));
            return;
        }
        fields_->channel_config()->setEnabled(false);
    } else {
        fields_->channel_config()->setEnabled(true);
    }
}

void CommonConfig::OnChannelConfigChanged() {
    // Index 0 means one channel. No selection is -1, which gives 0 and is not announced.
    const int channels = fields_->channel_config()->currentIndex() + 1;
    if (channels >= 1)
        emit channelCountChosen(channels);
}

std::optional<unsigned> CommonConfig::ProductIdShown() {
    // Bad input is reported to the user here, so a caller that gets nothing back need not show a
    // message of its own.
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
    // The value is cut to 16 bits and shown with four digits, the same width ProductIdShown
    // accepts.
    const QString text = QString::fromStdString(zq::record::HexText(product_id & 0xFFFFu, 4));
    // An unchanged text returns early, so the controller is not told of a change that did not
    // happen.
    if (fields_->product_id()->text() == text)
        return;
    fields_->product_id()->setText(text);
    SetByProgram(fields_->product_id(), QStringLiteral("Product ID"), reason);
}

void CommonConfig::ShowChannelCount(int channels) {
    // Does not emit channelCountChosen, so a refused count can be put back without asking again.
    // Three channels select index 2.
    fields_->channel_config()->setCurrentIndex(channels - 1);
}

void CommonConfig::SetByProgram(QWidget *field, const QString &label, const QString &reason) {
    controller_.NoteProgramChange(field, caption(), label, reason);
}

void CommonConfig::OnReadConfiguration() {
    // A successful read shows the switch as on; setChecked does not trigger SwitchAuxiliary. After
    // any other outcome the switch keeps its state.
    if (controller_.ReadInteractively(this) == RecordController::ReadOutcome::kRead)
        fields_->aux_interface()->setChecked(true);
}

// The switch asks the controller; the page shows the wait and opens or closes its controls.
void CommonConfig::OnAuxiliaryInterfaceClicked() {
    if (controller_.AuxiliaryWaiting())
        return;
    // The box has already flipped when clicked arrives, so this is the state the user asks for,
    // not the one before.
    const bool on = fields_->aux_interface()->isChecked();
    // Taken before the call, because a recordChanged emitted during it can open the page and
    // change the flag.
    const bool was_enabled = controls_enabled_;
    switch (controller_.SwitchAuxiliary(this, on, was_enabled)) {
    case RecordController::AuxiliaryResult::kKept:
        // The request was not carried out, so the box goes back to its earlier state.
        fields_->aux_interface()->setChecked(!on);
        return;
    case RecordController::AuxiliaryResult::kUp:
        EnableEverything();
        return;
    case RecordController::AuxiliaryResult::kWaiting:
        // EnableAll(false) clears controls_enabled_, so the earlier state is kept separately for
        // RestoreEnabledState.
        enabled_before_wait_ = was_enabled;
        EnableAll(false);
        aux_wait_->show();
        UpdateButtons();
        return;
    case RecordController::AuxiliaryResult::kOff:
        // These four controls are locked and the other fields are left as they are. Clearing the
        // flag disables Write and Save, and lets the next recordChanged open the page again.
        fields_->interval_box()->setEnabled(false);
        fields_->i2c_speed()->setEnabled(false);
        fields_->i2c_address()->setEnabled(false);
        fields_->interrupt_enabled()->setEnabled(false);
        controls_enabled_ = false;
        UpdateButtons();
        return;
    case RecordController::AuxiliaryResult::kNoChip:
        return;
    }
}

void CommonConfig::OnAuxiliaryWaitAttempt(int attempt, int attempts) {
    aux_wait_text_->setText(
        QStringLiteral("Waiting for the chip's configuration interface (attempt %1 of %2)...")
            .arg(std::max(attempt, 1))
            .arg(attempts));
}

void CommonConfig::OnAuxiliaryWaitFinished(RetryOutcome outcome) {
    aux_wait_->hide();
    // Success opens the whole page, even if it was closed before the wait. Any other outcome
    // clears the switch and restores what was offered before.
    if (outcome == RetryOutcome::kSucceeded) {
        EnableEverything();
        return;
    }
    fields_->aux_interface()->setChecked(false);
    RestoreEnabledState();
}

// Back to what the page offered before the switch waited.
void CommonConfig::RestoreEnabledState() {
    if (enabled_before_wait_) {
        EnableEverything();
        return;
    }
    // The page was closed before the wait, so everything is locked again except the switch, which
    // lets the user retry.
    EnableAll(false);
    fields_->aux_interface()->setEnabled(true);
    UpdateButtons();
}

int CommonConfig::ChannelConfigSelection() const {
    return fields_->channel_config()->currentIndex();
}

std::vector<FieldProblem> CommonConfig::Store(zq::record::ConfigRecord &record) {
    // The values shown are applied to the record, and what ApplyGeneral objects to is turned into
    // problems tied to this page's fields.
    return fields_->ProblemsOf(zq::record::ApplyGeneral(record, fields_->Shown()));
}

void CommonConfig::Load(const zq::record::ConfigRecord &record) {
    const zq::record::GeneralView view = zq::record::ViewGeneral(record);
    // The channel count is not taken from the view but read from the record and selected
    // separately below.
    fields_->Show(view);
    fields_->ShowFacts(record);
    const int channels = zq::record::ChannelCount(record);
    fields_->channel_config()->setCurrentIndex(channels - 1);
    // The list opens in 600 Mode alone, and not while the page is closed. A page opened later sets
    // this again in EnableEverything, from the mode then shown.
    fields_->channel_config()->setEnabled(
        view.fifo_mode == static_cast<int>(zq::record::FifoMode::k600Mode) && controls_enabled_);
}

} // namespace orvane
