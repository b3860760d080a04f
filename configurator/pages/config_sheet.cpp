#include "configurator/pages/config_sheet.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "configurator/pages/child_property_page.h"

namespace {
ConfigSheet* g_main = nullptr;
}  // namespace

ConfigSheet* ConfigSheet::Main() { return g_main; }
void ConfigSheet::SetMain(ConfigSheet* sheet) { g_main = sheet; }

ConfigSheet::ConfigSheet(const QString& caption, bool keep_ok_cancel, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
  setWindowTitle(caption);
  setObjectName(QStringLiteral("configSheet"));
  tabs_->setObjectName(QStringLiteral("sheetTabs"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  if (keep_ok_cancel) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }
}

ConfigSheet::~ConfigSheet() {
  if (g_main == this) g_main = nullptr;
}

void ConfigSheet::AddPage(CChildPropertyPage* page) { tabs_->addTab(page, page->caption()); }

void ConfigSheet::RemoveLastPage() {
  const int last = tabs_->count() - 1;
  if (last < 0) return;
  QWidget* page = tabs_->widget(last);
  tabs_->removeTab(last);
  page->deleteLater();
}

int ConfigSheet::PageCount() const { return tabs_->count(); }

CChildPropertyPage* ConfigSheet::Page(int index) const {
  return qobject_cast<CChildPropertyPage*>(tabs_->widget(index));
}

int ConfigSheet::ActiveIndex() const { return tabs_->currentIndex(); }
void ConfigSheet::SetActivePage(int index) { tabs_->setCurrentIndex(index); }
