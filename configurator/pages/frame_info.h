// SPDX-License-Identifier: MIT
// FrameInfo: one frame section of a channel for one bus speed ("SS Frame Info", "HS Frame Info",
// "FS Frame Info"): the table of frame sizes, pixel clocks and frame rates, the pixel format that
// sets the bits per pixel, and the three colour lists. Cells are edited in place: sizes and
// pixel clocks take digits, FPS takes a rate with decimals (29.97); the row number column cannot
// be edited. The page shows the section through FrameSectionView and stores it back the same way.
#pragma once

#include <QString>
#include <cstdint>

#include "config_record/frame_edit.h"
#include "config_record/layout.h"
#include "configurator/pages/property_page.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace orvane {

class RecordController;

class FrameInfo : public PropertyPage {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;
    static constexpr int kFpsColumn = 4;

    FrameInfo(RecordController &controller, const QString &caption, zq::record::Speed speed,
              QWidget *parent = nullptr);

    zq::record::Speed speed() const { return speed_; }
    QTableWidget *table() const { return table_; }

    // The page's section of `channel` into the record and back. A load rebuilds the table when the
    // record's layout has another number of rows than the table, and sets every cell.
    std::vector<FieldProblem> StoreSection(zq::record::ConfigRecord &record, int channel);
    void LoadSection(const zq::record::ConfigRecord &record, int channel);

    void OnFormatChanged();
    void SetBitsPerPixel(std::uint32_t bits);

private:
    void BuildRows(int rows);
    void ShowInterval(int row);
    zq::record::FrameSectionView ShownView() const;

    RecordController &controller_;
    zq::record::Speed speed_;
    QTableWidget *table_;
    QComboBox *format_;
    QLineEdit *bits_box_;
    QComboBox *primaries_;
    QComboBox *transfer_;
    QComboBox *matrix_;
};

} // namespace orvane
