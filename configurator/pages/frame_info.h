// FrameInfo: one frame section of a channel for one bus speed ("SS Frame Info", "HS Frame Info",
// "FS FrameInfo"): the table of frame sizes, pixel clocks and frame rates, the pixel format that
// sets the bits per pixel, and the three colour lists. Cells are edited in place and take digits
// only; the row number column cannot be edited.
#pragma once

#include <QString>
#include <cstdint>

#include "config_record/frame_tables.h"
#include "config_record/layout.h"
#include "configurator/pages/child_property_page.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

class FrameInfo : public CChildPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kColumns = 5;

  FrameInfo(const QString& caption, zq::record::Speed speed, QWidget* parent = nullptr);

  zq::record::Speed speed() const { return speed_; }
  QTableWidget* table() const { return table_; }

  // The page's section of `channel` into the record and back. A load rebuilds the table when the
  // record's layout has another number of rows than the table.
  void StoreSection(zq::record::ConfigRecord& record, int channel);
  void LoadSection(const zq::record::ConfigRecord& record, int channel);

  void OnFormatChanged();
  void SetBitsPerPixel(std::uint32_t bits) {
    bits_per_pixel_ = bits;
    PushMembers();
  }

 private:
  void BuildRows(int rows);
  void PushMembers();

  zq::record::Speed speed_;
  std::uint32_t bits_per_pixel_ = 0;
  // Colour codes as last shown; a code without list entry is stored as it was read.
  std::uint8_t color_primaries_ = 1;
  std::uint8_t transfer_characteristics_ = 1;
  std::uint8_t matrix_coefficients_ = 4;
  QTableWidget* table_;
  QComboBox* format_;
  QLineEdit* bits_box_;
  QComboBox* primaries_;
  QComboBox* transfer_;
  QComboBox* matrix_;
};
