// SPDX-License-Identifier: MIT
#include "configurator/pages/gen_controls.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "config_record/control_edit.h"
#include "configurator/pages/control_flag_pages.h"
#include "configurator/pages/frame_info.h"

using zq::record::Speed;

// The six child pages are created without a parent and then handed to AddChildPage. The nested
// sheet is placed over the group box only after all six have been added.
GenControls::GenControls(RecordController &controller, int channel, QWidget *parent)
    : CChildPropertyPage(QStringLiteral("Controls"), channel, parent), channel_(channel),
      cam_(new CamControl()), proc_(new ProcControl()), video_std_(new VideoStd()),
      super_(new FrameInfo(controller, QStringLiteral("SS Frame Info"), Speed::kSuper)),
      high_(new FrameInfo(controller, QStringLiteral("HS Frame Info"), Speed::kHigh)),
      full_(new FrameInfo(controller, QStringLiteral("FS Frame Info"), Speed::kFull)) {
    setObjectName(QStringLiteral("GenControls"));
    auto *layout = new QVBoxLayout(this);
    auto *placeholder = new QGroupBox(QStringLiteral("Camera / Video / Frame Controls"), this);
    placeholder->setObjectName(QStringLiteral("controlsSheetFrame"));
    layout->addWidget(placeholder);
    // The list type is spelled out because the pages have different classes, and a plain braced
    // list of them would not deduce a common pointer type.
    for (CChildPropertyPage *page :
         std::initializer_list<CChildPropertyPage *>{cam_, proc_, video_std_, super_, high_, full_}) {
        AddChildPage(page);
    }
    PlaceChildSheet(placeholder);
    // Sets 16 bits per pixel on the three frame pages before any record is loaded.
    for (FrameInfo *frame : {super_, high_, full_})
        frame->SetBitsPerPixel(16);
}

// Takes the numeric value of a Speed. A number that matches no enumerator gives nullptr, so a
// caller with an unchecked number must test the result.
FrameInfo *GenControls::frames(int speed) const {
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

// Collects the problems of all three sections instead of stopping at the first. The control flags
// are applied even when a section reported problems, so a non-empty result does not mean that the
// record is unchanged.
std::vector<FieldProblem> GenControls::Store(zq::record::ConfigRecord &record) {
    std::vector<FieldProblem> problems;
    for (FrameInfo *frame : {full_, high_, super_}) {
        for (FieldProblem &problem : frame->StoreSection(record, channel_))
            problems.push_back(std::move(problem));
    }
    zq::record::ControlFlags flags;
    // The array sizes in ControlFlags set the loop bounds, so each page must answer Get and Set
    // for every index of its array.
    for (std::size_t i = 0; i < flags.camera.size(); ++i)
        flags.camera[i] = cam_->Get(i);
    for (std::size_t i = 0; i < flags.processing.size(); ++i)
        flags.processing[i] = proc_->Get(i);
    for (std::size_t i = 0; i < flags.video_standards.size(); ++i)
        flags.video_standards[i] = video_std_->Get(i);
    zq::record::ApplyControlFlags(record, channel_, flags);
    return problems;
}

// Uses the same channel and the same flag indexes as Store, so the two must change together.
void GenControls::Load(const zq::record::ConfigRecord &record) {
    full_->LoadSection(record, channel_);
    high_->LoadSection(record, channel_);
    super_->LoadSection(record, channel_);
    const zq::record::ControlFlags flags = zq::record::LoadControlFlags(record, channel_);
    for (std::size_t i = 0; i < flags.camera.size(); ++i)
        cam_->Set(i, flags.camera[i]);
    for (std::size_t i = 0; i < flags.processing.size(); ++i)
        proc_->Set(i, flags.processing[i]);
    for (std::size_t i = 0; i < flags.video_standards.size(); ++i)
        video_std_->Set(i, flags.video_standards[i]);
}
