// SPDX-License-Identifier: MIT
// HelpWindow ("Orvane Help"): the user guide, rendered from the Markdown file the package
// installs, with its pictures. It stays open beside the main window.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QTextBrowser;

namespace orvane {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the guide at `path` (a Markdown file; its pictures are looked up next to it).
    explicit HelpWindow(const QString &path, QWidget *parent = nullptr);

    QTextBrowser *browser() const { return browser_; }

private:
    QTextBrowser *browser_;
};

// Where the installed guide is: next to the program's data (share/orvane/orvane.md beside the
// bin directory it runs from), or where it was installed to; nothing when neither exists.
std::optional<QString> InstalledGuide();
// Where the guide is looked for, for a message when it is missing.
QString InstalledGuidePlace();

} // namespace orvane
