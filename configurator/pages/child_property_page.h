// CChildPropertyPage: the base of every record page. It may hold a nested sheet of child pages
// (placed inside a group box of the page, or filling the page), and it carries the operations
// that move the record between the chip, files and all pages of the main sheet.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "config_record/record.h"

class CChildPropertySheet;
class QGroupBox;

class CChildPropertyPage : public QWidget {
  Q_OBJECT
 public:
  CChildPropertyPage(const QString& caption, int number, QWidget* parent = nullptr);

  const QString& caption() const { return caption_; }
  int number() const { return number_; }

  // Operations on the whole main sheet; 0 for success, 1 for failure.
  virtual int WriteToDevice();
  virtual int ReadFromDevice();
  virtual int RefreshPages();
  virtual int SaveToFile(const QString& path);
  virtual int ReadFromFile(const QString& path);
  virtual bool IsCurrentLayout() const;

  // The page's controls into the record and back. Store answers false when a check of the page
  // stopped it. The base has no fields.
  virtual bool StoreCurrent(zq::record::ConfigRecord& record);
  virtual bool StoreLegacy(zq::record::ConfigRecord& record);
  virtual void LoadCurrent(const zq::record::ConfigRecord& record);
  virtual void LoadLegacy(const zq::record::ConfigRecord& record);

  // Stores or loads through the layout flag.
  bool Store(zq::record::ConfigRecord& record);
  void Load(const zq::record::ConfigRecord& record);

  // The active child's controls into its members; false when a range check failed.
  virtual bool SaveControls();

  CChildPropertySheet* child_sheet() const { return child_sheet_; }
  const std::vector<CChildPropertyPage*>& child_pages() const { return children_; }

 protected:
  // Adds a child page; pages are shown in the order they were added.
  void AddChildPage(CChildPropertyPage* page);
  void RemoveChildPage(CChildPropertyPage* page);
  // Builds the nested sheet inside `placeholder` (or filling the page when null) and selects
  // child page 0. Called by a page once its own controls exist.
  void PlaceChildSheet(QGroupBox* placeholder);


 private:
  QString caption_;
  int number_;
  CChildPropertySheet* child_sheet_ = nullptr;
  std::vector<CChildPropertyPage*> children_;
};
