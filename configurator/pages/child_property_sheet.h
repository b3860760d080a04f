// CChildPropertySheet: a sheet of pages nested inside a record page, shown as tabs.
#pragma once

#include <QTabWidget>

class CChildPropertyPage;

class CChildPropertySheet : public QTabWidget {
  Q_OBJECT
 public:
  explicit CChildPropertySheet(QWidget* parent = nullptr);

  void AddPage(CChildPropertyPage* page);
  void RemovePage(CChildPropertyPage* page);
  CChildPropertyPage* ActivePage() const;
};
