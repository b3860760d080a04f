// SPDX-License-Identifier: MIT
// ChipPicker: the chips on the bus, one row each with its serial number, place on the bus, speed
// and whether a program holds it, kept up to date as chips come and go. The selected row is the
// chip the controller reads (and, when asked, writes); it replaces typing an index or a serial.
#pragma once

#include <QTreeWidget>
#include <vector>

#include "configurator/device/chip_list.h"

namespace orvane {

class RecordController;

class ChipPicker : public QTreeWidget {
    Q_OBJECT
public:
    explicit ChipPicker(RecordController &controller, QWidget *parent = nullptr);

    // Rebuilds the rows from the controller's list and selects its chip.
    void ShowChips();

    enum Column { kSerial, kPath, kSpeed, kInUse, kColumns };

private:
    RecordController &controller_;
    std::vector<ChipEntry> shown_; // the chips the rows show
    bool showing_ = false;
};

} // namespace orvane
