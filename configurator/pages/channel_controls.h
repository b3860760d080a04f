// SPDX-License-Identifier: MIT
// ChannelControls: the "Controls" page of a channel in advanced mode. Its nested sheet holds
// "Cam Terminal", "Processing Unit", "Video Standards" and the three frame pages; the page stores
// and loads everything of them: the frame sections (full, high, then SuperSpeed) and the control
// flags of the channel's control block.
#pragma once

#include "configurator/pages/property_page.h"

namespace orvane {

class CameraTerminalPage;
class FrameInfo;
class ProcessingUnitPage;
class RecordController;
class VideoStandardsPage;

class ChannelControls : public PropertyPage {
    Q_OBJECT
public:
    ChannelControls(RecordController &controller, int channel, QWidget *parent = nullptr);

    std::vector<FieldProblem> Store(zq::record::ConfigRecord &record) override;
    void Load(const zq::record::ConfigRecord &record) override;

    CameraTerminalPage *cameraTerminal() const { return camera_terminal_; }
    ProcessingUnitPage *processingUnit() const { return processing_unit_; }
    VideoStandardsPage *videoStandards() const { return video_standards_; }
    FrameInfo *frames(int speed) const; // zq::record::Speed as int

private:
    int channel_;
    CameraTerminalPage *camera_terminal_;
    ProcessingUnitPage *processing_unit_;
    VideoStandardsPage *video_standards_;
    FrameInfo *super_;
    FrameInfo *high_;
    FrameInfo *full_;
};

} // namespace orvane
