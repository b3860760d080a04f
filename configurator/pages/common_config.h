// CommonConfig: the "General Config" page, always the first of the main sheet. Identity, strings,
// power, FIFO, channel count, I2C and interrupt settings; the buttons that read and write the
// chip and files; the "Open By" choice; the "Auxiliary Interface" switch.
//
// Every control's object name is "ctl" followed by its control id (ctl1014 is "Vendor ID").
#pragma once

#include <QString>
#include <array>

#include "config_record/bit_fields.h"
#include "configurator/pages/child_property_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CommonConfig : public CChildPropertyPage {
  Q_OBJECT
 public:
  // The chip's factory IDs; the product ID is the one for four channels.
  static constexpr std::uint16_t kFactoryVendorId = 0x4030;
  static constexpr std::uint16_t kFactoryProductId = 0x1234;

  explicit CommonConfig(QWidget* parent = nullptr);

  bool StoreCurrent(zq::record::ConfigRecord& record) override;
  bool StoreLegacy(zq::record::ConfigRecord& record) override;
  void LoadCurrent(const zq::record::ConfigRecord& record) override;
  void LoadLegacy(const zq::record::ConfigRecord& record) override;
  bool SaveControls() override;

  bool controls_enabled() const { return controls_enabled_; }
  // The "Channel Config" selection: channel count - 1, or -1.
  int ChannelConfigSelection() const;

  // Handlers (public so that the program's wiring and tests reach the same code).
  void OnChannelConfigChanged();
  void OnFifoModeChanged();
  void OnReadConfiguration();
  void OnWriteConfiguration();
  void OnSaveToFile();
  void OnReadFromFile();
  void OnAuxiliaryInterfaceClicked();
  void OnOpenByIndex();
  void OnOpenBySerial();

 private:
  void BuildControls();
  void SetDefaults();
  void StartState();
  void PushMembers();
  void EnableAll(bool enabled);
  void EnableEverything();
  bool StoreGeneral(zq::record::ConfigRecord& record);
  void LoadGeneral(const zq::record::ConfigRecord& record);
  void BringChannelPagesTo(int pages, bool interactive);
  void UpdatePowerLabel(QLineEdit* box, QLabel* label, int unit_ma);
  bool WaitForAuxiliaryInterface();

  // Members the controls exchange with.
  zq::record::GeneralFlags flags_;
  unsigned power_ss_ = 50;
  unsigned power_hs_ = 50;
  unsigned interval_ = 9;
  unsigned device_index_ = 0;
  int open_by_ = 0;                 // 0 index, 1 serial number
  bool controls_enabled_ = false;
  QByteArray open_by_text_;         // the last open-by text, at most 128 bytes

  QLineEdit* vendor_id_;
  QLineEdit* product_id_;
  QLineEdit* manufacturer_;
  QLineEdit* description_;
  QLineEdit* serial_;
  QRadioButton* bus_powered_;
  QRadioButton* self_powered_;
  QCheckBox* remote_wakeup_;
  QLineEdit* power_ss_box_;
  QLineEdit* power_hs_box_;
  QLabel* power_ss_label_;
  QLabel* power_hs_label_;
  QComboBox* fifo_clock_;
  QComboBox* fifo_mode_;
  QComboBox* channel_config_;
  QCheckBox* keep_clock_;
  QCheckBox* disable_powerdown_;
  QComboBox* i2c_speed_;
  QLineEdit* i2c_address_;
  QCheckBox* interrupt_enabled_;
  QLineEdit* interval_box_;
  QCheckBox* aux_interface_;
  std::array<QGroupBox*, 3> gpio_groups_{};
  std::array<QRadioButton*, 3> gpio_input_{};
  std::array<QRadioButton*, 3> gpio_output_{};
  std::array<QCheckBox*, 3> gpio_schmitt_{};
  std::array<QComboBox*, 3> gpio_pull_{};
  QLabel* revision_;
  QRadioButton* open_by_index_;
  QRadioButton* open_by_serial_;
  QLineEdit* serial_box_;
  QLineEdit* index_box_;
  QPushButton* read_button_;
  QPushButton* write_button_;
  QPushButton* save_button_;
  QPushButton* load_button_;
};
