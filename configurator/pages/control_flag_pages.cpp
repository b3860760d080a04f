// SPDX-License-Identifier: MIT
#include "configurator/pages/control_flag_pages.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "config_record/display_texts.h"
#include "configurator/pages/field_widgets.h"
#include "configurator/pages/record_field.h"

namespace orvane {

// Builds pages of check boxes from tables of control bits and gives access to the boxes by index.
// ReadWriteGrid does the work for two of the pages, which differ in caption, unit and table alone;
// the third page lays out a single column. A box has the same index as its entry in the table, so
// callers must count rows in table order. Each label is also the source of the box's object name.
QString ControlLabel(std::string_view record_name) {
    return Text(zq::record::ControlBitLabel(record_name));
}

// The bit table is read only during construction: labels are copied into QStrings and no reference
// to the span is kept.
ReadWriteGrid::ReadWriteGrid(const QString &caption, const QString &unit,
                             std::span<const zq::record::ControlBit> bits, QWidget *parent)
    : PropertyPage(caption, 0, parent) {
    QWidget *body = ScrollingBody();
    auto *grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("Read"), body), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Write"), body), 0, 2);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // Grid row 0 holds the two headings, so entry 0 goes into grid row 1. Get and Set still
        // count from 0.
        const int row = static_cast<int>(i) + 1;
        const QString label = ControlLabel(bits[i].label);
        grid->addWidget(new QLabel(label, body), row, 0);
        auto *read = new QCheckBox(body);
        auto *write = new QCheckBox(body);
        // The object name follows the label, so rewording a label also renames its boxes for any
        // code that finds them by name.
        read->setObjectName(CamelName(label) + QStringLiteral("Read"));
        write->setObjectName(CamelName(label) + QStringLiteral("Write"));
        RecordField(
            read, label + QStringLiteral(", Read"),
            QStringLiteral("Offer %1 of the %2 to the host for reading: on or off.").arg(label, unit));
        RecordField(
            write, label + QStringLiteral(", Write"),
            QStringLiteral("Offer %1 of the %2 to the host for writing: on or off.").arg(label, unit));
        // Both vectors grow together, so one index fits both and rows() need count only read_.
        read_.push_back(read);
        write_.push_back(write);
        grid->addWidget(read, row, 1);
        grid->addWidget(write, row, 2);
    }
    // Spare width goes to the empty column 3 and spare height to the empty row under the last
    // control. With 10 controls, rows 1 to 10 are filled and row 11 stretches.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(static_cast<int>(bits.size()) + 1, 1);
}

zq::record::ReadWrite ReadWriteGrid::Get(std::size_t row) const {
    // at() throws std::out_of_range for a row that is not below rows().
    return {read_.at(row)->isChecked(), write_.at(row)->isChecked()};
}

void ReadWriteGrid::Set(std::size_t row, zq::record::ReadWrite value) {
    // A box emits toggled only when its state changes, so setting the value it already has raises
    // no signal.
    read_.at(row)->setChecked(value.read);
    write_.at(row)->setChecked(value.write);
}

CameraTerminalPage::CameraTerminalPage(QWidget *parent)
    : ReadWriteGrid(QStringLiteral("Cam Terminal"), QStringLiteral("camera terminal"),
                    zq::record::CameraControlBits(), parent) {
    setObjectName(QStringLiteral("CameraTerminalPage"));
}

ProcessingUnitPage::ProcessingUnitPage(QWidget *parent)
    : ReadWriteGrid(QStringLiteral("Processing Unit"), QStringLiteral("processing unit"),
                    zq::record::ProcessingControlBits(), parent) {
    setObjectName(QStringLiteral("ProcessingUnitPage"));
}

VideoStandardsPage::VideoStandardsPage(QWidget *parent)
    : PropertyPage(QStringLiteral("Video Standards"), 0, parent) {
    setObjectName(QStringLiteral("VideoStandardsPage"));
    QWidget *body = ScrollingBody();
    auto *layout = new QVBoxLayout(body);
    // Position i serves as array index, text index and the bit number in the tooltip, so the texts
    // must stay in bit order.
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const QString label = Text(zq::record::texts::kVideoStandards[i]);
        boxes_[i] = new QCheckBox(label, body);
        boxes_[i]->setObjectName(CamelName(label));
        RecordField(boxes_[i], label,
                    QStringLiteral("Claim the analog video standard %1 (bmVideoStandards bit %2): on or off.")
                        .arg(label)
                        .arg(i));
        layout->addWidget(boxes_[i]);
    }
    layout->addStretch();
}

} // namespace orvane
