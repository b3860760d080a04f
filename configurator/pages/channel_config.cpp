// SPDX-License-Identifier: MIT
#include "configurator/pages/channel_config.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/app/user_prompts.h"
#include "configurator/device/record_controller.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/property_sheet.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/pages/range_settings_pages.h"

namespace orvane {

namespace {
// Ties one channel's nested pages to the shared record controller. Load and Store pass the record
// on to the nested pages, while the read and write buttons act on the whole chip through the
// controller. The three advanced pages are created and removed together, so a null controls_
// stands for simple mode throughout. Switching back to simple mode first compares those pages with
// the controller's baseline and asks before edits are dropped.
const QString kCommError =
    QStringLiteral("device communication error. Please check if the device is properly plugged in");
} // namespace

ChannelConfig::ChannelConfig(RecordController &controller, int channel, QWidget *parent)
    : PropertyPage(QStringLiteral("FIFO Channel %1").arg(channel + 1), channel, parent),
      controller_(controller), settings_(new ChannelSettings(channel)) {
    setObjectName(QStringLiteral("ChannelConfig%1").arg(channel + 1));
    // The whole page scrolls in a small window: its nested pages keep their least room.
    QWidget *body = ScrollingBody();
    auto *layout = new QVBoxLayout(body);
    auto *placeholder = new QGroupBox(body);
    placeholder->setObjectName(QStringLiteral("channelSheetFrame"));
    layout->addWidget(placeholder, 1);
    // Channel Settings is the one page present from the start; the advanced pages are added to the
    // same nested sheet later.
    AddChildPage(settings_);
    PlaceChildSheet(placeholder);
    auto *buttons = new QHBoxLayout();
    auto *read = new QPushButton(QStringLiteral("&Read Configuration"), body);
    read->setObjectName(QStringLiteral("readConfiguration"));
    read->setToolTip(QStringLiteral("Read the record of the chip selected on the General Config page (F5)."));
    write_button_ = new QPushButton(QStringLiteral("&Write Configuration"), body);
    write_button_->setObjectName(QStringLiteral("writeConfiguration"));
    write_button_->setToolTip(
        QStringLiteral("Check the record, show every change, and write it to the chip it "
                       "was read from."));
    for (QPushButton *button : {read, write_button_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(read, &QPushButton::clicked, this, [this] { OnReadConfiguration(); });
    connect(write_button_, &QPushButton::clicked, this, [this] { OnWriteConfiguration(); });
    connect(settings_, &ChannelSettings::bufferChangeRequested, this, &ChannelConfig::bufferChangeRequested);
    connect(settings_, &ChannelSettings::modeSwitchRequested, this, [this] { OnModeSwitch(); });
    connect(&controller_, &RecordController::chipsChanged, this, &ChannelConfig::UpdateButtons);
    // Sets the starting state, since chipsChanged only reports later changes.
    UpdateButtons();
}

void ChannelConfig::UpdateButtons() {
    write_button_->setEnabled(controller_.CanWrite());
}

void ChannelConfig::OnReadConfiguration() {
    // Reading replaces what the pages show, so the controller is asked first; a refusal leaves
    // everything untouched.
    if (!controller_.MayReplaceEdits(this, QStringLiteral("Read Configuration")))
        return;
    // Every outcome other than kRead shows the same message, with the controller's last problem
    // passed along as the detail.
    if (controller_.ReadChip() != RecordController::ReadOutcome::kRead) {
        controller_.prompts().Message(this, kCommError, QStringLiteral("Read Configuration"),
                                      PromptIcon::kNone, controller_.LastProblem());
    }
}

void ChannelConfig::OnWriteConfiguration() {
    controller_.Write(this);
}

// Channel Settings, Controls, Processing Unit config, Camera Settings Config; absent pages are
// skipped. Both layouts go through the same calls: the record knows its own offsets.
std::vector<FieldProblem> ChannelConfig::Store(zq::record::ConfigRecord &record) {
    // Problems are gathered over all pages instead of stopping at the first, so one pass reports
    // everything. A page after a faulty one still stores its values, so the record may be partly
    // updated when problems come back.
    std::vector<FieldProblem> problems;
    for (PropertyPage *page :
         std::initializer_list<PropertyPage *>{settings_, controls_, vid_settings_, cam_settings_}) {
        if (page == nullptr)
            continue;
        for (FieldProblem &problem : page->Store(record))
            problems.push_back(std::move(problem));
    }
    return problems;
}

void ChannelConfig::Load(const zq::record::ConfigRecord &record) {
    for (PropertyPage *page : child_pages())
        page->Load(record);
}

// Does nothing when the advanced pages already exist, so a repeated call cannot add them twice.
void ChannelConfig::EnterAdvancedMode() {
    if (controls_ != nullptr)
        return;
    controls_ = new ChannelControls(controller_, number());
    cam_settings_ = new CameraSettings(number());
    vid_settings_ = new VideoSettings(number());
    for (PropertyPage *page :
         std::initializer_list<PropertyPage *>{controls_, cam_settings_, vid_settings_}) {
        AddChildPage(page);
        // Only the new pages are loaded, and from the baseline. Calling this class's Load here
        // would also reset Channel Settings and lose its edits. Without a record the pages keep
        // their initial state.
        if (controller_.store().has_record())
            page->Load(controller_.store().baseline());
    }
    child_sheet()->setCurrentWidget(settings_);
    emit pagesChanged();
}

void ChannelConfig::LeaveAdvancedMode() {
    if (controls_ == nullptr)
        return;
    for (PropertyPage *page :
         std::initializer_list<PropertyPage *>{controls_, cam_settings_, vid_settings_}) {
        RemoveChildPage(page);
        // Deletion waits for the event loop, so a page is not destroyed while one of its own
        // signals may still be running.
        page->deleteLater();
    }
    // The pointers are cleared before pagesChanged goes out, so a listener that asks for the
    // advanced pages gets null and not a page about to be deleted.
    controls_ = nullptr;
    cam_settings_ = nullptr;
    vid_settings_ = nullptr;
    emit pagesChanged();
}

bool ChannelConfig::AdvancedPagesEdited() const {
    if (controls_ == nullptr || !controller_.store().has_record())
        return false;
    // The pages are stored into a copy of the baseline and the result is compared with it, which
    // leaves the real record alone. A flag ticked and then unticked compares equal and is no edit.
    zq::record::ConfigRecord shown = controller_.store().baseline();
    for (PropertyPage *page :
         std::initializer_list<PropertyPage *>{controls_, cam_settings_, vid_settings_}) {
        // A value that cannot be stored counts as an edit too, because the comparison below might
        // not show it.
        if (!page->Store(shown).empty())
            return true;
    }
    return shown != controller_.store().baseline();
}

void ChannelConfig::OnModeSwitch() {
    if (controls_ == nullptr) {
        EnterAdvancedMode();
        settings_->ShowMode(true);
        return;
    }
    // The question comes up only when there are edits. Answering no returns before anything is
    // removed, so the pages and the button's text still agree.
    if (AdvancedPagesEdited() &&
        !controller_.prompts().Confirm(
            this,
            QStringLiteral(
                "The Controls, Camera Settings Config and Processing Unit config pages of %1 have edits. "
                "Switching to simple mode drops them. Drop them?")
                .arg(caption()),
            caption())) {
        return;
    }
    LeaveAdvancedMode();
    settings_->ShowMode(false);
}

} // namespace orvane
