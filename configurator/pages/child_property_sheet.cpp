/*
 * Shows child pages as tabs titled with their captions and reports which one is in front.
 */
#include "configurator/pages/child_property_sheet.h"

#include "configurator/pages/child_property_page.h"

CChildPropertySheet::CChildPropertySheet(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("childSheet"));
  // Keyboard focus may move into the pages of the nested sheet.
  setFocusPolicy(Qt::TabFocus);
}

void CChildPropertySheet::AddPage(CChildPropertyPage* page) { addTab(page, page->caption()); }

void CChildPropertySheet::RemovePage(CChildPropertyPage* page) {
  const int at = indexOf(page);
  // An unknown page gives -1 and is ignored; removeTab does not delete the page widget.
  if (at >= 0) removeTab(at);
}

CChildPropertyPage* CChildPropertySheet::ActivePage() const {
  // Null while the sheet has no tabs.
  return qobject_cast<CChildPropertyPage*>(currentWidget());
}
