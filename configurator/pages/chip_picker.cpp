// SPDX-License-Identifier: MIT
#include "configurator/pages/chip_picker.h"

#include <QHeaderView>

#include "configurator/device/record_controller.h"

namespace orvane {

ChipPicker::ChipPicker(RecordController &controller, QWidget *parent)
    : QTreeWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("chipList"));
    setAccessibleName(QStringLiteral("Chips on the Bus"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHeaderLabels({QStringLiteral("Serial Number"), QStringLiteral("USB Path"), QStringLiteral("Speed"),
                     QStringLiteral("In Use")});
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    setToolTip(QStringLiteral("The ZQ312 chips on the bus, as they come and go. Read Configuration reads the "
                              "selected chip; a record is written back to the chip it was read from."));
    // Room for the header and two chips, at most four; more scroll.
    const int row = fontMetrics().height() + 6;
    // With a font height of 14 a row counts as 20 pixels, so the list may be 44 to 84 pixels
    // taller than its header.
    setMinimumHeight(header()->sizeHint().height() + 2 * row + 4);
    setMaximumHeight(header()->sizeHint().height() + 4 * row + 4);
    connect(&controller_, &RecordController::chipsChanged, this, &ChipPicker::ShowChips);
    // Changes made by ShowChips itself are ignored through showing_; the item is null when the
    // list loses its current row.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (showing_ || item == nullptr)
            return;
        const auto index = static_cast<std::size_t>(indexOfTopLevelItem(item));
        // The row number is used as an index into the watcher's list, so rows must stay in that
        // order; the bound guards against a list shorter than the rows on screen.
        if (index < controller_.watcher().chips().size())
            controller_.SelectChip(controller_.watcher().chips()[index]);
    });
    // Fills the list at once, without waiting for the first chipsChanged.
    ShowChips();
}

// The rows are built again only when the chips changed: a new selection only moves the current
// row (the selection comes from a click on this list, whose row must live on).
void ChipPicker::ShowChips() {
    // Must be set before the first change to the rows: clear and setCurrentItem emit
    // currentItemChanged, which would otherwise call SelectChip from inside this update.
    showing_ = true;
    const std::vector<ChipEntry> &chips = controller_.watcher().chips();
    if (chips != shown_) {
        clear();
        for (const ChipEntry &chip : chips) {
            auto *row = new QTreeWidgetItem(
                this, {chip.serial, chip.path.isEmpty() ? QStringLiteral("?") : chip.path, chip.speed,
                       chip.in_use ? QStringLiteral("yes") : QStringLiteral("no")});
            // The vendor ID is the upper 16 bits and the product ID the lower: 0x12340056 shows as
            // 1234:0056.
            row->setToolTip(kSerial, QStringLiteral("%1, %2, vendor and product ID %3:%4")
                                         .arg(chip.serial, chip.product)
                                         .arg(chip.vid_pid >> 16, 4, 16, QLatin1Char('0'))
                                         .arg(chip.vid_pid & 0xFFFF, 4, 16, QLatin1Char('0')));
            row->setToolTip(kInUse, chip.in_use
                                        ? QStringLiteral("A program holds the chip; it cannot be opened now.")
                                        : QStringLiteral("No program holds the chip."));
        }
        shown_ = chips;
    }
    // The row is found by comparing whole entries. Without a selected chip, or when it is no
    // longer listed, current stays null and the highlight is cleared below.
    const std::optional<ChipEntry> selected = controller_.SelectedChip();
    QTreeWidgetItem *current = nullptr;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (selected && *selected == chips[i])
            current = topLevelItem(static_cast<int>(i));
    }
    if (current != currentItem())
        setCurrentItem(current);
    if (current == nullptr)
        clearSelection();
    showing_ = false;
}

} // namespace orvane
