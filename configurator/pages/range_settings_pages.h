// The range pages of a channel in advanced mode: "Camera Settings Config" (CamSettings) and
// "Processing Unit config" (VidSettings). Each row is one control's Default, Steps, Min and Max,
// bound to a member of the row's type; the pages store and load the channel's control block.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "config_record/control_blocks.h"
#include "configurator/pages/child_property_page.h"

class QComboBox;
class QLineEdit;

enum class MemberType : std::uint8_t { kUnsigned32, kSigned32, kSigned16 };

struct RangeRow {
  const char* label;
  std::array<int, 4> ids;          // Default, Steps, Min, Max
  MemberType type;
  const zq::record::RangeField* field;
  int lane;
  std::array<long long, 4> start;
};

class RangeGridPage : public CChildPropertyPage {
  Q_OBJECT
 public:
  RangeGridPage(const QString& caption, int channel, std::vector<RangeRow> rows, QWidget* parent = nullptr);

  // Box texts into the members; false (after the range message) when one does not fit its type.
  bool SaveControls() override;
  virtual void StoreBlock(zq::record::ConfigRecord& record, int channel);
  virtual void LoadBlock(const zq::record::ConfigRecord& record, int channel);

 protected:
  void PushMembers();
  QLayout* grid_layout() const { return grid_; }

 private:
  std::vector<RangeRow> rows_;
  std::vector<std::array<long long, 4>> members_;
  std::vector<std::array<QLineEdit*, 4>> boxes_;
  QLayout* grid_;
};

class CamSettings : public RangeGridPage {
  Q_OBJECT
 public:
  explicit CamSettings(int channel, QWidget* parent = nullptr);
  void StoreBlock(zq::record::ConfigRecord& record, int channel) override;
};

class VidSettings : public RangeGridPage {
  Q_OBJECT
 public:
  explicit VidSettings(int channel, QWidget* parent = nullptr);
  void StoreBlock(zq::record::ConfigRecord& record, int channel) override;
  void LoadBlock(const zq::record::ConfigRecord& record, int channel) override;

 private:
  QComboBox* power_line_;
  std::uint8_t power_line_read_ = 1;   // a code without list entry is stored as read
};
