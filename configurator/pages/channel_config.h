// SPDX-License-Identifier: MIT
// ChannelConfig: a "FIFO Channel n" page of the main sheet, one per channel. Holds the channel's
// nested sheet and its own "Read Configuration" and "Write Configuration" buttons. In advanced
// mode the nested sheet also holds the Controls, Camera Settings Config and Processing Unit
// config pages.
#pragma once

#include "configurator/pages/property_page.h"

class QPushButton;

namespace orvane {

class CameraSettings;
class ChannelSettings;
class ChannelControls;
class RecordController;
class VideoSettings;

class ChannelConfig : public PropertyPage {
    Q_OBJECT
public:
    // channel: 0 to 3; the caption is "FIFO Channel <channel + 1>".
    ChannelConfig(RecordController &controller, int channel, QWidget *parent = nullptr);

    // Channel Settings first; the advanced pages follow while they exist.
    std::vector<FieldProblem> Store(zq::record::ConfigRecord &record) override;
    void Load(const zq::record::ConfigRecord &record) override;

    ChannelSettings *settings() const { return settings_; }
    // The advanced pages exist only in advanced mode.
    ChannelControls *controls() const { return controls_; }
    CameraSettings *cam_settings() const { return cam_settings_; }
    VideoSettings *vid_settings() const { return vid_settings_; }
    // Adds the advanced pages and shows the record's source on them; the other pages keep what
    // they show, edits included.
    void EnterAdvancedMode();
    // Drops the advanced pages; their bytes go back to the chip as they were read.
    void LeaveAdvancedMode();

    void OnReadConfiguration();
    void OnWriteConfiguration();

signals:
    // The Channel Settings page asks for new buffer sizes.
    void bufferChangeRequested();
    // Pages were added to the nested sheet or removed from it.
    void pagesChanged();

private:
    void OnModeSwitch();
    void UpdateButtons();
    // Whether the advanced pages show anything other than the record's source.
    bool AdvancedPagesEdited() const;

    RecordController &controller_;
    ChannelSettings *settings_;
    ChannelControls *controls_ = nullptr;
    CameraSettings *cam_settings_ = nullptr;
    VideoSettings *vid_settings_ = nullptr;
    QPushButton *write_button_;
};

} // namespace orvane
