// SPDX-License-Identifier: MIT
#include "configurator/pages/channel_controls.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "config_record/control_edit.h"
#include "configurator/pages/control_flag_pages.h"
#include "configurator/pages/frame_info.h"

namespace orvane {

using zq::record::Speed;

// Gathers six nested pages into one page that moves data between them and the record for a single
// channel. The three frame pages each store and load their own section, while the flag pages are
// read and set flag by flag through one ControlFlags value. Store and Load mirror each other, so a
// flag's position on its page must match its position in that value.
ChannelControls::ChannelControls(RecordController &controller, int channel, QWidget *parent)
    : PropertyPage(QStringLiteral("Controls"), channel, parent), channel_(channel),
      camera_terminal_(new CameraTerminalPage()), processing_unit_(new ProcessingUnitPage()),
      video_standards_(new VideoStandardsPage()),
      super_(new FrameInfo(controller, QStringLiteral("SS Frame Info"), Speed::kSuper)),
      high_(new FrameInfo(controller, QStringLiteral("HS Frame Info"), Speed::kHigh)),
      full_(new FrameInfo(controller, QStringLiteral("FS Frame Info"), Speed::kFull)) {
    setObjectName(QStringLiteral("ChannelControls"));
    auto *layout = new QVBoxLayout(this);
    auto *placeholder = new QGroupBox(QStringLiteral("Camera / Video / Frame Controls"), this);
    placeholder->setObjectName(QStringLiteral("controlsSheetFrame"));
    layout->addWidget(placeholder);
    // This order decides the order in which the pages join the sheet; Store uses its own order for
    // the frame sections.
    for (PropertyPage *page : std::initializer_list<PropertyPage *>{camera_terminal_, processing_unit_,
                                                                    video_standards_, super_, high_, full_}) {
        AddChildPage(page);
    }
    PlaceChildSheet(placeholder);
    for (FrameInfo *frame : {super_, high_, full_})
        frame->SetBitsPerPixel(16);
}

// Takes the numeric value of a Speed; any number that is not one of the three gives null, so
// callers must check.
FrameInfo *ChannelControls::frames(int speed) const {
    switch (static_cast<Speed>(speed)) {
    case Speed::kFull:
        return full_;
    case Speed::kHigh:
        return high_;
    case Speed::kSuper:
        return super_;
    }
    return nullptr;
}

std::vector<FieldProblem> ChannelControls::Store(zq::record::ConfigRecord &record) {
    std::vector<FieldProblem> problems;
    // Each frame page may report problems, and they are collected in the order full, high, super.
    // A problem in one section does not stop the others or the flags from being stored.
    for (FrameInfo *frame : {full_, high_, super_}) {
        for (FieldProblem &problem : frame->StoreSection(record, channel_))
            problems.push_back(std::move(problem));
    }
    // The flags of all three pages are collected first and applied in one call. The loop bounds
    // come from the arrays themselves, so the pages must answer for every index up to those sizes.
    zq::record::ControlFlags flags;
    for (std::size_t i = 0; i < flags.camera.size(); ++i)
        flags.camera[i] = camera_terminal_->Get(i);
    for (std::size_t i = 0; i < flags.processing.size(); ++i)
        flags.processing[i] = processing_unit_->Get(i);
    for (std::size_t i = 0; i < flags.video_standards.size(); ++i)
        flags.video_standards[i] = video_standards_->Get(i);
    zq::record::ApplyControlFlags(record, channel_, flags);
    return problems;
}

void ChannelControls::Load(const zq::record::ConfigRecord &record) {
    full_->LoadSection(record, channel_);
    high_->LoadSection(record, channel_);
    super_->LoadSection(record, channel_);
    // Every flag is set, on or off, so nothing from an earlier record stays ticked.
    const zq::record::ControlFlags flags = zq::record::LoadControlFlags(record, channel_);
    for (std::size_t i = 0; i < flags.camera.size(); ++i)
        camera_terminal_->Set(i, flags.camera[i]);
    for (std::size_t i = 0; i < flags.processing.size(); ++i)
        processing_unit_->Set(i, flags.processing[i]);
    for (std::size_t i = 0; i < flags.video_standards.size(); ++i)
        video_standards_->Set(i, flags.video_standards[i]);
}

} // namespace orvane
