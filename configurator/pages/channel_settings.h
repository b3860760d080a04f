// ChannelSettings: the "Channel Settings" page inside a FIFO Channel page: the channel's name and
// its burst and FIFO buffer sizes. The sizes are changed only through the Buffer Settings dialog:
// picking an entry here puts the old one back and opens that dialog.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "configurator/pages/child_property_page.h"

class QComboBox;
class QLineEdit;

class ChannelSettings : public CChildPropertyPage {
  Q_OBJECT
 public:
  explicit ChannelSettings(int channel, QWidget* parent = nullptr);

  // Both layouts keep these fields at the same offsets.
  bool StoreCurrent(zq::record::ConfigRecord& record) override { return StoreSettings(record); }
  bool StoreLegacy(zq::record::ConfigRecord& record) override { return StoreSettings(record); }
  void LoadCurrent(const zq::record::ConfigRecord& record) override { LoadSettings(record); }
  void LoadLegacy(const zq::record::ConfigRecord& record) override { LoadSettings(record); }
  bool SaveControls() override;

  // Sets both list indices (from the Buffer Settings dialog) and shows them.
  void SetBufferIndices(int burst_index, int fifo_index);

  void OnBufferChanged();
  void OnModeSwitch();
  bool advanced() const { return advanced_; }

 private:
  bool StoreSettings(zq::record::ConfigRecord& record);
  void LoadSettings(const zq::record::ConfigRecord& record);
  void PushMembers();

  int channel_;
  // -1: the code read from the record has no list entry; the code is then stored as read.
  int burst_index_ = 2;
  int fifo_index_ = 2;
  std::uint8_t burst_code_read_ = 0;
  std::uint8_t fifo_code_read_ = 0;
  QString name_;
  std::optional<QString> name_read_;   // the name as loaded, to leave an untouched slot as it was
  QLineEdit* description_;
  QComboBox* burst_;
  QComboBox* fifo_;
  class QPushButton* mode_button_;
  bool advanced_ = false;
};
