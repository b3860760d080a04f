#include "configurator/pages/common_config.h"

#include "configurator/app/logger.h"
#include "tools/access_hint.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "config_record/display_texts.h"
#include "configurator/app/range_check.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/record_store.h"
#include "configurator/pages/buffer_settings.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/config_sheet.h"
#include "configurator/pages/hex_text.h"
#include "configurator/xu/xu_switch.h"

namespace {

template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QStringLiteral("ctl%1").arg(id));
  return widget;
}

QLineEdit* DigitsOnly(QLineEdit* box) {
  box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
  return box;
}

void Fill(QComboBox* combo, zq::record::texts::TextList list) {
  for (std::string_view text : list) combo->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

const QString kCommError = QStringLiteral("device communication error. Please check if the device is properly plugged in");

// A chip that is on the bus but whose device node this user may not open: the log names the
// node and the udev rule that gives access.
void LogAccessProblems() {
  const std::string hint = zqtools::access_hint(zqtools::find_inaccessible_chips());
  if (!hint.empty()) LogLine(false, false, "%s", hint.c_str());
}

}  // namespace

CommonConfig::CommonConfig(QWidget* parent) : CChildPropertyPage(QStringLiteral("General Config"), 0, parent) {
  setObjectName(QStringLiteral("CommonConfig"));
  BuildControls();
  SetDefaults();
  StartState();
}

