#include "configurator/pages/channel_config.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/app/user_prompts.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/child_property_sheet.h"
#include "configurator/pages/gen_controls.h"
#include "configurator/pages/range_settings_pages.h"

namespace {
const QString kCommError = QStringLiteral("device communication error. Please check if the device is properly plugged in");
}  // namespace

ChannelConfig::ChannelConfig(int channel, QWidget* parent)
    : CChildPropertyPage(QStringLiteral("FIFO Channel %1").arg(channel + 1), channel, parent),
      settings_(new ChannelSettings(channel)) {
  setObjectName(QStringLiteral("ChannelConfig%1").arg(channel + 1));
  auto* layout = new QVBoxLayout(this);
  auto* placeholder = new QGroupBox(this);
  placeholder->setObjectName(QStringLiteral("ctl1166"));
  layout->addWidget(placeholder, 1);
  auto* buttons = new QHBoxLayout();
  auto* read = new QPushButton(QStringLiteral("Read Configuration"), this);
  read->setObjectName(QStringLiteral("ctl1280"));
  auto* write = new QPushButton(QStringLiteral("Write Configuration"), this);
  write->setObjectName(QStringLiteral("ctl1281"));
  buttons->addWidget(read);
  buttons->addWidget(write);
  layout->addLayout(buttons);
  AddChildPage(settings_);
  PlaceChildSheet(placeholder);
  connect(read, &QPushButton::clicked, this, [this] { OnReadConfiguration(); });
  connect(write, &QPushButton::clicked, this, [this] { OnWriteConfiguration(); });
}

void ChannelConfig::OnReadConfiguration() {
  if (ReadFromDevice() == 1) {
    Prompts().Message(this, kCommError, QStringLiteral("Read Configuration"), PromptIcon::kNone);
  }
}

void ChannelConfig::OnWriteConfiguration() {
  if (WriteToDevice() == 1) {
    Prompts().Message(this, kCommError, QStringLiteral("Write Configuration"), PromptIcon::kNone);
  }
}

// Channel Settings, Controls, Processing Unit config, Camera Settings Config; absent pages are
// skipped. Both layouts go through the same calls: the record knows its own offsets.
bool ChannelConfig::StoreCurrent(zq::record::ConfigRecord& record) { return StoreLegacy(record); }

bool ChannelConfig::StoreLegacy(zq::record::ConfigRecord& record) {
  bool stored = settings_->Store(record);
  if (controls_ != nullptr) stored = controls_->Store(record) && stored;
  if (vid_settings_ != nullptr) vid_settings_->StoreBlock(record, number());
  if (cam_settings_ != nullptr) cam_settings_->StoreBlock(record, number());
  return stored;
}

void ChannelConfig::LoadCurrent(const zq::record::ConfigRecord& record) { LoadLegacy(record); }

void ChannelConfig::LoadLegacy(const zq::record::ConfigRecord& record) {
  settings_->Load(record);
  if (controls_ != nullptr) controls_->Load(record);
  if (vid_settings_ != nullptr) vid_settings_->LoadBlock(record, number());
  if (cam_settings_ != nullptr) cam_settings_->LoadBlock(record, number());
}

void ChannelConfig::EnterAdvancedMode() {
  if (controls_ != nullptr) return;
  controls_ = new GenControls(number());
  cam_settings_ = new CamSettings(number());
  vid_settings_ = new VidSettings(number());
  for (CChildPropertyPage* page : std::initializer_list<CChildPropertyPage*>{controls_, cam_settings_, vid_settings_}) {
    AddChildPage(page);
    child_sheet()->setCurrentWidget(page);
  }
  child_sheet()->setCurrentWidget(settings_);
}

void ChannelConfig::LeaveAdvancedMode() {
  if (controls_ == nullptr) return;
  for (CChildPropertyPage* page : std::initializer_list<CChildPropertyPage*>{controls_, cam_settings_, vid_settings_}) {
    RemoveChildPage(page);
    page->deleteLater();
  }
  controls_ = nullptr;
  cam_settings_ = nullptr;
  vid_settings_ = nullptr;
}
