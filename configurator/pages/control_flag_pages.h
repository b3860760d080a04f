// SPDX-License-Identifier: MIT
// The three flag pages of the Controls page: "Cam Terminal" (CamControl) and "Prcoessing Unit"
// (ProcControl), each a grid of Read and Write check boxes, one row per UVC control, and "Video
// Standards" (VideoStd), six check boxes. They only hold their boxes; the Controls page moves
// their states to and from the record.
#pragma once

#include <QCheckBox>
#include <array>
#include <span>
#include <vector>

#include "config_record/control_blocks.h"
#include "configurator/pages/child_property_page.h"

// A Read/Write check box grid. Box ids come in pairs (Read, Write) per row.
class ReadWriteGrid : public CChildPropertyPage {
    Q_OBJECT
public:
    struct Row {
        int read_id;
        int write_id;
    };
    ReadWriteGrid(const QString &caption, std::span<const zq::record::ControlBit> bits,
                  std::span<const Row> ids, QWidget *parent = nullptr);

    std::size_t rows() const { return read_.size(); }
    zq::record::ReadWrite Get(std::size_t row) const;
    void Set(std::size_t row, zq::record::ReadWrite value);

private:
    std::vector<QCheckBox *> read_;
    std::vector<QCheckBox *> write_;
};

class CamControl : public ReadWriteGrid {
    Q_OBJECT
public:
    explicit CamControl(QWidget *parent = nullptr);
};

class ProcControl : public ReadWriteGrid {
    Q_OBJECT
public:
    explicit ProcControl(QWidget *parent = nullptr);
};

class VideoStd : public CChildPropertyPage {
    Q_OBJECT
public:
    explicit VideoStd(QWidget *parent = nullptr);
    bool Get(std::size_t bit) const { return boxes_.at(bit)->isChecked(); }
    void Set(std::size_t bit, bool on) { boxes_.at(bit)->setChecked(on); }

private:
    std::array<QCheckBox *, zq::record::kVideoStandardCount> boxes_{};
};
