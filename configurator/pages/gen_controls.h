// GenControls: the "Controls" page of a channel in advanced mode. Its nested sheet (in group box
// 1142) holds "Cam Terminal", "Prcoessing Unit", "Video Standards" and the three frame pages; the
// page stores and loads everything of them: the frame sections (full, high, then SuperSpeed) and
// the control flags of the channel's control block.
#pragma once

#include "configurator/pages/child_property_page.h"

class CamControl;
class FrameInfo;
class ProcControl;
class VideoStd;

class GenControls : public CChildPropertyPage {
  Q_OBJECT
 public:
  explicit GenControls(int channel, QWidget* parent = nullptr);

  bool StoreCurrent(zq::record::ConfigRecord& record) override { return StoreControls(record); }
  bool StoreLegacy(zq::record::ConfigRecord& record) override { return StoreControls(record); }
  void LoadCurrent(const zq::record::ConfigRecord& record) override { LoadControls(record); }
  void LoadLegacy(const zq::record::ConfigRecord& record) override { LoadControls(record); }

  CamControl* cam() const { return cam_; }
  ProcControl* proc() const { return proc_; }
  VideoStd* video_std() const { return video_std_; }
  FrameInfo* frames(int speed) const;   // zq::record::Speed as int

 private:
  bool StoreControls(zq::record::ConfigRecord& record);
  void LoadControls(const zq::record::ConfigRecord& record);

  int channel_;
  CamControl* cam_;
  ProcControl* proc_;
  VideoStd* video_std_;
  FrameInfo* super_;
  FrameInfo* high_;
  FrameInfo* full_;
};
