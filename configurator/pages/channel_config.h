// ChannelConfig: a "FIFO Channel n" page of the main sheet, one per channel. Holds the channel's
// nested sheet (in group box 1166) and its own "Read Configuration" and "Write Configuration"
// buttons.
#pragma once

#include "configurator/pages/child_property_page.h"

class ChannelSettings;

class ChannelConfig : public CChildPropertyPage {
  Q_OBJECT
 public:
  // channel: 0 to 3; the caption is "FIFO Channel <channel + 1>".
  explicit ChannelConfig(int channel, QWidget* parent = nullptr);

  // Channel Settings first; the advanced pages follow once they exist.
  bool StoreCurrent(zq::record::ConfigRecord& record) override;
  bool StoreLegacy(zq::record::ConfigRecord& record) override;
  void LoadCurrent(const zq::record::ConfigRecord& record) override;
  void LoadLegacy(const zq::record::ConfigRecord& record) override;

  ChannelSettings* settings() const { return settings_; }
  // The Controls page exists only in advanced mode.
  class GenControls* controls() const { return controls_; }
  class CamSettings* cam_settings() const { return cam_settings_; }
  class VidSettings* vid_settings() const { return vid_settings_; }
  void EnterAdvancedMode();
  void LeaveAdvancedMode();

  void OnReadConfiguration();
  void OnWriteConfiguration();

 private:
  ChannelSettings* settings_;
  class GenControls* controls_ = nullptr;
  class CamSettings* cam_settings_ = nullptr;
  class VidSettings* vid_settings_ = nullptr;
};
