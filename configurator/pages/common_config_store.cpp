// The General Config page's record operations: its controls into the record and back.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "config_record/buffer_allocation.h"
#include "config_record/general_section.h"
#include "config_record/strings.h"
#include "configurator/app/user_prompts.h"
#include "configurator/pages/common_config.h"
#include "configurator/pages/hex_text.h"

namespace {

using zq::record::ConfigRecord;
using zq::record::StringSlot;

// A string descriptor holds 31 UTF-16 code units: longer texts are cut to fit.
void PutString(ConfigRecord& record, StringSlot slot, const QString& text) {
  QString fitted = text.left(static_cast<int>(zq::record::kMaxStringUnits));
  // The cut may fall inside a surrogate pair. If units 31 and 32 form one character, the cut text
  // ends in its first half; dropping that leaves 30 valid units. The size test also keeps back()
  // from running on an empty text.
  if (fitted.size() == static_cast<int>(zq::record::kMaxStringUnits) && fitted.back().isHighSurrogate()) fitted.chop(1);
  const std::u16string units(reinterpret_cast<const char16_t*>(fitted.utf16()), static_cast<std::size_t>(fitted.size()));
  std::string ignored;
  zq::record::PutStringDescriptor(record, slot, units, &ignored);
}

QString GetString(const ConfigRecord& record, StringSlot slot) {
  const std::u16string units = zq::record::GetStringDescriptor(record, slot);
  return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// A code the list has no entry for selects nothing: with three entries, 2 stays 2 and 3 becomes
// -1. StoreGeneral then sees no selection and keeps the code that was read.
int IndexOrNone(int code, int count) { return code >= 0 && code < count ? code : -1; }

}  // namespace

bool CommonConfig::StoreCurrent(ConfigRecord& record) { return StoreGeneral(record); }
bool CommonConfig::StoreLegacy(ConfigRecord& record) { return StoreGeneral(record); }
void CommonConfig::LoadCurrent(const ConfigRecord& record) { LoadGeneral(record); }
void CommonConfig::LoadLegacy(const ConfigRecord& record) { LoadGeneral(record); }

// The record's own layout places aux_config and i2c_address, so one routine serves both layouts.
bool CommonConfig::StoreGeneral(ConfigRecord& record) {
  // Runs before the record is touched, so a failed range check here leaves it unchanged.
  if (!SaveControls()) return false;
  // Returns false so that a failed check can show its message and leave the routine in one
  // statement.
  auto warn = [this](const char* text, const char* caption) {
    Prompts().Message(this, QString::fromLatin1(text), QString::fromLatin1(caption), PromptIcon::kWarning);
    return false;
  };

  // Fields are written one after another, so a check that stops the routine leaves the earlier
  // fields already in the record.
  const QString vendor = vendor_id_->text();
  const auto vendor_value = ParseHexText(vendor, 4);
  if (!vendor_value) return warn("ERROR. Vendor ID should be in hex format!", "Vendor ID");
  zq::record::SetVendorId(record, static_cast<std::uint16_t>(*vendor_value));
  // Six characters are "0x" and four digits, the form LoadGeneral shows.
  if (vendor.size() > 6) return warn("ERROR. Vendor ID should be have a 16-bit value!", "Vendor ID");

  const QString product = product_id_->text();
  const auto product_value = ParseHexText(product, 4);
  if (!product_value) return warn("ERROR. Product ID should be in hex format!", "Product ID");
  zq::record::SetProductId(record, static_cast<std::uint16_t>(*product_value));
  if (product.size() > 6) return warn("ERROR. Product ID should be have a 16-bit value!", "Product ID");

  zq::record::SetMaxPowerHs(record, static_cast<std::uint8_t>(power_hs_));
  zq::record::SetMaxPowerSs(record, static_cast<std::uint8_t>(power_ss_));

  // Lists without a selection keep the code that was read.
  if (fifo_clock_->currentIndex() >= 0) flags_.fifo_clock = static_cast<zq::record::FifoClock>(fifo_clock_->currentIndex());
  if (fifo_mode_->currentIndex() >= 0) flags_.fifo_mode = static_cast<zq::record::FifoMode>(fifo_mode_->currentIndex());
  for (int g = 0; g < 3; ++g) {
    if (gpio_pull_[g]->currentIndex() >= 0) flags_.gpio[g].pull = static_cast<zq::record::GpioPull>(gpio_pull_[g]->currentIndex());
  }
  // flags_ still holds what LoadGeneral took from the record, so settings not replaced above go
  // back as they were read. All replacements must come before StoreGeneralFlags.
  flags_.interrupt_interval = static_cast<std::uint8_t>(interval_);
  zq::record::StoreGeneralFlags(record, flags_);

  const QString address = i2c_address_->text();
  const auto address_value = ParseHexText(address, 2);
  if (!address_value) return warn("ERROR. I2C Addr should be in hex format!", "I2C Address");
  // Four characters are "0x" and two digits.
  if (address.size() > 4) return warn("ERROR.  I2C Addr should be a 8-bit value!", " I2C Address");
  zq::record::SetI2cAddress(record, static_cast<std::uint8_t>(*address_value));
  if (!zq::record::IsI2cAddressValid(static_cast<std::uint8_t>(*address_value))) {
    return warn("ERROR.  I2C Addr 8th Bit should be 0!", " I2C Address");
  }

  // The texts come last, once every check has passed. They are cut to fit rather than refused, so
  // they cannot stop the store.
  PutString(record, StringSlot::kManufacturer, manufacturer_->text());
  PutString(record, StringSlot::kProduct, description_->text());
  PutString(record, StringSlot::kSerialNumber, serial_->text());
  return true;
}

void CommonConfig::LoadGeneral(const ConfigRecord& record) {
  // Kept as a member because StoreGeneral later writes this whole set back, changed just where a
  // list has a selection.
  flags_ = zq::record::LoadGeneralFlags(record);
  power_hs_ = zq::record::MaxPowerHs(record);
  power_ss_ = zq::record::MaxPowerSs(record);
  interval_ = flags_.interrupt_interval;

  vendor_id_->setText(QString::asprintf("0x%04X", zq::record::VendorId(record)));
  product_id_->setText(QString::asprintf("0x%04X", zq::record::ProductId(record)));
  manufacturer_->setText(GetString(record, StringSlot::kManufacturer));
  description_->setText(GetString(record, StringSlot::kProduct));
  serial_->setText(GetString(record, StringSlot::kSerialNumber));

  fifo_clock_->setCurrentIndex(IndexOrNone(static_cast<int>(flags_.fifo_clock), fifo_clock_->count()));
  fifo_mode_->setCurrentIndex(IndexOrNone(static_cast<int>(flags_.fifo_mode), fifo_mode_->count()));
  const int channels = zq::record::ChannelCount(record);
  // The list starts at one channel, so a count of 2 selects index 1 and a count of 0 selects
  // nothing.
  channel_config_->setCurrentIndex(channels - 1);
  channel_config_->setEnabled(flags_.fifo_mode == zq::record::FifoMode::k600Mode);

  for (int g = 0; g < 3; ++g) {
    gpio_pull_[g]->setCurrentIndex(IndexOrNone(static_cast<int>(flags_.gpio[g].pull), gpio_pull_[g]->count()));
  }
  i2c_address_->setText(QString::asprintf("0x%02X", zq::record::I2cAddress(record)));

  revision_->setText(QString::fromLatin1(zq::record::RevisionText(record).c_str()));
  revision_->show();
  // The record counts SuperSpeed current in steps of 8 mA and High Speed current in steps of 2 mA:
  // a stored 12 shows as 96mA here and as 24mA below.
  power_ss_label_->setText(QString::asprintf("%dmA", static_cast<int>(power_ss_) * 8));
  power_hs_label_->setText(QString::asprintf("%dmA", static_cast<int>(power_hs_) * 2));
  power_ss_label_->show();
  power_hs_label_->show();

  PushMembers();
  // The number passed is one more than the channel count: two channels give 3, and a record
  // without channels gives 1.
  BringChannelPagesTo(channels > 0 ? channels + 1 : 1, false);
}
