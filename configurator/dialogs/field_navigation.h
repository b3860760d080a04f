// SPDX-License-Identifier: MIT
// Bringing a control to the user: the page that holds it comes to the front (every tab on the way
// to it is selected), it scrolls into view, and it gets the focus (a table's cell becomes current).
#pragma once

#include <QString>

class QScrollArea;
class QWidget;

namespace orvane {

// "FIFO Channel 1 › Controls › SS Frame Info": the tabs on the way to a control.
QString PagePathOf(const QWidget *widget);

// Scrolls `area` as little as needed to show `field` whole (from its start when it is larger).
void ScrollIntoView(QScrollArea *area, QWidget *field);

// Shows `field` (and, in a table, the cell at row and column) and focuses it.
void GoToField(QWidget *field, int row = -1, int column = -1);

} // namespace orvane