void CommonConfig::BuildControls() {
  namespace texts = zq::record::texts;
  auto* grid = new QGridLayout(this);
  int row = 0;
  auto add = [&](const QString& label, QWidget* widget, QWidget* extra = nullptr) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(widget, row, 1);
    if (extra != nullptr) grid->addWidget(extra, row, 2);
    ++row;
  };
  vendor_id_ = Named(new QLineEdit(this), 1014);
  product_id_ = Named(new QLineEdit(this), 1015);
  manufacturer_ = Named(new QLineEdit(this), 1021);
  description_ = Named(new QLineEdit(this), 1022);
  serial_ = Named(new QLineEdit(this), 1023);
  add(QStringLiteral("Vendor ID"), vendor_id_);
  add(QStringLiteral("Product ID"), product_id_);
  add(QStringLiteral("Manufacturer"), manufacturer_);
  add(QStringLiteral("Description"), description_);
  add(QStringLiteral("Serial Number"), serial_);

  auto* power_row = new QWidget(this);
  auto* power_layout = new QHBoxLayout(power_row);
  power_layout->setContentsMargins(0, 0, 0, 0);
  bus_powered_ = Named(new QRadioButton(QStringLiteral("Bus-powered"), power_row), 1028);
  self_powered_ = Named(new QRadioButton(QStringLiteral("Self-powered"), power_row), 1029);
  remote_wakeup_ = Named(new QCheckBox(QStringLiteral("Remote wakeup"), power_row), 1008);
  power_layout->addWidget(bus_powered_);
  power_layout->addWidget(self_powered_);
  power_layout->addWidget(remote_wakeup_);
  grid->addWidget(power_row, row++, 0, 1, 3);

  power_ss_box_ = Named(DigitsOnly(new QLineEdit(this)), 1012);
  power_hs_box_ = Named(DigitsOnly(new QLineEdit(this)), 1013);
  power_ss_label_ = Named(new QLabel(this), 1321);
  power_hs_label_ = Named(new QLabel(this), 1322);
  add(QStringLiteral("Max Power(SuperSpeed) (1unit = 8mA)"), power_ss_box_, power_ss_label_);
  add(QStringLiteral("Max Power(HS/FS) (1unit = 2mA)"), power_hs_box_, power_hs_label_);

  fifo_clock_ = Named(new QComboBox(this), 1049);
  fifo_mode_ = Named(new QComboBox(this), 1067);
  channel_config_ = Named(new QComboBox(this), 1051);
  Fill(fifo_clock_, texts::kFifoClock);
  Fill(fifo_mode_, texts::kFifoMode);
  Fill(channel_config_, texts::kChannelConfig);
  add(QStringLiteral("FIFO Clock"), fifo_clock_);
  add(QStringLiteral("FIFO Mode"), fifo_mode_);
  add(QStringLiteral("Channel Config"), channel_config_);
  keep_clock_ = Named(new QCheckBox(QStringLiteral("Keep Fifo Clock On in Suspend"), this), 1072);
  disable_powerdown_ = Named(new QCheckBox(QStringLiteral("Disable Chip Powerdown"), this), 1073);
  grid->addWidget(keep_clock_, row, 0);
  grid->addWidget(disable_powerdown_, row++, 1);

  i2c_speed_ = Named(new QComboBox(this), 1074);
  Fill(i2c_speed_, texts::kI2cSpeed);
  i2c_address_ = Named(new QLineEdit(this), 1249);
  add(QStringLiteral("I2C Speed"), i2c_speed_);
  add(QStringLiteral("I2C Address"), i2c_address_);
  interrupt_enabled_ = Named(new QCheckBox(QStringLiteral("Interrupt Enabled"), this), 1251);
  grid->addWidget(interrupt_enabled_, row++, 0);
  interval_box_ = Named(DigitsOnly(new QLineEdit(this)), 1103);
  add(QStringLiteral("Interrupt bInterval"), interval_box_);
  aux_interface_ = Named(new QCheckBox(QStringLiteral("Auxiliary Interface"), this), 1330);
  grid->addWidget(aux_interface_, row++, 0);

  static constexpr int kGroupIds[3] = {1314, 1315, 1316};
  static constexpr int kInputIds[3] = {1087, 1083, 1090};
  static constexpr int kOutputIds[3] = {1089, 1086, 1092};
  static constexpr int kSchmittIds[3] = {1081, 1084, 1094};
  static constexpr int kPullIds[3] = {1082, 1085, 1096};
  auto* gpio_row = new QWidget(this);
  auto* gpio_layout = new QHBoxLayout(gpio_row);
  for (int g = 0; g < 3; ++g) {
    auto* group = Named(new QGroupBox(QStringLiteral("GPIO%1").arg(g), gpio_row), kGroupIds[g]);
    auto* box = new QVBoxLayout(group);
    auto* direction = new QButtonGroup(group);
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
    gpio_layout->addWidget(group);
    gpio_groups_[g] = group;
  }
  grid->addWidget(gpio_row, row++, 0, 1, 3);

  revision_ = Named(new QLabel(this), 1313);
  add(QStringLiteral("Revision:"), revision_);

  auto* open_by = new QGroupBox(QStringLiteral("Open By"), this);
  auto* open_layout = new QGridLayout(open_by);
  open_by_index_ = Named(new QRadioButton(QStringLiteral("Index"), open_by), 1332);
  open_by_serial_ = Named(new QRadioButton(QStringLiteral("Serial Number"), open_by), 1333);
  serial_box_ = Named(new QLineEdit(open_by), 1334);
  index_box_ = Named(DigitsOnly(new QLineEdit(open_by)), 1335);
  open_layout->addWidget(open_by_index_, 0, 0);
  open_layout->addWidget(index_box_, 0, 1);
  open_layout->addWidget(open_by_serial_, 1, 0);
  open_layout->addWidget(serial_box_, 1, 1);
  grid->addWidget(open_by, row++, 0, 1, 3);

  auto* buttons = new QWidget(this);
  auto* button_layout = new QHBoxLayout(buttons);
  read_button_ = Named(new QPushButton(QStringLiteral("Read Configuration"), buttons), 1283);
  write_button_ = Named(new QPushButton(QStringLiteral("Write Configuration"), buttons), 1282);
  save_button_ = Named(new QPushButton(QStringLiteral("Save To File"), buttons), 1290);
  load_button_ = Named(new QPushButton(QStringLiteral("Read From File"), buttons), 1291);
  for (QPushButton* b : {read_button_, write_button_, save_button_, load_button_}) button_layout->addWidget(b);
  grid->addWidget(buttons, row++, 0, 1, 3);

  connect(channel_config_, &QComboBox::activated, this, [this] { OnChannelConfigChanged(); });
  connect(fifo_mode_, &QComboBox::activated, this, [this] { OnFifoModeChanged(); });
  connect(power_ss_box_, &QLineEdit::textChanged, this, [this] { UpdatePowerLabel(power_ss_box_, power_ss_label_, 8); });
  connect(power_hs_box_, &QLineEdit::textChanged, this, [this] { UpdatePowerLabel(power_hs_box_, power_hs_label_, 2); });
  connect(read_button_, &QPushButton::clicked, this, [this] { OnReadConfiguration(); });
  connect(write_button_, &QPushButton::clicked, this, [this] { OnWriteConfiguration(); });
  connect(save_button_, &QPushButton::clicked, this, [this] { OnSaveToFile(); });
  connect(load_button_, &QPushButton::clicked, this, [this] { OnReadFromFile(); });
  connect(aux_interface_, &QCheckBox::clicked, this, [this] { OnAuxiliaryInterfaceClicked(); });
  connect(open_by_index_, &QRadioButton::clicked, this, [this] { OnOpenByIndex(); });
  connect(open_by_serial_, &QRadioButton::clicked, this, [this] { OnOpenBySerial(); });
}

