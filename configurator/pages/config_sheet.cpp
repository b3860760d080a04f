// SPDX-License-Identifier: MIT
#include "configurator/pages/config_sheet.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "configurator/pages/property_page.h"
#include "configurator/pages/elided_label.h"

namespace orvane {

// Wraps a tab widget in a dialog that takes one of two shapes, fixed for good by keep_ok_cancel in
// the constructor. With it the sheet gets OK and Cancel and otherwise behaves as a plain QDialog;
// without it the sheet gets a status line and a size grip, and filters closing and some keys. The
// tab widget is the one store of pages, so count, order and active page are read from it on each
// call and can't drift from a second list.
ConfigSheet::ConfigSheet(const QString &caption, bool keep_ok_cancel, QWidget *parent)
    : QDialog(parent), main_window_(!keep_ok_cancel), tabs_(new QTabWidget(this)),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("configSheet"));
    tabs_->setObjectName(QStringLiteral("sheetTabs"));
    tabs_->setUsesScrollButtons(true);
    QVBoxLayout *layout = layout_;
    layout->addWidget(tabs_, 1);
    if (keep_ok_cancel) {
        setWindowTitle(caption);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // status_ stays null in this shape, which is why ShowStatus tests it before use.
        return;
    }
    // "[*]" is where the title shows its modified mark.
    setWindowTitle(caption + QStringLiteral("[*]"));
    setSizeGripEnabled(true);
    status_ = new ElidedLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    layout->addWidget(status_);
    resize(kDefaultWidth, kDefaultHeight);
}

ConfigSheet::~ConfigSheet() = default;

void ConfigSheet::AddPage(PropertyPage *page) {
    tabs_->addTab(page, page->caption());
}

void ConfigSheet::RemoveLastPage() {
    const int last = tabs_->count() - 1;
    if (last < 0)
        return;
    QWidget *page = tabs_->widget(last);
    tabs_->removeTab(last);
    // removeTab() takes the page out of the tabs without deleting it. The deletion waits for the
    // event loop, so a page that is still handling one of its own signals stays valid until it
    // returns.
    page->deleteLater();
}

int ConfigSheet::PageCount() const {
    return tabs_->count();
}

PropertyPage *ConfigSheet::Page(int index) const {
    // An index out of range gives null, because widget() returns null there and qobject_cast
    // passes null on.
    return qobject_cast<PropertyPage *>(tabs_->widget(index));
}

int ConfigSheet::ActiveIndex() const {
    return tabs_->currentIndex();
}
void ConfigSheet::SetActivePage(int index) {
    tabs_->setCurrentIndex(index);
}

void ConfigSheet::ShowStatus(const QString &text) {
    if (status_ != nullptr)
        status_->setText(text);
}

void ConfigSheet::reject() {
    // QDialog also routes the window's close button through reject(), so this one test covers it.
    // With no guard set the window closes unasked.
    if (main_window_ && close_guard_ && !close_guard_())
        return;
    QDialog::reject();
}

void ConfigSheet::keyPressEvent(QKeyEvent *event) {
    if (main_window_) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
            event->accept(); // neither presses a button nor closes the main window
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace orvane
