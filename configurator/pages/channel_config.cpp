// SPDX-License-Identifier: MIT
#include "configurator/pages/channel_config.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/app/user_prompts.h"
#include "configurator/device/record_store.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/child_property_sheet.h"
#include "configurator/pages/gen_controls.h"
#include "configurator/pages/range_settings_pages.h"
#include "configurator/pages/record_transfer.h"

namespace {
const QString kCommError =
    QStringLiteral("device communication error. Please check if the device is properly plugged in");
} // namespace

ChannelConfig::ChannelConfig(int channel, QWidget *parent)
    : CChildPropertyPage(QStringLiteral("FIFO Channel %1").arg(channel + 1), channel, parent),
      settings_(new ChannelSettings(channel)) {
    setObjectName(QStringLiteral("ChannelConfig%1").arg(channel + 1));
    auto *layout = new QVBoxLayout(this);
    auto *placeholder = new QGroupBox(this);
    placeholder->setObjectName(QStringLiteral("ctl1166"));
    layout->addWidget(placeholder, 1);
    AddChildPage(settings_);
    PlaceChildSheet(placeholder);
    auto *buttons = new QHBoxLayout();
    auto *read = new QPushButton(QStringLiteral("Read Configuration"), this);
    read->setObjectName(QStringLiteral("ctl1280"));
    auto *write = new QPushButton(QStringLiteral("Write Configuration"), this);
    write->setObjectName(QStringLiteral("ctl1281"));
    buttons->addWidget(read);
    buttons->addWidget(write);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(read, &QPushButton::clicked, this, [this] { OnReadConfiguration(); });
    connect(write, &QPushButton::clicked, this, [this] { OnWriteConfiguration(); });
    connect(settings_, &ChannelSettings::bufferChangeRequested, this, &ChannelConfig::bufferChangeRequested);
    connect(settings_, &ChannelSettings::modeSwitchRequested, this, [this] { OnModeSwitch(); });
}

void ChannelConfig::OnReadConfiguration() {
    if (!MayReplaceEdits(this, QStringLiteral("Read Configuration")))
        return;
    if (ReadFromDevice() == 1) {
        Prompts().Message(this, kCommError, QStringLiteral("Read Configuration"), PromptIcon::kNone,
                          LastDeviceProblem());
    }
}

void ChannelConfig::OnWriteConfiguration() {
    if (WriteToDevice(this) == 1) {
        Prompts().Message(this, kCommError, QStringLiteral("Write Configuration"), PromptIcon::kNone,
                          LastDeviceProblem());
    }
}

// Channel Settings, Controls, Processing Unit config, Camera Settings Config; absent pages are
// skipped. Both layouts go through the same calls: the record knows its own offsets.
std::optional<PageProblem> ChannelConfig::Store(zq::record::ConfigRecord &record) {
    for (CChildPropertyPage *page :
         std::initializer_list<CChildPropertyPage *>{settings_, controls_, vid_settings_, cam_settings_}) {
        if (page == nullptr)
            continue;
        if (auto problem = page->Store(record))
            return problem;
    }
    return std::nullopt;
}

void ChannelConfig::Load(const zq::record::ConfigRecord &record) {
    for (CChildPropertyPage *page : child_pages())
        page->Load(record);
}

void ChannelConfig::EnterAdvancedMode() {
    if (controls_ != nullptr)
        return;
    controls_ = new GenControls(number());
    cam_settings_ = new CamSettings(number());
    vid_settings_ = new VidSettings(number());
    for (CChildPropertyPage *page :
         std::initializer_list<CChildPropertyPage *>{controls_, cam_settings_, vid_settings_}) {
        AddChildPage(page);
        if (Records().has_active())
            page->Load(Records().active());
    }
    child_sheet()->setCurrentWidget(settings_);
}

void ChannelConfig::LeaveAdvancedMode() {
    if (controls_ == nullptr)
        return;
    for (CChildPropertyPage *page :
         std::initializer_list<CChildPropertyPage *>{controls_, cam_settings_, vid_settings_}) {
        RemoveChildPage(page);
        page->deleteLater();
    }
    controls_ = nullptr;
    cam_settings_ = nullptr;
    vid_settings_ = nullptr;
}

bool ChannelConfig::AdvancedPagesEdited() const {
    if (controls_ == nullptr || !Records().has_active())
        return false;
    zq::record::ConfigRecord shown = Records().active();
    for (CChildPropertyPage *page :
         std::initializer_list<CChildPropertyPage *>{controls_, cam_settings_, vid_settings_}) {
        if (page->Store(shown))
            return true;
    }
    return shown != Records().active();
}

void ChannelConfig::OnModeSwitch() {
    if (controls_ == nullptr) {
        EnterAdvancedMode();
        settings_->ShowMode(true);
        return;
    }
    if (AdvancedPagesEdited() &&
        !Prompts().Confirm(
            this,
            QStringLiteral("The Controls, Camera Settings Config and Processing Unit config pages of %1 "
                           "have edits. Switching to simple mode drops them. Drop them?")
                .arg(caption()),
            caption())) {
        return;
    }
    LeaveAdvancedMode();
    settings_->ShowMode(false);
}
