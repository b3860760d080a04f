// SPDX-License-Identifier: MIT
#include "configurator/pages/general_fields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "config_record/bit_fields.h"
#include "config_record/display_texts.h"
#include "config_record/general_section.h"
#include "config_record/record_checks.h"
#include "config_record/strings.h"
#include "configurator/pages/box_width.h"

namespace {

using zq::record::GeneralField;
using zq::record::GeneralView;

template <typename W>
W *Named(W *widget, int id) {
    widget->setObjectName(QStringLiteral("ctl%1").arg(id));
    return widget;
}

QLineEdit *DigitsOnly(QLineEdit *box) {
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    return box;
}

// A box for a string descriptor: it takes as many UTF-16 code units as a descriptor holds.
QLineEdit *StringBox(QLineEdit *box) {
    box->setMaxLength(static_cast<int>(zq::record::kMaxStringUnits));
    return box;
}

void Fill(QComboBox *combo, zq::record::texts::TextList list) {
    for (std::string_view text : list)
        combo->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

QString Text(const std::string &text) {
    return QString::fromStdString(text);
}
QString Text(const std::u16string &text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
std::u16string Units(const QString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// A list shows the record's code, or no entry with the code named when it has none.
void Select(QComboBox *list, int index, unsigned code_when_none) {
    list->setCurrentIndex(index);
    list->setPlaceholderText(index < 0 ? QStringLiteral("code %1").arg(code_when_none) : QString());
}

} // namespace

// The controls are created in the order of the layout, which is the order Tab follows.
GeneralFields::GeneralFields(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GeneralFields"));
    namespace texts = zq::record::texts;
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *columns = new QHBoxLayout();
    page->addLayout(columns);
    auto *left = new QVBoxLayout();
    auto *right = new QVBoxLayout();
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    auto *identity = new QGroupBox(QStringLiteral("Identity"), this);
    auto *identity_form = new QFormLayout(identity);
    vendor_id_ = Named(new QLineEdit(identity), 1014);
    product_id_ = Named(new QLineEdit(identity), 1015);
    manufacturer_ = Named(StringBox(new QLineEdit(identity)), 1021);
    description_ = Named(StringBox(new QLineEdit(identity)), 1022);
    serial_ = Named(StringBox(new QLineEdit(identity)), 1023);
    identity_form->addRow(QStringLiteral("Vendor ID"), vendor_id_);
    identity_form->addRow(QStringLiteral("Product ID"), product_id_);
    identity_form->addRow(QStringLiteral("Manufacturer"), manufacturer_);
    identity_form->addRow(QStringLiteral("Description"), description_);
    identity_form->addRow(QStringLiteral("Serial Number"), serial_);
    left->addWidget(identity);

    auto *power = new QGroupBox(QStringLiteral("Power"), this);
    auto *power_grid = new QGridLayout(power);
    bus_powered_ = Named(new QRadioButton(QStringLiteral("Bus-powered"), power), 1028);
    self_powered_ = Named(new QRadioButton(QStringLiteral("Self-powered"), power), 1029);
    remote_wakeup_ = Named(new QCheckBox(QStringLiteral("Remote wakeup"), power), 1008);
    auto *power_source = new QHBoxLayout();
    power_source->addWidget(bus_powered_);
    power_source->addWidget(self_powered_);
    power_source->addWidget(remote_wakeup_);
    power_source->addStretch();
    power_grid->addLayout(power_source, 0, 0, 1, 3);
    power_ss_box_ = Named(DigitsOnly(new QLineEdit(power)), 1012);
    power_ss_label_ = Named(new QLabel(power), 1321);
    power_hs_box_ = Named(DigitsOnly(new QLineEdit(power)), 1013);
    power_hs_label_ = Named(new QLabel(power), 1322);
    power_grid->addWidget(new QLabel(QStringLiteral("Max Power(SuperSpeed) (1unit = 8mA)"), power), 1, 0);
    power_grid->addWidget(power_ss_box_, 1, 1);
    power_grid->addWidget(power_ss_label_, 1, 2);
    power_grid->addWidget(new QLabel(QStringLiteral("Max Power(HS/FS) (1unit = 2mA)"), power), 2, 0);
    power_grid->addWidget(power_hs_box_, 2, 1);
    power_grid->addWidget(power_hs_label_, 2, 2);
    // Room for the widest label ("(0 to 255)" or "2040mA"), so that a new value never moves the boxes.
    const int label_width =
        power_ss_label_->fontMetrics().horizontalAdvance(QStringLiteral("(0 to 255)")) + 4;
    power_ss_label_->setMinimumWidth(label_width);
    FitBoxTo(power_ss_box_, WidestDecimal(1, false));
    FitBoxTo(power_hs_box_, WidestDecimal(1, false));
    power_hs_label_->setMinimumWidth(label_width);
    left->addWidget(power);
    left->addStretch();

    auto *fifo = new QGroupBox(QStringLiteral("FIFO"), this);
    auto *fifo_form = new QFormLayout(fifo);
    fifo_clock_ = Named(new QComboBox(fifo), 1049);
    fifo_mode_ = Named(new QComboBox(fifo), 1067);
    channel_config_ = Named(new QComboBox(fifo), 1051);
    Fill(fifo_clock_, texts::kFifoClock);
    Fill(fifo_mode_, texts::kFifoMode);
    Fill(channel_config_, texts::kChannelConfig);
    fifo_form->addRow(QStringLiteral("FIFO Clock"), fifo_clock_);
    fifo_form->addRow(QStringLiteral("FIFO Mode"), fifo_mode_);
    fifo_form->addRow(QStringLiteral("Channel Config"), channel_config_);
    keep_clock_ = Named(new QCheckBox(QStringLiteral("Keep Fifo Clock On in Suspend"), fifo), 1072);
    disable_powerdown_ = Named(new QCheckBox(QStringLiteral("Disable Chip Powerdown"), fifo), 1073);
    fifo_form->addRow(keep_clock_);
    fifo_form->addRow(disable_powerdown_);
    right->addWidget(fifo);

    auto *bus = new QGroupBox(QStringLiteral("I2C and Interrupt"), this);
    auto *bus_form = new QFormLayout(bus);
    i2c_speed_ = Named(new QComboBox(bus), 1074);
    Fill(i2c_speed_, texts::kI2cSpeed);
    i2c_address_ = Named(new QLineEdit(bus), 1249);
    interrupt_enabled_ = Named(new QCheckBox(QStringLiteral("Interrupt Enabled"), bus), 1251);
    interval_box_ = Named(DigitsOnly(new QLineEdit(bus)), 1103);
    aux_interface_ = Named(new QCheckBox(QStringLiteral("Auxiliary Interface"), bus), 1330);
    bus_form->addRow(QStringLiteral("I2C Speed"), i2c_speed_);
    bus_form->addRow(QStringLiteral("I2C Address"), i2c_address_);
    bus_form->addRow(interrupt_enabled_);
    bus_form->addRow(QStringLiteral("Interrupt bInterval"), interval_box_);
    bus_form->addRow(aux_interface_);
    right->addWidget(bus);
    right->addStretch();
    static constexpr int kGroupIds[3] = {1314, 1315, 1316};
    static constexpr int kInputIds[3] = {1087, 1083, 1090};
    static constexpr int kOutputIds[3] = {1089, 1086, 1092};
    static constexpr int kSchmittIds[3] = {1081, 1084, 1094};
    static constexpr int kPullIds[3] = {1082, 1085, 1096};
    auto *gpio_row = new QHBoxLayout();
    for (int g = 0; g < 3; ++g) {
        auto *group = Named(new QGroupBox(QStringLiteral("GPIO%1").arg(g), this), kGroupIds[g]);
        auto *box = new QVBoxLayout(group);
        auto *direction = new QButtonGroup(group);
        gpio_input_[g] = Named(new QRadioButton(QStringLiteral("Input"), group), kInputIds[g]);
        gpio_output_[g] = Named(new QRadioButton(QStringLiteral("Output"), group), kOutputIds[g]);
        direction->addButton(gpio_input_[g]);
        direction->addButton(gpio_output_[g]);
        gpio_schmitt_[g] = Named(new QCheckBox(QStringLiteral("Schmitt Trigger"), group), kSchmittIds[g]);
        gpio_pull_[g] = Named(new QComboBox(group), kPullIds[g]);
        Fill(gpio_pull_[g], texts::kGpioPull);
        box->addWidget(gpio_input_[g]);
        box->addWidget(gpio_output_[g]);
        box->addWidget(gpio_schmitt_[g]);
        box->addWidget(new QLabel(QStringLiteral("Pull Control"), group));
        box->addWidget(gpio_pull_[g]);
        gpio_row->addWidget(group);
        gpio_groups_[g] = group;
    }
    page->addLayout(gpio_row);

    auto *about = new QFormLayout();
    revision_ = Named(new QLabel(this), 1313);
    layout_ = new QLabel(this);
    layout_->setObjectName(QStringLiteral("recordLayout"));
    about->addRow(QStringLiteral("Revision:"), revision_);
    about->addRow(QStringLiteral("Record layout:"), layout_);
    page->addLayout(about);

    connect(power_ss_box_, &QLineEdit::textChanged, this,
            [this] { UpdatePowerLabel(power_ss_box_, power_ss_label_, 8); });
    connect(power_hs_box_, &QLineEdit::textChanged, this,
            [this] { UpdatePowerLabel(power_hs_box_, power_hs_label_, 2); });
    Show(GeneralView{});
    channel_config_->setCurrentIndex(3); // the factory product ID is the one for four channels
}

void GeneralFields::HideUntilLoaded() {
    power_ss_label_->hide();
    power_hs_label_->hide();
    revision_->hide();
    layout_->hide();
    for (QGroupBox *group : gpio_groups_)
        group->hide();
    disable_powerdown_->hide();
    keep_clock_->hide();
    remote_wakeup_->hide();
}

// While typing, the label follows the value; a text the box cannot take shows the range instead.
void GeneralFields::UpdatePowerLabel(QLineEdit *box, QLabel *label, int unit_ma) {
    const auto text = zq::record::MaxPowerLabel(box->text().toStdString(), unit_ma);
    label->setText(text ? QString::fromStdString(*text) : QStringLiteral("(0 to 255)"));
    label->show();
}

void GeneralFields::Show(const GeneralView &v) {
    vendor_id_->setText(Text(v.vendor_id));
    product_id_->setText(Text(v.product_id));
    manufacturer_->setText(Text(v.manufacturer));
    description_->setText(Text(v.product));
    serial_->setText(Text(v.serial_number));
    power_ss_box_->setText(Text(v.max_power_ss));
    power_hs_box_->setText(Text(v.max_power_hs));
    fifo_clock_->setCurrentIndex(v.fifo_clock);
    fifo_mode_->setCurrentIndex(v.fifo_mode);
    self_powered_->setChecked(v.power_source == 1);
    bus_powered_->setChecked(v.power_source == 0);
    remote_wakeup_->setChecked(v.remote_wakeup);
    keep_clock_->setChecked(v.fifo_clock_in_suspend);
    disable_powerdown_->setChecked(v.power_down_disabled);
    for (std::size_t g = 0; g < 3; ++g) {
        gpio_input_[g]->setChecked(v.gpio[g].direction == 0);
        gpio_output_[g]->setChecked(v.gpio[g].direction == 1);
        gpio_schmitt_[g]->setChecked(v.gpio[g].schmitt_trigger);
        Select(gpio_pull_[g], v.gpio[g].pull, 3);
    }
    interrupt_enabled_->setChecked(v.interrupt_enabled);
    i2c_speed_->setCurrentIndex(v.i2c_speed);
    i2c_address_->setText(Text(v.i2c_address));
    interval_box_->setText(Text(v.interrupt_interval));
}

GeneralView GeneralFields::Shown() const {
    GeneralView v;
    v.vendor_id = vendor_id_->text().toStdString();
    v.product_id = product_id_->text().toStdString();
    v.manufacturer = Units(manufacturer_->text());
    v.product = Units(description_->text());
    v.serial_number = Units(serial_->text());
    v.max_power_ss = power_ss_box_->text().toStdString();
    v.max_power_hs = power_hs_box_->text().toStdString();
    v.fifo_clock = fifo_clock_->currentIndex();
    v.fifo_mode = fifo_mode_->currentIndex();
    v.power_source = self_powered_->isChecked() ? 1 : 0;
    v.remote_wakeup = remote_wakeup_->isChecked();
    v.fifo_clock_in_suspend = keep_clock_->isChecked();
    v.power_down_disabled = disable_powerdown_->isChecked();
    for (std::size_t g = 0; g < 3; ++g) {
        v.gpio[g].direction = gpio_output_[g]->isChecked() ? 1 : 0;
        v.gpio[g].schmitt_trigger = gpio_schmitt_[g]->isChecked();
        v.gpio[g].pull = gpio_pull_[g]->currentIndex();
    }
    v.interrupt_enabled = interrupt_enabled_->isChecked();
    v.i2c_speed = i2c_speed_->currentIndex();
    v.i2c_address = i2c_address_->text().toStdString();
    v.interrupt_interval = interval_box_->text().toStdString();
    return v;
}

PageProblem GeneralFields::ProblemOf(const zq::record::FieldError &error) const {
    struct Field {
        QWidget *widget;
        const char *label;
    };
    Field field{vendor_id_, "Vendor ID"};
    switch (static_cast<GeneralField>(error.field)) {
    case GeneralField::kVendorId:
        field = {vendor_id_, "Vendor ID"};
        break;
    case GeneralField::kProductId:
        field = {product_id_, "Product ID"};
        break;
    case GeneralField::kManufacturer:
        field = {manufacturer_, "Manufacturer"};
        break;
    case GeneralField::kProduct:
        field = {description_, "Description"};
        break;
    case GeneralField::kSerialNumber:
        field = {serial_, "Serial Number"};
        break;
    case GeneralField::kMaxPowerSs:
        field = {power_ss_box_, "Max Power(SuperSpeed) (1unit = 8mA)"};
        break;
    case GeneralField::kMaxPowerHs:
        field = {power_hs_box_, "Max Power(HS/FS) (1unit = 2mA)"};
        break;
    case GeneralField::kFifoClock:
        field = {fifo_clock_, "FIFO Clock"};
        break;
    case GeneralField::kFifoMode:
        field = {fifo_mode_, "FIFO Mode"};
        break;
    case GeneralField::kPowerSource:
        field = {self_powered_, "Self-powered"};
        break;
    case GeneralField::kRemoteWakeup:
        field = {remote_wakeup_, "Remote wakeup"};
        break;
    case GeneralField::kFifoClockInSuspend:
        field = {keep_clock_, "Keep Fifo Clock On in Suspend"};
        break;
    case GeneralField::kPowerDownDisabled:
        field = {disable_powerdown_, "Disable Chip Powerdown"};
        break;
    case GeneralField::kGpio:
        field = {gpio_pull_[0], "GPIO"};
        break;
    case GeneralField::kInterruptEnabled:
        field = {interrupt_enabled_, "Interrupt Enabled"};
        break;
    case GeneralField::kI2cSpeed:
        field = {i2c_speed_, "I2C Speed"};
        break;
    case GeneralField::kI2cAddress:
        field = {i2c_address_, "I2C Address"};
        break;
    case GeneralField::kInterruptInterval:
        field = {interval_box_, "Interrupt bInterval"};
        break;
    }
    return ProblemAt(field.widget, QString::fromLatin1(field.label), error);
}

void GeneralFields::ShowFacts(const zq::record::ConfigRecord &record) {
    if (fifo_clock_->currentIndex() < 0) {
        fifo_clock_->setPlaceholderText(
            QStringLiteral("code %1").arg(static_cast<unsigned>(zq::record::GetFifoClock(record))));
    }
    revision_->setText(QString::fromLatin1(zq::record::RevisionText(record).c_str()));
    revision_->show();
    layout_->setText(QString::fromStdString(zq::record::LayoutDescription(record)));
    layout_->show();
    UpdatePowerLabel(power_ss_box_, power_ss_label_, 8);
    UpdatePowerLabel(power_hs_box_, power_hs_label_, 2);
}
