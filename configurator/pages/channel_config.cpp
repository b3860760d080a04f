#include "configurator/pages/channel_config.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/app/user_prompts.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/child_property_sheet.h"
#include "configurator/pages/gen_controls.h"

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

bool ChannelConfig::StoreCurrent(zq::record::ConfigRecord& record) {
  bool stored = true;
  for (CChildPropertyPage* page : child_pages()) stored = page->StoreCurrent(record) && stored;
  return stored;
}

bool ChannelConfig::StoreLegacy(zq::record::ConfigRecord& record) {
  bool stored = true;
  for (CChildPropertyPage* page : child_pages()) stored = page->StoreLegacy(record) && stored;
  return stored;
}

void ChannelConfig::LoadCurrent(const zq::record::ConfigRecord& record) {
  for (CChildPropertyPage* page : child_pages()) page->LoadCurrent(record);
}

void ChannelConfig::LoadLegacy(const zq::record::ConfigRecord& record) {
  for (CChildPropertyPage* page : child_pages()) page->LoadLegacy(record);
}

void ChannelConfig::EnterAdvancedMode() {
  if (controls_ != nullptr) return;
  controls_ = new GenControls(number());
  AddChildPage(controls_);
  child_sheet()->setCurrentWidget(controls_);
  child_sheet()->setCurrentWidget(settings_);
}

void ChannelConfig::LeaveAdvancedMode() {
  if (controls_ == nullptr) return;
  RemoveChildPage(controls_);
  controls_->deleteLater();
  controls_ = nullptr;
}
