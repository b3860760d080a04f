#include "configurator/pages/channel_settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "config_record/buffer_allocation.h"
#include "config_record/display_texts.h"
#include "config_record/strings.h"
#include "configurator/pages/buffer_settings.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/common_config.h"
#include "configurator/pages/config_sheet.h"

namespace {
void Fill(QComboBox* combo, zq::record::texts::TextList list) {
  for (std::string_view text : list) combo->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}
}  // namespace

ChannelSettings::ChannelSettings(int channel, QWidget* parent)
    : CChildPropertyPage(QStringLiteral("Channel Settings"), channel, parent), channel_(channel) {
  setObjectName(QStringLiteral("ChannelSettings"));
  auto* form = new QFormLayout(this);
  description_ = new QLineEdit(this);
  description_->setObjectName(QStringLiteral("ctl1293"));
  burst_ = new QComboBox(this);
  burst_->setObjectName(QStringLiteral("ctl1294"));
  fifo_ = new QComboBox(this);
  fifo_->setObjectName(QStringLiteral("ctl1295"));
  Fill(burst_, zq::record::texts::kBurstBuffer);
  Fill(fifo_, zq::record::texts::kFifoBuffer);
  form->addRow(QStringLiteral("Description"), description_);
  form->addRow(QStringLiteral("Burst Buffer"), burst_);
  form->addRow(QStringLiteral("FIFO Buffer"), fifo_);
  mode_button_ = new QPushButton(QStringLiteral("Switch to Advanced Mode"), this);
  mode_button_->setObjectName(QStringLiteral("ctl1296"));
  form->addRow(mode_button_);
  connect(mode_button_, &QPushButton::clicked, this, [this] { OnModeSwitch(); });
  name_ = QStringLiteral("Quor Superspeed Video Channel %1").arg(channel + 1);
  PushMembers();
  connect(burst_, &QComboBox::activated, this, [this] { OnBufferChanged(); });
  connect(fifo_, &QComboBox::activated, this, [this] { OnBufferChanged(); });
}

void ChannelSettings::PushMembers() {
  description_->setText(name_);
  burst_->setCurrentIndex(burst_index_);
  fifo_->setCurrentIndex(fifo_index_);
}

bool ChannelSettings::SaveControls() {
  name_ = description_->text();
  return true;
}

void ChannelSettings::SetBufferIndices(int burst_index, int fifo_index) {
  burst_index_ = burst_index;
  fifo_index_ = fifo_index;
  burst_->setCurrentIndex(burst_index_);
  fifo_->setCurrentIndex(fifo_index_);
}

void ChannelSettings::OnBufferChanged() {
  PushMembers();
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet == nullptr) return;
  const int remembered = sheet->ActiveIndex();
  sheet->SetActivePage(0);
  auto* general = qobject_cast<CommonConfig*>(sheet->Page(0));
  if (general != nullptr) OpenBufferSettings(general->ChannelConfigSelection() + 1);
  sheet->SetActivePage(remembered);
}

bool ChannelSettings::StoreSettings(zq::record::ConfigRecord& record) {
  SaveControls();
  const auto fifo = zq::record::FifoIndexToCode(fifo_index_);
  zq::record::SetFifoAlloc(record, channel_, fifo ? *fifo : fifo_code_read_);
  const auto burst = zq::record::BurstIndexToCode(burst_index_);
  zq::record::SetBurstAlloc(record, channel_, burst ? *burst : burst_code_read_);
  // A name left as it was loaded keeps its slot byte for byte (an empty slot stays all zero).
  if (name_read_ && *name_read_ == name_) return true;
  // A channel name holds 31 UTF-16 code units; longer names are cut to fit.
  QString fitted = name_.left(static_cast<int>(zq::record::kMaxStringUnits));
  if (!fitted.isEmpty() && fitted.back().isHighSurrogate()) fitted.chop(1);
  const std::u16string units(reinterpret_cast<const char16_t*>(fitted.utf16()), static_cast<std::size_t>(fitted.size()));
  std::string ignored;
  zq::record::PutStringDescriptor(record, zq::record::ChannelNameSlot(channel_), units, &ignored);
  return true;
}

void ChannelSettings::LoadSettings(const zq::record::ConfigRecord& record) {
  fifo_code_read_ = zq::record::FifoAlloc(record, channel_);
  burst_code_read_ = zq::record::BurstAlloc(record, channel_);
  fifo_index_ = zq::record::FifoCodeToIndex(fifo_code_read_).value_or(-1);
  burst_index_ = zq::record::BurstCodeToIndex(burst_code_read_).value_or(-1);
  const std::u16string units = zq::record::GetStringDescriptor(record, zq::record::ChannelNameSlot(channel_));
  name_ = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
  name_read_ = name_;
  PushMembers();
}

// Acts on the active channel page of the main sheet, the one this page is shown on.
void ChannelSettings::OnModeSwitch() {
  ConfigSheet* sheet = ConfigSheet::Main();
  auto* channel = sheet != nullptr ? qobject_cast<ChannelConfig*>(sheet->Page(sheet->ActiveIndex())) : nullptr;
  if (channel == nullptr) return;
  if (!advanced_) {
    advanced_ = true;
    mode_button_->setText(QStringLiteral("Switch to Simple Mode"));
    channel->EnterAdvancedMode();
    RefreshPages();
  } else {
    advanced_ = false;
    mode_button_->setText(QStringLiteral("Switch to Adavanced Mode"));
    channel->LeaveAdvancedMode();
  }
}