void CommonConfig::SetDefaults() {
  vendor_id_->setText(QString::asprintf("0x%04X", kFactoryVendorId));
  product_id_->setText(QString::asprintf("0x%04X", kFactoryProductId));
  manufacturer_->setText(QStringLiteral("Quor"));
  description_->setText(QStringLiteral("Quor Superspeed Video Bridge"));
  serial_->setText(QStringLiteral("000000000001"));
  fifo_clock_->setCurrentIndex(0);
  fifo_mode_->setCurrentIndex(1);
  channel_config_->setCurrentIndex(3);
  i2c_speed_->setCurrentIndex(0);
  for (QComboBox* pull : gpio_pull_) pull->setCurrentIndex(0);
  i2c_address_->setText(QString::asprintf("0x%02X", 0));
  flags_ = zq::record::GeneralFlags{};
  PushMembers();
  power_ss_label_->hide();
  power_hs_label_->hide();
  revision_->hide();
}

void CommonConfig::StartState() {
  EnableAll(false);
  read_button_->setEnabled(true);
  load_button_->setEnabled(true);
  for (QGroupBox* group : gpio_groups_) group->hide();
  disable_powerdown_->hide();
  keep_clock_->hide();
  remote_wakeup_->hide();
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
  for (QWidget* w : findChildren<QWidget*>()) {
    if (!w->objectName().startsWith(QStringLiteral("ctl"))) continue;
    w->setEnabled(enabled);
    // A group box disables its contents with it; enabling reaches them through this loop.
  }
}

void CommonConfig::EnableEverything() {
  EnableAll(true);
  // "245 Mode" allows one channel only: its channel list stays locked.
  channel_config_->setEnabled(fifo_mode_->currentIndex() != static_cast<int>(zq::record::FifoMode::k245Mode));
  controls_enabled_ = true;
}

// Members into the controls (the push half of the page's data exchange).
void CommonConfig::PushMembers() {
  using zq::record::GpioDirection;
  using zq::record::PowerSource;
  self_powered_->setChecked(flags_.power_source == PowerSource::kSelfPowered);
  bus_powered_->setChecked(flags_.power_source == PowerSource::kBusPowered);
  remote_wakeup_->setChecked(flags_.remote_wakeup);
  keep_clock_->setChecked(flags_.fifo_clock_in_suspend);
  disable_powerdown_->setChecked(flags_.power_down_disabled);
  for (int g = 0; g < 3; ++g) {
    gpio_input_[g]->setChecked(flags_.gpio[g].direction == GpioDirection::kInput);
    gpio_output_[g]->setChecked(flags_.gpio[g].direction == GpioDirection::kOutput);
    gpio_schmitt_[g]->setChecked(flags_.gpio[g].schmitt_trigger);
  }
  interrupt_enabled_->setChecked(flags_.interrupt_enabled);
  const int speed = static_cast<int>(flags_.i2c_speed);
  i2c_speed_->setCurrentIndex(speed < i2c_speed_->count() ? speed : -1);
  power_ss_box_->setText(QString::number(power_ss_));
  power_hs_box_->setText(QString::number(power_hs_));
  interval_box_->setText(QString::number(interval_));
}

