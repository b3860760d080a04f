// SPDX-License-Identifier: MIT
#include "configurator/pages/edit_signals.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

// Funnels the change signals of many widgets into one signal of a shared object, which is created
// on first use. WatchEdits connects the controls that exist when it runs: later ones stay
// unconnected, and a second run over the same root makes each edit signal twice. Changes made by
// code are signalled too.
EditSignals &EditSignals::Instance() {
    static EditSignals signals_;
    return signals_;
}

void WatchEdits(QWidget *root) {
    EditSignals *to = &EditSignals::Instance();
    for (QLineEdit *box : root->findChildren<QLineEdit *>())
        QObject::connect(box, &QLineEdit::textChanged, to, &EditSignals::edited);
    for (QComboBox *list : root->findChildren<QComboBox *>()) {
        QObject::connect(list, &QComboBox::currentIndexChanged, to, &EditSignals::edited);
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        // Plain push buttons hold no state, so pressing one is not an edit.
        if (button->isCheckable())
            QObject::connect(button, &QAbstractButton::toggled, to, &EditSignals::edited);
    }
    for (QTableWidget *table : root->findChildren<QTableWidget *>()) {
        QObject::connect(table, &QTableWidget::itemChanged, to, &EditSignals::edited);
    }
}
