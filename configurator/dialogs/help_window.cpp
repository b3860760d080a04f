// SPDX-License-Identifier: MIT
#include "configurator/dialogs/help_window.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace orvane {

// Shows a Markdown guide in a text browser and finds that guide on disk. The window takes whatever
// path it is given, so the caller looks the guide up first and handles the case where there is
// none. Links to outside addresses open in the desktop's own programs instead of replacing the
// guide.
HelpWindow::HelpWindow(const QString &path, QWidget *parent)
    : QDialog(parent), browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Orvane Help"));
    browser_->setObjectName(QStringLiteral("helpText"));
    browser_->setAccessibleName(QStringLiteral("User guide"));
    browser_->setOpenExternalLinks(true);
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()),
                        QTextDocument::MarkdownResource);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(820, 640);
}

namespace {

QStringList GuideCandidates() {
    return {QDir(QCoreApplication::applicationDirPath())
                .absoluteFilePath(QStringLiteral("../share/orvane/orvane.md")),
            QStringLiteral(ORVANE_GUIDE_PATH)};
}

} // namespace

std::optional<QString> InstalledGuide() {
    for (const QString &candidate : GuideCandidates()) {
        // isFile() also rejects a directory of that name; canonicalFilePath() then resolves the
        // ".." and symbolic links.
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return std::nullopt;
}

QString InstalledGuidePlace() {
    return QStringLiteral(ORVANE_GUIDE_PATH);
}

} // namespace orvane
