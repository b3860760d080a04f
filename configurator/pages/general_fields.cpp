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
#include <algorithm>

#include "config_record/bit_fields.h"
#include "config_record/display_texts.h"
#include "config_record/field_catalogue.h"
#include "config_record/general_section.h"
#include "config_record/record_checks.h"
#include "config_record/strings.h"
#include "configurator/pages/field_widgets.h"
#include "configurator/pages/record_field.h"

namespace orvane {

namespace {

using zq::record::GeneralField;
using zq::record::GeneralView;

// Returns the widget it was given with its own type kept, so that creating, naming and assigning a
// control fit in one expression.
template <typename W>
W *Named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The bytes are read as UTF-8, which is what fromStdString expects.
QString Text(const std::string &text) {
    return QString::fromStdString(text);
}
// The length is passed along, so the text needs no terminating zero and is not cut at one inside
// it.
QString Text(const std::u16string &text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
// Reverse of the u16string Text above. The size counts UTF-16 units, not characters: a character
// outside the basic plane, such as an emoji, takes two of them.
std::u16string Units(const QString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// A list shows the record's code, or no entry with the code named when it has none.
void Select(QComboBox *list, int index, unsigned code_when_none) {
    // Index -1 deselects, and only then does Qt draw the placeholder: index -1 with code 3 reads
    // "code 3". A valid index clears the placeholder, so an old code cannot turn up later.
    list->setCurrentIndex(index);
    list->setPlaceholderText(index < 0 ? QStringLiteral("code %1").arg(code_when_none) : QString());
}

const int kStringRoom = static_cast<int>(zq::record::kMaxStringUnits);

} // namespace

// The controls are created in the order of the layout, which is the order Tab follows.
GeneralFields::GeneralFields(QWidget *parent) : QWidget(parent) {
    // Builds every control once, in group boxes under this widget. Clear and the list sizing below
    // find the controls with findChildren, so a control added here is covered by both without
    // further code.
    setObjectName(QStringLiteral("GeneralFields"));
    namespace texts = zq::record::texts;
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *columns = new QHBoxLayout();
    page->addLayout(columns);
    auto *left = new QVBoxLayout();
    auto *right = new QVBoxLayout();
    // Spare width is shared 3 to 2 between the left and right columns.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    auto *identity = new QGroupBox(QStringLiteral("Identity"), this);
    auto *identity_form = new QFormLayout(identity);
    identity_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    vendor_id_ = Named(new QLineEdit(identity), "vendorId");
    product_id_ = Named(new QLineEdit(identity), "productId");
    // The sample text has one hex digit more than a 16-bit ID such as 0x1234 needs, which leaves a
    // little spare width.
    for (QLineEdit *box : {vendor_id_, product_id_})
        FitBoxTo(box, QStringLiteral("0xFFFFF"));
    manufacturer_ = Named(new QLineEdit(identity), "manufacturer");
    description_ = Named(new QLineEdit(identity), "description");
    serial_ = Named(new QLineEdit(identity), "serialNumber");
    // RecordField comes before FieldLabel for the same widget throughout this constructor, because
    // FieldLabel is given nothing but the widget to find the label by.
    RecordField(vendor_id_, zq::record::CatalogueFieldOf("general.vendor_id"));
    RecordField(product_id_, zq::record::CatalogueFieldOf("general.product_id"));
    RecordField(manufacturer_, zq::record::CatalogueFieldOf("string_table.manufacturer"));
    RecordField(description_, zq::record::CatalogueFieldOf("string_table.product"));
    RecordField(serial_, zq::record::CatalogueFieldOf("string_table.serial_number"));
    identity_form->addRow(FieldLabel(vendor_id_), vendor_id_);
    identity_form->addRow(FieldLabel(product_id_), product_id_);
    // A text's label is the buddy of its box, not of the box and its character count.
    for (QLineEdit *box : {manufacturer_, description_, serial_}) {
        // The form's field is the row that LimitedText returns, not the box itself. addRow creates
        // the label and makes that row its buddy, so the label has to be looked up by the row
        // before its buddy can be changed to the box.
        QWidget *row = LimitedText(box, kStringRoom);
        identity_form->addRow(FieldLabel(box), row);
        if (auto *label = qobject_cast<QLabel *>(identity_form->labelForField(row)))
            label->setBuddy(box);
    }
    left->addWidget(identity);

    auto *power = new QGroupBox(QStringLiteral("Power"), this);
    auto *power_grid = new QGridLayout(power);
    // The two radio buttons exclude each other only because they share the parent "power" and Qt
    // radio buttons are auto-exclusive. A further radio button with this parent would join them.
    bus_powered_ = Named(new QRadioButton(QStringLiteral("Bus-powered"), power), "busPowered");
    self_powered_ = Named(new QRadioButton(QStringLiteral("Self-powered"), power), "selfPowered");
    remote_wakeup_ = Named(new QCheckBox(QStringLiteral("Remote wakeup"), power), "remoteWakeup");
    // Both buttons carry the same label because together they show one value, the power source.
    RecordField(bus_powered_, QStringLiteral("Bus-powered / Self-powered"),
                QStringLiteral("Power source the configuration descriptor reports: the chip draws its power "
                               "from the bus."));
    RecordField(self_powered_, QStringLiteral("Bus-powered / Self-powered"),
                QStringLiteral("Power source the configuration descriptor reports: the board has a supply of "
                               "its own."));
    RecordField(remote_wakeup_, zq::record::CatalogueFieldOf("general.device_flags.remote_wakeup"));
    auto *power_source = new QHBoxLayout();
    power_source->addWidget(bus_powered_);
    power_source->addWidget(self_powered_);
    power_source->addWidget(remote_wakeup_);
    power_source->addStretch();
    power_grid->addLayout(power_source, 0, 0, 1, 3);
    power_ss_box_ = Named(DigitsOnly(new QLineEdit(power)), "maxPowerSuperSpeed");
    power_ss_label_ = Named(new QLabel(power), "maxPowerSuperSpeedCurrent");
    power_hs_box_ = Named(DigitsOnly(new QLineEdit(power)), "maxPowerHighSpeed");
    power_hs_label_ = Named(new QLabel(power), "maxPowerHighSpeedCurrent");
    RecordField(power_ss_box_, zq::record::CatalogueFieldOf("general.max_power_ss"));
    RecordField(power_hs_box_, zq::record::CatalogueFieldOf("general.max_power_hs"));
    // A grid layout makes no labels of its own, unlike the form layouts here, so the labels and
    // their buddies are set by hand.
    auto *power_ss_name = new QLabel(FieldLabel(power_ss_box_), power);
    auto *power_hs_name = new QLabel(FieldLabel(power_hs_box_), power);
    power_ss_name->setBuddy(power_ss_box_);
    power_hs_name->setBuddy(power_hs_box_);
    power_grid->addWidget(power_ss_name, 1, 0);
    power_grid->addWidget(power_ss_box_, 1, 1);
    power_grid->addWidget(power_ss_label_, 1, 2);
    power_grid->addWidget(power_hs_name, 2, 0);
    power_grid->addWidget(power_hs_box_, 2, 1);
    power_grid->addWidget(power_hs_label_, 2, 2);
    // Column 3 holds no widget and takes the spare width, which keeps name, box and current side
    // by side.
    power_grid->setColumnStretch(3, 1);
    // Room for the widest label ("(0 to 255)" or "2040 mA"), so that a new value never moves the boxes.
    const int label_width =
        power_ss_label_->fontMetrics().horizontalAdvance(QStringLiteral("(0 to 255)")) + 4;
    power_ss_label_->setMinimumWidth(label_width);
    power_hs_label_->setMinimumWidth(label_width);
    FitBoxTo(power_ss_box_, WidestDecimal(1, false));
    FitBoxTo(power_hs_box_, WidestDecimal(1, false));
    left->addWidget(power);
    left->addStretch();

    auto *fifo = new QGroupBox(QStringLiteral("FIFO"), this);
    auto *fifo_form = new QFormLayout(fifo);
    fifo_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    fifo_clock_ = Named(new QComboBox(fifo), "fifoClock");
    fifo_mode_ = Named(new QComboBox(fifo), "fifoMode");
    channel_config_ = Named(new QComboBox(fifo), "channelConfig");
    // Show sets and Shown reads plain list indexes, so the order of the entries in these text
    // tables is part of the data: moving an entry changes what a selection means.
    Fill(fifo_clock_, texts::kFifoClock);
    Fill(fifo_mode_, texts::kFifoMode);
    Fill(channel_config_, texts::kChannelConfig);
    RecordField(fifo_clock_, zq::record::CatalogueFieldOf("general.device_flags.fifo_clock"));
    RecordField(fifo_mode_, zq::record::CatalogueFieldOf("general.device_flags.fifo_mode"));
    // Show and Shown leave this list alone, since the channel count is not taken from the
    // GeneralView here. Code outside reaches it through channel_config().
    RecordField(
        channel_config_, QStringLiteral("Channel Config"),
        QStringLiteral("Number of video channels, 1 to 4. A change adds or removes FIFO Channel pages, "
                       "opens Buffer Settings and moves the product ID with it."));
    fifo_form->addRow(FieldLabel(fifo_clock_), fifo_clock_);
    fifo_form->addRow(FieldLabel(fifo_mode_), fifo_mode_);
    fifo_form->addRow(QStringLiteral("Channel Config"), channel_config_);
    keep_clock_ =
        Named(new QCheckBox(QStringLiteral("Keep FIFO Clock On in Suspend"), fifo), "keepFifoClockOn");
    disable_powerdown_ =
        Named(new QCheckBox(QStringLiteral("Disable Chip Powerdown"), fifo), "disableChipPowerdown");
    RecordField(keep_clock_, zq::record::CatalogueFieldOf("general.device_flags.fifo_clock_in_suspend"));
    RecordField(disable_powerdown_, zq::record::CatalogueFieldOf("general.device_flags.power_down_disabled"));
    fifo_form->addRow(keep_clock_);
    fifo_form->addRow(disable_powerdown_);
    right->addWidget(fifo);

    auto *bus = new QGroupBox(QStringLiteral("I2C and Interrupt"), this);
    auto *bus_form = new QFormLayout(bus);
    bus_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    i2c_speed_ = Named(new QComboBox(bus), "i2cSpeed");
    Fill(i2c_speed_, texts::kI2cSpeedShown);
    i2c_address_ = Named(new QLineEdit(bus), "i2cAddress");
    FitBoxTo(i2c_address_, QStringLiteral("0xFFF"));
    interrupt_enabled_ = Named(new QCheckBox(QStringLiteral("Interrupt Enabled"), bus), "interruptEnabled");
    interval_box_ = Named(DigitsOnly(new QLineEdit(bus)), "interruptInterval");
    FitBoxTo(interval_box_, WidestDecimal(1, false));
    aux_interface_ = Named(new QCheckBox(QStringLiteral("Auxiliary Interface"), bus), "auxiliaryInterface");
    // This box has a tool tip but no RecordField call, and neither Show nor Shown touches it: it
    // switches something on the chip and is not a field of the view.
    aux_interface_->setToolTip(
        QStringLiteral("Switches the chip's configuration interface on or off through its "
                       "video extension unit; on reads the chip once the interface is up."));
    RecordField(i2c_speed_, zq::record::CatalogueFieldOf("aux_config.i2c_speed"));
    RecordField(i2c_address_, zq::record::CatalogueFieldOf("i2c_address"));
    RecordField(interrupt_enabled_, zq::record::CatalogueFieldOf("general.gpio2_config.interrupt_enabled"));
    RecordField(interval_box_, zq::record::CatalogueFieldOf("aux_config.interrupt_interval"));
    bus_form->addRow(FieldLabel(i2c_speed_), i2c_speed_);
    bus_form->addRow(FieldLabel(i2c_address_), i2c_address_);
    bus_form->addRow(interrupt_enabled_);
    bus_form->addRow(FieldLabel(interval_box_), interval_box_);
    bus_form->addRow(aux_interface_);
    right->addWidget(bus);
    right->addStretch();
    auto *gpio_row = new QHBoxLayout();
    // The names are built from the pin number, so pin 1 gives "gpio1Group", "gpio1Input" and
    // "gpio1Pull". The three pins use the same indexes as the gpio array of the view.
    for (int g = 0; g < 3; ++g) {
        const QString pin = QStringLiteral("GPIO%1").arg(g);
        const QString prefix = QStringLiteral("gpio%1").arg(g);
        auto *group = new QGroupBox(pin, this);
        group->setObjectName(prefix + QStringLiteral("Group"));
        auto *box = new QVBoxLayout(group);
        // An explicit button group keeps Input and Output exclusive within one pin. Clear has a
        // branch of its own for buttons that belong to such a group.
        auto *direction = new QButtonGroup(group);
        gpio_input_[g] = new QRadioButton(QStringLiteral("Input"), group);
        gpio_input_[g]->setObjectName(prefix + QStringLiteral("Input"));
        gpio_output_[g] = new QRadioButton(QStringLiteral("Output"), group);
        gpio_output_[g]->setObjectName(prefix + QStringLiteral("Output"));
        direction->addButton(gpio_input_[g]);
        direction->addButton(gpio_output_[g]);
        gpio_schmitt_[g] = new QCheckBox(QStringLiteral("Schmitt Trigger"), group);
        gpio_schmitt_[g]->setObjectName(prefix + QStringLiteral("SchmittTrigger"));
        gpio_pull_[g] = new QComboBox(group);
        gpio_pull_[g]->setObjectName(prefix + QStringLiteral("Pull"));
        Fill(gpio_pull_[g], texts::kGpioPull);
        RecordField(gpio_input_[g], pin + QStringLiteral(" direction"),
                    QStringLiteral("%1 is an input.").arg(pin));
        RecordField(gpio_output_[g], pin + QStringLiteral(" direction"),
                    QStringLiteral("%1 is an output.").arg(pin));
        RecordField(gpio_schmitt_[g], pin + QStringLiteral(" schmitt trigger"),
                    QStringLiteral("Schmitt trigger on the %1 input: on or off.").arg(pin));
        RecordField(gpio_pull_[g], pin + QStringLiteral(" pull control"),
                    QStringLiteral("Pull resistor of %1: 50K pull-down, Hi-Z or 50K pull-up.").arg(pin));
        box->addWidget(gpio_input_[g]);
        box->addWidget(gpio_output_[g]);
        box->addWidget(gpio_schmitt_[g]);
        box->addWidget(new QLabel(QStringLiteral("Pull Control"), group));
        box->addWidget(gpio_pull_[g]);
        gpio_row->addWidget(group);
        // Kept so that HideUntilLoaded can hide the whole pin with its controls.
        gpio_groups_[g] = group;
    }
    gpio_row->addStretch();
    page->addLayout(gpio_row);

    auto *about = new QFormLayout();
    revision_ = Named(new QLabel(this), "revision");
    revision_->setToolTip(QStringLiteral("The firmware revision the record names; never written."));
    layout_ = Named(new QLabel(this), "recordLayout");
    layout_->setToolTip(
        QStringLiteral("The record's length word and the layout it stands for: 4064 bytes (current) "
                       "or fewer (legacy). A record keeps its layout."));
    about->addRow(QStringLiteral("Revision:"), revision_);
    about->addRow(QStringLiteral("Record layout:"), layout_);
    page->addLayout(about);

    // Runs after every list has been filled, because the width is fitted to the entries present at
    // this point.
    for (QComboBox *list : findChildren<QComboBox *>())
        FitListToEntries(list);
    // One unit is 8 mA at SuperSpeed and 2 mA at high speed, so the value 100 stands for 800 mA
    // here and 200 mA below. textChanged also fires when code sets a new text, so Show updates the
    // labels too.
    connect(power_ss_box_, &QLineEdit::textChanged, this,
            [this] { UpdatePowerLabel(power_ss_box_, power_ss_label_, 8); });
    connect(power_hs_box_, &QLineEdit::textChanged, this,
            [this] { UpdatePowerLabel(power_hs_box_, power_hs_label_, 2); });
    // Comes last because it needs every control and label to exist. A combo box selects its first
    // entry when it is filled, and this removes that selection so that the page starts empty.
    Clear();
}

// Clearing a power box that held text fires textChanged, and UpdatePowerLabel then writes and
// shows its label. The labels are therefore cleared at the end, and a caller that wants them
// hidden has to call HideUntilLoaded after Clear, not before.
void GeneralFields::Clear() {
    for (QLineEdit *box : findChildren<QLineEdit *>())
        box->clear();
    for (QComboBox *list : findChildren<QComboBox *>()) {
        list->setCurrentIndex(-1);
        // Drops a "code N" text left from an earlier record, which would otherwise appear now that
        // nothing is selected.
        list->setPlaceholderText(QString());
    }
    // Qt ignores setChecked(false) on the checked button of an exclusive set. Exclusivity is
    // switched off for the moment of unchecking and then restored; without this one radio button
    // of each pair would stay checked.
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        // The GPIO direction buttons have a group and take this branch. The power source buttons
        // and the check boxes have none, so the cast gives null and they take the other.
        if (auto *group = qobject_cast<QButtonGroup *>(button->group())) {
            group->setExclusive(false);
            button->setChecked(false);
            group->setExclusive(true);
        } else {
            button->setChecked(false);
        }
        // Puts back the button's own setting, which is on for radio buttons and off for check
        // boxes.
        button->setAutoExclusive(exclusive);
    }
    power_ss_label_->clear();
    power_hs_label_->clear();
    revision_->clear();
    layout_->clear();
}

// Hiding does not take a field out of use: Show still fills hidden controls and Shown still reads
// them, so their values survive a round trip. ShowFacts brings back the two current labels, the
// revision and the layout, while the GPIO groups and the three check boxes stay hidden as far as
// this class is concerned.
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
    // The result is empty when the text is not a value the box can take. Otherwise it is the
    // current: 255 with a unit of 8 gives 2040 mA.
    const auto text = zq::record::MaxPowerLabel(box->text().toStdString(), unit_ma);
    label->setText(text ? QString::fromStdString(*text) : QStringLiteral("(0 to 255)"));
    // The label may still be hidden from HideUntilLoaded, so typing a value brings it into view.
    label->show();
}

// Copies the view into the controls. Setting a changed value emits the usual Qt signals, so slots
// connected to these controls run while the page is only partly filled. ShowFacts belongs after
// this call because it reads the FIFO clock selection made here.
void GeneralFields::Show(const GeneralView &v) {
    vendor_id_->setText(Text(v.vendor_id));
    product_id_->setText(Text(v.product_id));
    manufacturer_->setText(Text(v.manufacturer));
    description_->setText(Text(v.product));
    serial_->setText(Text(v.serial_number));
    power_ss_box_->setText(Text(v.max_power_ss));
    power_hs_box_->setText(Text(v.max_power_hs));
    // An index of -1 leaves the list without a selection; ShowFacts then names the record's code
    // in its place.
    fifo_clock_->setCurrentIndex(v.fifo_clock);
    fifo_mode_->setCurrentIndex(v.fifo_mode);
    // The order of these two calls does not matter. Unchecking the button that is currently
    // checked has no effect in an exclusive pair, but checking the other one releases it: going
    // from 1 to 0, the first call is ignored and the second switches both.
    self_powered_->setChecked(v.power_source == 1);
    bus_powered_->setChecked(v.power_source == 0);
    remote_wakeup_->setChecked(v.remote_wakeup);
    keep_clock_->setChecked(v.fifo_clock_in_suspend);
    disable_powerdown_->setChecked(v.power_down_disabled);
    for (std::size_t g = 0; g < 3; ++g) {
        gpio_input_[g]->setChecked(v.gpio[g].direction == 0);
        gpio_output_[g]->setChecked(v.gpio[g].direction == 1);
        gpio_schmitt_[g]->setChecked(v.gpio[g].schmitt_trigger);
        // The list offers three pulls, indexes 0 to 2, so a pull without an entry is named as code
        // 3.
        Select(gpio_pull_[g], v.gpio[g].pull, 3);
    }
    interrupt_enabled_->setChecked(v.interrupt_enabled);
    i2c_speed_->setCurrentIndex(v.i2c_speed);
    i2c_address_->setText(Text(v.i2c_address));
    interval_box_->setText(Text(v.interrupt_interval));
}

// Reads the controls back into a view, field by field the counterpart of Show. Nothing is checked
// here: texts go out as typed, and refused values return through ProblemsOf.
GeneralView GeneralFields::Shown() const {
    GeneralView v;
    v.vendor_id = vendor_id_->text().toStdString();
    v.product_id = product_id_->text().toStdString();
    v.manufacturer = Units(manufacturer_->text());
    v.product = Units(description_->text());
    v.serial_number = Units(serial_->text());
    v.max_power_ss = power_ss_box_->text().toStdString();
    v.max_power_hs = power_hs_box_->text().toStdString();
    // A list with no selection gives -1, the same index Show takes for a code without an entry, so
    // such a code goes back as -1 and not as some listed choice.
    v.fifo_clock = fifo_clock_->currentIndex();
    v.fifo_mode = fifo_mode_->currentIndex();
    // With neither button checked, as after Clear, this gives 0, the bus-powered value.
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

// Turns each error into one problem, in the same order, tied to the control that shows the refused
// value. A new GeneralField needs a case here, or its errors will point at the vendor ID.
std::vector<FieldProblem> GeneralFields::ProblemsOf(const std::vector<zq::record::FieldError> &errors) const {
    std::vector<FieldProblem> problems;
    for (const zq::record::FieldError &error : errors) {
        // Fallback for a field number that matches no case, so that the problem always has a
        // control to point at.
        QWidget *field = vendor_id_;
        switch (static_cast<GeneralField>(error.field)) {
        case GeneralField::kVendorId:
            field = vendor_id_;
            break;
        case GeneralField::kProductId:
            field = product_id_;
            break;
        case GeneralField::kManufacturer:
            field = manufacturer_;
            break;
        case GeneralField::kProduct:
            field = description_;
            break;
        case GeneralField::kSerialNumber:
            field = serial_;
            break;
        case GeneralField::kMaxPowerSs:
            field = power_ss_box_;
            break;
        case GeneralField::kMaxPowerHs:
            field = power_hs_box_;
            break;
        case GeneralField::kFifoClock:
            field = fifo_clock_;
            break;
        case GeneralField::kFifoMode:
            field = fifo_mode_;
            break;
        case GeneralField::kPowerSource:
            // Two buttons show the power source; this one stands for the pair.
            field = self_powered_;
            break;
        case GeneralField::kRemoteWakeup:
            field = remote_wakeup_;
            break;
        case GeneralField::kFifoClockInSuspend:
            field = keep_clock_;
            break;
        case GeneralField::kPowerDownDisabled:
            field = disable_powerdown_;
            break;
        case GeneralField::kGpio:
            // The row of the error is the pin number. It is clamped to the three pins, so -1 gives
            // pin 0 and 5 gives pin 2 instead of an index outside the array. The pull list stands
            // for the whole pin, whichever of its settings was refused.
            field = gpio_pull_[static_cast<std::size_t>(std::clamp(error.row, 0, 2))];
            break;
        case GeneralField::kInterruptEnabled:
            field = interrupt_enabled_;
            break;
        case GeneralField::kI2cSpeed:
            field = i2c_speed_;
            break;
        case GeneralField::kI2cAddress:
            field = i2c_address_;
            break;
        case GeneralField::kInterruptInterval:
            field = interval_box_;
            break;
        }
        // Named as the page labels it.
        problems.push_back(ProblemAt(field, FieldLabel(field), error));
    }
    return problems;
}

// Fills in what the GeneralView does not carry, straight from the record. It is meant for the same
// record that Show has just displayed.
void GeneralFields::ShowFacts(const zq::record::ConfigRecord &record) {
    if (fifo_clock_->currentIndex() < 0) {
        // The view holds only a list index, which is -1 here, so the code itself has to be read
        // from the record.
        fifo_clock_->setPlaceholderText(
            QStringLiteral("code %1").arg(static_cast<unsigned>(zq::record::GetFifoClock(record))));
    }
    revision_->setText(QString::fromLatin1(zq::record::RevisionText(record).c_str()));
    revision_->show();
    layout_->setText(QString::fromStdString(zq::record::LayoutDescription(record)));
    layout_->show();
    // Called directly because textChanged does not fire when Show sets the text a box already
    // holds; a label hidden by HideUntilLoaded would then stay hidden.
    UpdatePowerLabel(power_ss_box_, power_ss_label_, 8);
    UpdatePowerLabel(power_hs_box_, power_hs_label_, 2);
}

} // namespace orvane
