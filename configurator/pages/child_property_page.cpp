/*
 * Routes a page's record traffic and keeps its child pages. Store and Load ask IsCurrentLayout
 * which pair of handlers to use, and the base handlers do nothing, so a page without fields stores
 * successfully. Child pages may be added before the nested sheet exists: they wait in the list
 * until PlaceChildSheet turns them into tabs, and later additions go to both places.
 */
#include "configurator/pages/child_property_page.h"

#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>

#include "configurator/pages/child_property_sheet.h"

CChildPropertyPage::CChildPropertyPage(const QString& caption, int number, QWidget* parent)
    : QWidget(parent), caption_(caption), number_(number) {}

bool CChildPropertyPage::StoreCurrent(zq::record::ConfigRecord&) { return true; }
bool CChildPropertyPage::StoreLegacy(zq::record::ConfigRecord&) { return true; }
void CChildPropertyPage::LoadCurrent(const zq::record::ConfigRecord&) {}
void CChildPropertyPage::LoadLegacy(const zq::record::ConfigRecord&) {}

bool CChildPropertyPage::Store(zq::record::ConfigRecord& record) {
  return IsCurrentLayout() ? StoreCurrent(record) : StoreLegacy(record);
}

void CChildPropertyPage::Load(const zq::record::ConfigRecord& record) {
  if (IsCurrentLayout()) {
    LoadCurrent(record);
  } else {
    LoadLegacy(record);
  }
}

bool CChildPropertyPage::SaveControls() {
  // The check runs down the front tabs: without a nested sheet, or without a tab in it, there is
  // nothing to fail.
  if (child_sheet_ == nullptr) return true;
  CChildPropertyPage* active = child_sheet_->ActivePage();
  return active == nullptr || active->SaveControls();
}

void CChildPropertyPage::AddChildPage(CChildPropertyPage* page) {
  children_.push_back(page);
  if (child_sheet_ != nullptr) child_sheet_->AddPage(page);
}

void CChildPropertyPage::RemoveChildPage(CChildPropertyPage* page) {
  children_.erase(std::remove(children_.begin(), children_.end(), page), children_.end());
  if (child_sheet_ != nullptr) child_sheet_->RemovePage(page);
}

void CChildPropertyPage::PlaceChildSheet(QGroupBox* placeholder) {
  QWidget* host = placeholder != nullptr ? static_cast<QWidget*>(placeholder) : this;
  child_sheet_ = new CChildPropertySheet(host);
  // A widget takes a single layout, so one already on the host is reused.
  auto* layout = host->layout() != nullptr ? host->layout() : new QVBoxLayout(host);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(child_sheet_);
  for (CChildPropertyPage* page : children_) child_sheet_->AddPage(page);
  if (!children_.empty()) child_sheet_->setCurrentIndex(0);
}
