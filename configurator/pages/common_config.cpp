// SPDX-License-Identifier: MIT
#include "configurator/pages/common_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "config_record/bit_fields.h"
#include "config_record/field_checks.h"
#include "config_record/general_edit.h"
#include "config_record/buffer_allocation.h"
#include "configurator/app/logger.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/record_store.h"
#include "configurator/pages/buffer_settings.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/config_sheet.h"
#include "configurator/pages/edit_signals.h"
#include "configurator/pages/general_fields.h"
#include "configurator/pages/page_problem.h"
#include "configurator/pages/problem_report.h"
#include "configurator/pages/record_transfer.h"
#include "configurator/xu/xu_switch.h"
#include "device_access/access_hint.h"

namespace {

template <typename W>
W *Named(W *widget, int id) {
    widget->setObjectName(QStringLiteral("ctl%1").arg(id));
    return widget;
}

QLineEdit *DigitsOnly(QLineEdit *box) {
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    return box;
}

const QString kCommError =
    QStringLiteral("device communication error. Please check if the device is properly plugged in");

// A chip that is on the bus but whose device node this user may not open: the log names the
// node and the udev rule that gives access.
void LogAccessProblems() {
    const std::string hint = zqtools::access_hint(zqtools::find_inaccessible_chips());
    if (!hint.empty())
        LogLine(false, false, "%s", hint.c_str());
}

void Status(const QString &text) {
    if (ConfigSheet *sheet = ConfigSheet::Main())
        sheet->ShowStatus(text);
}

} // namespace

CommonConfig::CommonConfig(QWidget *parent)
    : CChildPropertyPage(QStringLiteral("General Config"), 0, parent) {
    setObjectName(QStringLiteral("CommonConfig"));
    BuildControls();
    StartState();
    WatchEdits(this);
}

// The controls are created in the order of the layout, which is the order Tab follows.
void CommonConfig::BuildControls() {
    QWidget *body = ScrollingBody();
    auto *page = new QVBoxLayout(body);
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

    auto *open_by = new QGroupBox(QStringLiteral("Open By"), body);
    auto *open_layout = new QGridLayout(open_by);
    open_by_index_ = Named(new QRadioButton(QStringLiteral("Index"), open_by), 1332);
    index_box_ = Named(DigitsOnly(new QLineEdit(open_by)), 1335);
    open_by_serial_ = Named(new QRadioButton(QStringLiteral("Serial Number"), open_by), 1333);
    serial_box_ = Named(new QLineEdit(open_by), 1334);
    open_layout->addWidget(open_by_index_, 0, 0);
    open_layout->addWidget(index_box_, 0, 1);
    open_layout->addWidget(open_by_serial_, 1, 0);
    open_layout->addWidget(serial_box_, 1, 1);
    page->addWidget(open_by);

    auto *buttons = new QHBoxLayout();
    read_button_ = Named(new QPushButton(QStringLiteral("Read Configuration"), body), 1283);
    write_button_ = Named(new QPushButton(QStringLiteral("Write Configuration"), body), 1282);
    save_button_ = Named(new QPushButton(QStringLiteral("Save To File"), body), 1290);
    load_button_ = Named(new QPushButton(QStringLiteral("Read From File"), body), 1291);
    for (QPushButton *b : {read_button_, write_button_, save_button_, load_button_})
        buttons->addWidget(b);
    page->addLayout(buttons);
    page->addStretch();

    connect(fields_->channel_config(), &QComboBox::activated, this, [this] { OnChannelConfigChanged(); });
    connect(fields_->fifo_mode(), &QComboBox::activated, this, [this] { OnFifoModeChanged(); });
    connect(read_button_, &QPushButton::clicked, this, [this] { OnReadConfiguration(); });
    connect(write_button_, &QPushButton::clicked, this, [this] { OnWriteConfiguration(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { OnSaveToFile(); });
    connect(load_button_, &QPushButton::clicked, this, [this] { OnReadFromFile(); });
    connect(fields_->aux_interface(), &QCheckBox::clicked, this, [this] { OnAuxiliaryInterfaceClicked(); });
    connect(open_by_index_, &QRadioButton::clicked, this, [this] { OnOpenByIndex(); });
    connect(open_by_serial_, &QRadioButton::clicked, this, [this] { OnOpenBySerial(); });
    connect(cancel, &QPushButton::clicked, this, [this] { auxiliary_retry_.Cancel(); });
    connect(&auxiliary_retry_, &RetryTimer::attempting, this, &CommonConfig::OnAuxiliaryWaitAttempt);
    connect(&auxiliary_retry_, &RetryTimer::finished, this, &CommonConfig::OnAuxiliaryWaitFinished);
}

// Until a record has been read or loaded, only reading, loading and the "Open By" choice are
// offered. The mA labels, the revision and the layout appear with the first record.
void CommonConfig::StartState() {
    fields_->HideUntilLoaded();
    EnableAll(false);
    read_button_->setEnabled(true);
    load_button_->setEnabled(true);
    serial_box_->setText(QStringLiteral("000000000001"));
    index_box_->setText(QStringLiteral("0"));
    open_by_index_->setEnabled(true);
    open_by_serial_->setEnabled(true);
    open_by_index_->setChecked(open_by_ == 0);
    open_by_serial_->setChecked(open_by_ == 1);
    index_box_->setEnabled(open_by_ == 0);
    serial_box_->setEnabled(open_by_ == 1);
}

void CommonConfig::EnableAll(bool enabled) {
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->objectName().startsWith(QStringLiteral("ctl")))
            w->setEnabled(enabled);
    }
}

