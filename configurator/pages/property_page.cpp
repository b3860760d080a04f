// SPDX-License-Identifier: MIT
#include "configurator/pages/property_page.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "configurator/pages/property_sheet.h"

namespace orvane {

PropertyPage::PropertyPage(const QString &caption, int number, QWidget *parent)
    : QWidget(parent), caption_(caption), number_(number) {
    setWindowTitle(caption);
}

std::vector<FieldProblem> PropertyPage::Store(zq::record::ConfigRecord &) {
    return {};
}
void PropertyPage::Load(const zq::record::ConfigRecord &) {}

// May be called before or after PlaceChildSheet: until the sheet exists the page is only listed,
// and PlaceChildSheet adds the listed pages as tabs later.
void PropertyPage::AddChildPage(PropertyPage *page) {
    children_.push_back(page);
    if (child_sheet_ != nullptr)
        child_sheet_->AddPage(page);
}

// Takes the page out of the list and the sheet but does not delete it: removeTab leaves the widget
// alive.
void PropertyPage::RemoveChildPage(PropertyPage *page) {
    children_.erase(std::remove(children_.begin(), children_.end(), page), children_.end());
    if (child_sheet_ != nullptr)
        child_sheet_->RemovePage(page);
}

// A host that already has a layout keeps it, and the sheet goes in after what is there; otherwise
// a new one is made. Call it once, since a second call would build a second sheet.
void PropertyPage::PlaceChildSheet(QGroupBox *placeholder) {
    QWidget *host = placeholder != nullptr ? static_cast<QWidget *>(placeholder) : this;
    child_sheet_ = new PropertySheet(host);
    auto *layout = host->layout() != nullptr ? host->layout() : new QVBoxLayout(host);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(child_sheet_);
    for (PropertyPage *page : children_)
        child_sheet_->AddPage(page);
    if (!children_.empty())
        child_sheet_->setCurrentIndex(0);
}

// Installs the page's own layout, so it is called once, before anything else gives the page a
// layout. Controls and their layouts belong on the returned body, not on the page.
QWidget *PropertyPage::ScrollingBody() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("pageScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // However small the window, a page keeps room to show a few rows: the pages around it scroll
    // to bring it into view, and it scrolls to bring its controls into view.
    area->setMinimumSize(kMinimumPageWidth, kMinimumPageHeight);
    auto *body = new QWidget(area);
    body->setObjectName(QStringLiteral("pageBody"));
    area->setWidget(body);
    outer->addWidget(area);
    return body;
}

} // namespace orvane