// Controls into members, with the range checks of the numeric boxes.
bool CommonConfig::SaveControls() {
  using zq::record::GpioDirection;
  using zq::record::PowerSource;
  if (self_powered_->isChecked()) flags_.power_source = PowerSource::kSelfPowered;
  if (bus_powered_->isChecked()) flags_.power_source = PowerSource::kBusPowered;
  flags_.remote_wakeup = remote_wakeup_->isChecked();
  flags_.fifo_clock_in_suspend = keep_clock_->isChecked();
  flags_.power_down_disabled = disable_powerdown_->isChecked();
  for (int g = 0; g < 3; ++g) {
    if (gpio_input_[g]->isChecked()) flags_.gpio[g].direction = GpioDirection::kInput;
    if (gpio_output_[g]->isChecked()) flags_.gpio[g].direction = GpioDirection::kOutput;
    flags_.gpio[g].schmitt_trigger = gpio_schmitt_[g]->isChecked();
  }
  flags_.interrupt_enabled = interrupt_enabled_->isChecked();
  // A list without selection keeps the code that was read.
  if (i2c_speed_->currentIndex() >= 0) flags_.i2c_speed = static_cast<zq::record::I2cSpeed>(i2c_speed_->currentIndex());
  const auto ss = CheckedUnsigned(power_ss_box_, 0, 255);
  if (!ss) return false;
  power_ss_ = *ss;
  const auto hs = CheckedUnsigned(power_hs_box_, 0, 255);
  if (!hs) return false;
  power_hs_ = *hs;
  const auto interval = CheckedUnsigned(interval_box_, 0, 255);
  if (!interval) return false;
  interval_ = *interval;
  if (open_by_ == 0) {
    const auto index = CheckedUnsigned(index_box_, 0, 127);
    if (!index) return false;
    device_index_ = *index;
  }
  return true;
}

// While typing, the label follows every value in range; other texts leave it as it is.
void CommonConfig::UpdatePowerLabel(QLineEdit* box, QLabel* label, int unit_ma) {
  bool ok = false;
  const unsigned value = box->text().toUInt(&ok);
  if (!ok || value > 255) return;
  label->setText(QString::asprintf("%dmA", static_cast<int>(value) * unit_ma));
  label->show();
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
  if (fifo_mode_->currentIndex() == static_cast<int>(zq::record::FifoMode::k245Mode)) {
    channel_config_->setCurrentIndex(0);
    channel_config_->setEnabled(false);
    OnChannelConfigChanged();
  } else {
    channel_config_->setEnabled(true);
  }
}

void CommonConfig::OnChannelConfigChanged() {
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet == nullptr) return;
  const int channels = channel_config_->currentIndex() + 1;
  if (sheet->PageCount() == channels + 1) return;
  const QString text = product_id_->text();
  const std::optional<unsigned> parsed = ParseHexText(text, 4);
  if (!parsed) {
    Prompts().Message(this, QStringLiteral("ERROR. Product ID should be in hex format!"), QStringLiteral("Product ID"),
                      PromptIcon::kWarning);
    return;
  }
  if (text.size() > 6) {
    Prompts().Message(this, QStringLiteral("ERROR. Product ID should be have a 16-bit value!"),
                      QStringLiteral("Product ID"), PromptIcon::kWarning);
    return;
  }
  unsigned product = *parsed;
  while (sheet->PageCount() > channels + 1) {
    sheet->RemoveLastPage();
    --product;
  }
  while (sheet->PageCount() < channels + 1) {
    sheet->AddPage(new ChannelConfig(sheet->PageCount() - 1));
    sheet->SetActivePage(sheet->PageCount() - 1);
    ++product;
  }
  sheet->SetActivePage(0);
  OpenBufferSettings(channels);
  product_id_->setText(QString::asprintf("0x%04X", product & 0xFFFFu));
}