void CommonConfig::EnableEverything() {
    EnableAll(true);
    // "245 Mode" allows one channel only: its channel list stays locked.
    fields_->channel_config()->setEnabled(fields_->fifo_mode()->currentIndex() !=
                                          static_cast<int>(zq::record::FifoMode::k245Mode));
    controls_enabled_ = true;
}

void CommonConfig::OnOpenByIndex() {
    serial_box_->setEnabled(false);
    index_box_->setEnabled(true);
    open_by_ = 0;
}

void CommonConfig::OnOpenBySerial() {
    index_box_->setEnabled(false);
    serial_box_->setEnabled(true);
    open_by_ = 1;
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

ChannelConfig *CommonConfig::AppendChannelPage() {
    ConfigSheet *sheet = ConfigSheet::Main();
    auto *page = new ChannelConfig(sheet->PageCount() - 1);
    connect(page, &ChannelConfig::bufferChangeRequested, this, &CommonConfig::OnChannelBufferChange);
    sheet->AddPage(page);
    return page;
}

void CommonConfig::OnChannelConfigChanged() {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr)
        return;
    const int channels = fields_->channel_config()->currentIndex() + 1;
    if (sheet->PageCount() == channels + 1)
        return;
    const QString text = fields_->product_id()->text();
    const zq::record::HexValue parsed = zq::record::ParseHex(text.toStdString(), 4);
    if (parsed.check == zq::record::HexCheck::kNotHex) {
        Prompts().Message(this, QStringLiteral("ERROR. Product ID should be in hex format!"),
                          QStringLiteral("Product ID"), PromptIcon::kWarning);
        return;
    }
    if (parsed.check == zq::record::HexCheck::kTooWide) {
        Prompts().Message(this, QStringLiteral("ERROR. Product ID should be have a 16-bit value!"),
                          QStringLiteral("Product ID"), PromptIcon::kWarning);
        return;
    }
    unsigned product = parsed.value;
    while (sheet->PageCount() > channels + 1) {
        sheet->RemoveLastPage();
        --product;
    }
    while (sheet->PageCount() < channels + 1) {
        AppendChannelPage();
        sheet->SetActivePage(sheet->PageCount() - 1);
        ++product;
    }
    sheet->SetActivePage(0);
    if (const auto choice = OpenBufferSettings(channels))
        ApplyBufferChoice(*choice);
    fields_->product_id()->setText(QString::fromStdString(zq::record::HexText(product & 0xFFFFu, 4)));
}

void CommonConfig::OnChannelBufferChange() {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr)
        return;
    const int remembered = sheet->ActiveIndex();
    sheet->SetActivePage(0);
    if (const auto choice = OpenBufferSettings(ChannelConfigSelection() + 1))
        ApplyBufferChoice(*choice);
    sheet->SetActivePage(remembered);
}

// Brings the main sheet to `pages` pages without touching the product ID.
void CommonConfig::BringChannelPagesTo(int pages) {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr)
        return;
    while (sheet->PageCount() > pages)
        sheet->RemoveLastPage();
    while (sheet->PageCount() < pages)
        AppendChannelPage();
}

// The open-by choice and text into the program's settings; false after a range message.
bool CommonConfig::TakeOpenBy() {
    const bool by_serial = open_by_ == 1;
    if (!by_serial && !zq::record::ParseDecimal(index_box_->text().toStdString(), 0, 127)) {
        ShowProblem(
            ProblemAt(index_box_, QStringLiteral("Open By Index"), zq::record::RangeError(0, 0, 127)));
        return false;
    }
    // The page keeps at most 128 bytes of the text; the program's open-by text holds 55.
    open_by_text_ = (by_serial ? serial_box_ : index_box_)->text().toLocal8Bit().left(128);
    Records().SetOpenBy(
        std::string_view(open_by_text_.constData(), static_cast<std::size_t>(open_by_text_.size())),
        by_serial);
    return true;
}

void CommonConfig::OnReadConfiguration() {
    if (!TakeOpenBy())
        return;
    if (!MayReplaceEdits(this, QStringLiteral("Read Configuration")))
        return;
    if (ReadFromDevice() == 0) {
        fields_->aux_interface()->setChecked(true);
        if (!controls_enabled_)
            EnableEverything();
        return;
    }
    const QString problem = LastDeviceProblem();
    if (probe_xu()) {
        fields_->aux_interface()->setEnabled(true);
        Prompts().Message(
            this, QStringLiteral("Auxiliary Interface is not present...enable the option and try again..."),
            QStringLiteral("Read Configuration"), PromptIcon::kNone);
    } else {
        LogAccessProblems();
        Prompts().Message(this, kCommError, QStringLiteral("Read Configuration"), PromptIcon::kNone, problem);
    }
}

