// SPDX-License-Identifier: MIT
// CChildPropertySheet: a sheet of pages nested inside a record page, shown as tabs.
#pragma once

#include <QTabWidget>

class CChildPropertySheet : public QTabWidget {
    Q_OBJECT
public:
    explicit CChildPropertySheet(QWidget *parent = nullptr);

    // A page's tab carries the page's window title.
    void AddPage(QWidget *page);
    void RemovePage(QWidget *page);
};