// Brings the main sheet to `pages` pages without touching the product ID.
void CommonConfig::BringChannelPagesTo(int pages, bool) {
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet == nullptr) return;
  while (sheet->PageCount() > pages) sheet->RemoveLastPage();
  while (sheet->PageCount() < pages) sheet->AddPage(new ChannelConfig(sheet->PageCount() - 1));
}

void CommonConfig::OnReadConfiguration() {
  if (!SaveControls()) return;
  const bool by_serial = open_by_ == 1;
  // The page keeps at most 128 bytes of the text; the program's open-by text holds 55.
  open_by_text_ = (by_serial ? serial_box_ : index_box_)->text().toLocal8Bit().left(128);
  Records().SetOpenBy(std::string_view(open_by_text_.constData(), static_cast<std::size_t>(open_by_text_.size())),
                      by_serial);
  if (ReadFromDevice() == 0) {
    aux_interface_->setChecked(true);
    if (!controls_enabled_) EnableEverything();
    return;
  }
  if (probe_xu()) {
    aux_interface_->setEnabled(true);
    Prompts().Message(this, QStringLiteral("Auxiliary Interface is not present...enable the option and try again..."),
                      QStringLiteral("Read Configuration"), PromptIcon::kNone);
  } else {
    LogAccessProblems();
    Prompts().Message(this, kCommError, QStringLiteral("Read Configuration"), PromptIcon::kNone);
  }
}

void CommonConfig::OnWriteConfiguration() {
  if (WriteToDevice() == 1) {
    LogAccessProblems();
    Prompts().Message(this, kCommError, QStringLiteral("Write Configuration"), PromptIcon::kNone);
  }
}

void CommonConfig::OnSaveToFile() {
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet != nullptr && sheet->command_line_flag) {
    if (sheet->output_file) SaveToFile(QString::fromLocal8Bit(sheet->output_file->c_str()));
    return;
  }
  if (const auto path = Prompts().SaveFileName(this)) SaveToFile(*path);
}

void CommonConfig::OnReadFromFile() {
  if (!controls_enabled_) EnableEverything();
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet != nullptr && sheet->command_line_flag) {
    if (sheet->input_file) ReadFromFile(QString::fromLocal8Bit(sheet->input_file->c_str()));
    return;
  }
  if (const auto path = Prompts().OpenFileName(this)) ReadFromFile(*path);
}

// Up to ten reads, one second apart, while the chip brings up its configuration interface.
bool CommonConfig::WaitForAuxiliaryInterface() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (ReadFromDevice() == 0) return true;
  }
  return false;
}

void CommonConfig::OnAuxiliaryInterfaceClicked() {
  if (aux_interface_->isChecked()) {
    if (ReadFromDevice() == 0) {
      if (controls_enabled_) return;
      interval_ = 9;
      PushMembers();
      EnableEverything();
      return;
    }
    request_aux_interface();
    EnableAll(false);
    if (!WaitForAuxiliaryInterface()) return;
    i2c_address_->setText(QStringLiteral("0x0D"));
    interval_ = 9;
    flags_.i2c_speed = zq::record::I2cSpeed::k1MHz;
    PushMembers();
    EnableEverything();
    return;
  }
  if (ReadFromDevice() != 0) return;
  interval_ = 0;
  interval_box_->setEnabled(false);
  i2c_speed_->setEnabled(false);
  i2c_address_->setEnabled(false);
  interrupt_enabled_->setEnabled(false);
  PushMembers();
  controls_enabled_ = false;
}

int CommonConfig::ChannelConfigSelection() const { return channel_config_->currentIndex(); }
