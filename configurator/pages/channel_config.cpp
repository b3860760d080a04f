#include "configurator/pages/channel_config.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/app/user_prompts.h"

namespace {
const QString kCommError = QStringLiteral("device communication error. Please check if the device is properly plugged in");
}  // namespace

ChannelConfig::ChannelConfig(int channel, QWidget* parent)
    : CChildPropertyPage(QStringLiteral("FIFO Channel %1").arg(channel + 1), channel, parent) {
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
