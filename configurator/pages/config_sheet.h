// ConfigSheet: a sheet of record pages shown as tabs. The main window ("Orvane") is one, without
// buttons; the "Buffer Settings" sheet is another, with OK and Cancel.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class CChildPropertyPage;
class QTabWidget;

class ConfigSheet : public QDialog {
  Q_OBJECT
 public:
  ConfigSheet(const QString& caption, bool keep_ok_cancel, QWidget* parent = nullptr);
  ~ConfigSheet() override;

  void AddPage(CChildPropertyPage* page);
  // Removes and deletes the last page.
  void RemoveLastPage();
  int PageCount() const;
  CChildPropertyPage* Page(int index) const;
  int ActiveIndex() const;
  void SetActivePage(int index);

  // Set when an input or output file was named on the command line.
  bool command_line_flag = false;
  std::optional<std::string> input_file;
  std::optional<std::string> output_file;

  // The program's main sheet, or null when there is none.
  static ConfigSheet* Main();
  static void SetMain(ConfigSheet* sheet);

 private:
  QTabWidget* tabs_;
};
