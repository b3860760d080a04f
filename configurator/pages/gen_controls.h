// SPDX-License-Identifier: MIT
// GenControls: the "Controls" page of a channel in advanced mode. Its nested sheet holds
// "Cam Terminal", "Processing Unit", "Video Standards" and the three frame pages; the page stores
// and loads everything of them: the frame sections (full, high, then SuperSpeed) and the control
// flags of the channel's control block.
#pragma once

#include "configurator/pages/child_property_page.h"

class CamControl;
class FrameInfo;
class ProcControl;
class RecordController;
class VideoStd;

class GenControls : public CChildPropertyPage {
    Q_OBJECT
public:
    GenControls(RecordController &controller, int channel, QWidget *parent = nullptr);

    std::vector<FieldProblem> Store(zq::record::ConfigRecord &record) override;
    void Load(const zq::record::ConfigRecord &record) override;

    CamControl *cam() const { return cam_; }
    ProcControl *proc() const { return proc_; }
    VideoStd *video_std() const { return video_std_; }
    FrameInfo *frames(int speed) const; // zq::record::Speed as int

private:
    int channel_;
    CamControl *cam_;
    ProcControl *proc_;
    VideoStd *video_std_;
    FrameInfo *super_;
    FrameInfo *high_;
    FrameInfo *full_;
};
