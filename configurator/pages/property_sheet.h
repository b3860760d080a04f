// SPDX-License-Identifier: MIT
// PropertySheet: a sheet of pages nested inside a record page, shown as tabs.
#pragma once

#include <QTabWidget>

namespace orvane {

class PropertySheet : public QTabWidget {
    Q_OBJECT
public:
    explicit PropertySheet(QWidget *parent = nullptr);

    // A page's tab carries the page's window title.
    void AddPage(QWidget *page);
    void RemovePage(QWidget *page);
};

} // namespace orvane
