// SPDX-License-Identifier: MIT
// ConfigSheet: a sheet of record pages shown as tabs. The main window ("Orvane") is one, without
// buttons, with a status line and a modified mark in its title; the "Buffer Settings" sheet is
// another, with OK and Cancel.
//
// The main window never acts on Enter or Escape by itself: Enter in a field does not press a
// button and Escape does not close the window. Closing asks its close guard first.
#pragma once

#include <QDialog>
#include <functional>

class QTabWidget;
class QVBoxLayout;

namespace orvane {

class PropertyPage;
class ElidedLabel;

class ConfigSheet : public QDialog {
    Q_OBJECT
public:
    // The main window opens at this size; below its minimum the pages scroll.
    static constexpr int kDefaultWidth = 860;
    static constexpr int kDefaultHeight = 750;

    ConfigSheet(const QString &caption, bool keep_ok_cancel, QWidget *parent = nullptr);
    ~ConfigSheet() override;

    void AddPage(PropertyPage *page);
    // Removes and deletes the last page.
    void RemoveLastPage();
    int PageCount() const;
    PropertyPage *Page(int index) const;
    int ActiveIndex() const;
    void SetActivePage(int index);

    // The main window's status line: the outcome of the last operation.
    void ShowStatus(const QString &text);
    // Asked before the window closes; false keeps it open.
    void SetCloseGuard(std::function<bool()> guard) { close_guard_ = std::move(guard); }

    QTabWidget *tabs() const { return tabs_; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QVBoxLayout *sheet_layout() const { return layout_; }

private:
    bool main_window_;
    QTabWidget *tabs_;
    QVBoxLayout *layout_;
    ElidedLabel *status_ = nullptr;
    std::function<bool()> close_guard_;
};

} // namespace orvane