void CommonConfig::OnWriteConfiguration() {
    if (!TakeOpenBy())
        return;
    if (WriteToDevice(this) == 1) {
        LogAccessProblems();
        Prompts().Message(this, kCommError, QStringLiteral("Write Configuration"), PromptIcon::kNone,
                          LastDeviceProblem());
    }
}

void CommonConfig::OnSaveToFile() {
    SaveInteractively(this);
}

// The page opens for good only when a record was loaded; a cancelled or refused load leaves it
// as it was.
void CommonConfig::OnReadFromFile() {
    if (!MayReplaceEdits(this, QStringLiteral("Read From File")))
        return;
    std::optional<QString> path;
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet != nullptr && sheet->command_line_flag) {
        if (sheet->input_file)
            path = QString::fromLocal8Bit(sheet->input_file->c_str());
    } else {
        path = Prompts().OpenFileName(this);
    }
    if (!path || ReadFromFile(this, *path) != 0)
        return;
    if (!controls_enabled_)
        EnableEverything();
}

void CommonConfig::OnAuxiliaryInterfaceClicked() {
    if (auxiliary_retry_.running())
        return;
    const bool on = fields_->aux_interface()->isChecked();
    if (!TakeOpenBy() || !MayReplaceEdits(this, QStringLiteral("Auxiliary Interface"))) {
        fields_->aux_interface()->setChecked(!on);
        return;
    }
    if (on) {
        if (ReadFromDevice() == 0) {
            if (controls_enabled_)
                return;
            fields_->interval_box()->setText(QStringLiteral("9"));
            EnableEverything();
            return;
        }
        StartAuxiliaryWait();
        return;
    }
    if (ReadFromDevice() != 0)
        return;
    fields_->interval_box()->setText(QStringLiteral("0"));
    fields_->interval_box()->setEnabled(false);
    fields_->i2c_speed()->setEnabled(false);
    fields_->i2c_address()->setEnabled(false);
    fields_->interrupt_enabled()->setEnabled(false);
    controls_enabled_ = false;
}

// Asks the chip through its video extension unit to bring up its configuration interface, then
// reads it until it answers. The window stays usable meanwhile; the wait can be cancelled.
void CommonConfig::StartAuxiliaryWait() {
    request_aux_interface();
    enabled_before_wait_ = controls_enabled_;
    EnableAll(false);
    aux_wait_->show();
    OnAuxiliaryWaitAttempt(0, kAuxiliaryAttempts);
    auxiliary_retry_.Start(kAuxiliaryAttempts, kAuxiliaryInterval, [] { return ReadFromDevice() == 0; });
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
        EnableEverything();
        Status(QStringLiteral("The chip's configuration interface is up."));
        return;
    case RetryOutcome::kGaveUp:
        fields_->aux_interface()->setChecked(false);
        RestoreEnabledState();
        Prompts().Message(
            this,
            QStringLiteral("The chip's configuration interface did not come up after %1 attempts.")
                .arg(kAuxiliaryAttempts),
            QStringLiteral("Auxiliary Interface"), PromptIcon::kWarning, LastDeviceProblem());
        return;
    case RetryOutcome::kCancelled:
        fields_->aux_interface()->setChecked(false);
        RestoreEnabledState();
        Status(QStringLiteral("Waiting for the chip's configuration interface was cancelled."));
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
    read_button_->setEnabled(true);
    load_button_->setEnabled(true);
    fields_->aux_interface()->setEnabled(true);
    open_by_index_->setEnabled(true);
    open_by_serial_->setEnabled(true);
    index_box_->setEnabled(open_by_ == 0);
    serial_box_->setEnabled(open_by_ == 1);
}

int CommonConfig::ChannelConfigSelection() const {
    return fields_->channel_config()->currentIndex();
}

std::optional<PageProblem> CommonConfig::Store(zq::record::ConfigRecord &record) {
    const auto error = zq::record::ApplyGeneral(record, fields_->Shown());
    if (!error)
        return std::nullopt;
    return fields_->ProblemOf(*error);
}

void CommonConfig::Load(const zq::record::ConfigRecord &record) {
    const zq::record::GeneralView view = zq::record::ViewGeneral(record);
    fields_->Show(view);
    fields_->ShowFacts(record);
    const int channels = zq::record::ChannelCount(record);
    fields_->channel_config()->setCurrentIndex(channels - 1);
    fields_->channel_config()->setEnabled(
        view.fifo_mode == static_cast<int>(zq::record::FifoMode::k600Mode) && controls_enabled_);
    BringChannelPagesTo(channels > 0 ? channels + 1 : 1);
}

void CommonConfig::ApplyBufferChoice(const BufferChoice &choice) {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr)
        return;
    for (int i = 1; i < sheet->PageCount() && i <= 4; ++i) {
        if (auto *channel = qobject_cast<ChannelConfig *>(sheet->Page(i))) {
            const auto c = static_cast<std::size_t>(i - 1);
            channel->settings()->SetBufferIndices(choice.burst_index[c], choice.fifo_index[c]);
        }
    }
}
