// SPDX-License-Identifier: MIT
// The three flag pages of the Controls page: "Cam Terminal" (CameraTerminalPage) and "Processing Unit"
// (ProcessingUnitPage), each a grid of Read and Write check boxes, one row per UVC control, and "Video
// Standards" (VideoStandardsPage), six check boxes. They only hold their boxes; the Controls page moves
// their states to and from the record. A box is named after its control and column
// ("zoomAbsoluteWrite"); the video standards after their labels ("ntsc52560").
#pragma once

#include <QCheckBox>
#include <array>
#include <span>
#include <vector>

#include "config_record/control_blocks.h"
#include "configurator/pages/property_page.h"

namespace orvane {

// A Read/Write check box grid, one row per control.
class ReadWriteGrid : public PropertyPage {
    Q_OBJECT
public:
    // `unit` names the UVC unit in the tooltips ("camera terminal").
    ReadWriteGrid(const QString &caption, const QString &unit, std::span<const zq::record::ControlBit> bits,
                  QWidget *parent = nullptr);

    std::size_t rows() const { return read_.size(); }
    zq::record::ReadWrite Get(std::size_t row) const;
    void Set(std::size_t row, zq::record::ReadWrite value);

private:
    std::vector<QCheckBox *> read_;
    std::vector<QCheckBox *> write_;
};

class CameraTerminalPage : public ReadWriteGrid {
    Q_OBJECT
public:
    explicit CameraTerminalPage(QWidget *parent = nullptr);
};

class ProcessingUnitPage : public ReadWriteGrid {
    Q_OBJECT
public:
    explicit ProcessingUnitPage(QWidget *parent = nullptr);
};

class VideoStandardsPage : public PropertyPage {
    Q_OBJECT
public:
    explicit VideoStandardsPage(QWidget *parent = nullptr);
    bool Get(std::size_t bit) const { return boxes_.at(bit)->isChecked(); }
    void Set(std::size_t bit, bool on) { boxes_.at(bit)->setChecked(on); }

private:
    std::array<QCheckBox *, zq::record::kVideoStandardCount> boxes_{};
};

// How a page labels a control: the record module's name, with the spelling of the two names that
// configuration files keep misspelt ("Power Line Frequencey") put right.
QString ControlLabel(std::string_view record_name);

} // namespace orvane
