// SPDX-License-Identifier: MIT
#include "configurator/pages/property_sheet.h"

namespace orvane {

PropertySheet::PropertySheet(QWidget *parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("childSheet"));
    // Keyboard focus may move into the pages of the nested sheet.
    setFocusPolicy(Qt::TabFocus);
    // Tabs that do not fit scroll rather than squeeze the sheet.
    setUsesScrollButtons(true);
}

void PropertySheet::AddPage(QWidget *page) {
    addTab(page, page->windowTitle());
}

void PropertySheet::RemovePage(QWidget *page) {
    const int at = indexOf(page);
    if (at >= 0)
        removeTab(at);
}

} // namespace orvane
