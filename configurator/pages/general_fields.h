// SPDX-License-Identifier: MIT
// GeneralFields: the fields of the General Config page that show the record's general section:
// identity and strings, power, FIFO, I2C and interrupt settings, the hidden GPIO groups, and the
// record's revision and layout. It shows a GeneralView and gives back the view it shows; the
// page around it holds the chip list and the buttons. Before a record is shown, every field is
// empty: nothing on screen stands for a value no chip or file gave.
//
// Object names follow the labels: "vendorId", "maxPowerSuperSpeed", "gpio1Pull".
#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "config_record/general_edit.h"
#include <vector>

#include "configurator/device/field_problem.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace orvane {

class GeneralFields : public QWidget {
    Q_OBJECT
public:
    explicit GeneralFields(QWidget *parent = nullptr);

    void Show(const zq::record::GeneralView &view);
    zq::record::GeneralView Shown() const;
    // The controls and labels of the fields the record module refused.
    std::vector<FieldProblem> ProblemsOf(const std::vector<zq::record::FieldError> &errors) const;
    // Every field empty, no list entry selected, no button checked.
    void Clear();
    // What the record tells but nobody edits: revision, layout, and the current of the power values.
    void ShowFacts(const zq::record::ConfigRecord &record);
    // Before any record: the mA labels, the revision and the layout are hidden, so are the GPIO
    // groups and the three check boxes the chip does not offer.
    void HideUntilLoaded();

    QLineEdit *vendor_id() const { return vendor_id_; }
    QLineEdit *product_id() const { return product_id_; }
    QComboBox *fifo_mode() const { return fifo_mode_; }
    QComboBox *channel_config() const { return channel_config_; }
    QComboBox *i2c_speed() const { return i2c_speed_; }
    QLineEdit *i2c_address() const { return i2c_address_; }
    QCheckBox *interrupt_enabled() const { return interrupt_enabled_; }
    QLineEdit *interval_box() const { return interval_box_; }
    QCheckBox *aux_interface() const { return aux_interface_; }

private:
    void UpdatePowerLabel(QLineEdit *box, QLabel *label, int unit_ma);

    QLineEdit *vendor_id_;
    QLineEdit *product_id_;
    QLineEdit *manufacturer_;
    QLineEdit *description_;
    QLineEdit *serial_;
    QRadioButton *bus_powered_;
    QRadioButton *self_powered_;
    QCheckBox *remote_wakeup_;
    QLineEdit *power_ss_box_;
    QLineEdit *power_hs_box_;
    QLabel *power_ss_label_;
    QLabel *power_hs_label_;
    QComboBox *fifo_clock_;
    QComboBox *fifo_mode_;
    QComboBox *channel_config_;
    QCheckBox *keep_clock_;
    QCheckBox *disable_powerdown_;
    QComboBox *i2c_speed_;
    QLineEdit *i2c_address_;
    QCheckBox *interrupt_enabled_;
    QLineEdit *interval_box_;
    QCheckBox *aux_interface_;
    std::array<QGroupBox *, 3> gpio_groups_{};
    std::array<QRadioButton *, 3> gpio_input_{};
    std::array<QRadioButton *, 3> gpio_output_{};
    std::array<QCheckBox *, 3> gpio_schmitt_{};
    std::array<QComboBox *, 3> gpio_pull_{};
    QLabel *revision_;
    QLabel *layout_;
};

} // namespace orvane
