// SPDX-License-Identifier: MIT
// One signal for every edit on every page: whatever a person types, picks or ticks. The main
// window listens to it to keep its modified mark up to date.
#pragma once

#include <QObject>

class QWidget;

class EditSignals : public QObject {
    Q_OBJECT
public:
    static EditSignals &Instance();

signals:
    void edited();
};

// Connects every line edit, list, check box, radio button and table below `root` to
// EditSignals::edited. Call it once a page's controls exist.
void WatchEdits(QWidget *root);
