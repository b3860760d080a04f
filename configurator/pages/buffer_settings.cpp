#include "configurator/pages/buffer_settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "config_record/buffer_allocation.h"
#include "config_record/display_texts.h"
#include "configurator/app/user_prompts.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/config_sheet.h"

namespace {

void Fill(QComboBox* combo, zq::record::texts::TextList list) {
  for (std::string_view text : list) combo->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

}  // namespace

BuffSettings::BuffSettings(int channels, QWidget* parent)
    : CChildPropertyPage(QStringLiteral("Buffer Settings"), 0, parent) {
  setObjectName(QStringLiteral("BuffSettings"));
  auto* grid = new QGridLayout(this);
  const zq::record::Allocation start = zq::record::ProposedAllocation(channels);
  for (int c = 0; c < 4; ++c) {
    burst_[c] = new QComboBox(this);
    burst_[c]->setObjectName(QStringLiteral("ctl%1").arg(1301 + c));
    Fill(burst_[c], zq::record::texts::kBurstBuffer);
    burst_[c]->setCurrentIndex(zq::record::BurstCodeToIndex(start.burst[c]).value_or(0));
    fifo_[c] = new QComboBox(this);
    fifo_[c]->setObjectName(QStringLiteral("ctl%1").arg(1297 + c));
    Fill(fifo_[c], zq::record::texts::kFifoBuffer);
    fifo_[c]->setCurrentIndex(zq::record::FifoCodeToIndex(start.fifo[c]).value_or(0));
    grid->addWidget(new QLabel(QStringLiteral("Channel %1 Burst Buffer").arg(c + 1), this), c, 0);
    grid->addWidget(burst_[c], c, 1);
    grid->addWidget(new QLabel(QStringLiteral("Channel %1 FIFO Buffer").arg(c + 1), this), c, 2);
    grid->addWidget(fifo_[c], c, 3);
    connect(burst_[c], &QComboBox::currentIndexChanged, this, [this] { OnBurstChanged(); });
    connect(fifo_[c], &QComboBox::currentIndexChanged, this, [this] { OnFifoChanged(); });
  }
  burst_total_box_ = new QLineEdit(QString::number(burst_total_), this);
  burst_total_box_->setObjectName(QStringLiteral("ctl1306"));
  burst_total_box_->setEnabled(false);
  fifo_total_box_ = new QLineEdit(QString::number(fifo_total_), this);
  fifo_total_box_->setObjectName(QStringLiteral("ctl1307"));
  fifo_total_box_->setEnabled(false);
  grid->addWidget(new QLabel(QStringLiteral("Total Size"), this), 4, 0);
  grid->addWidget(burst_total_box_, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("Total Size"), this), 4, 2);
  grid->addWidget(fifo_total_box_, 4, 3);
  grid->addWidget(new QLabel(QStringLiteral("Cannot exceed 16384"), this), 5, 1);
  grid->addWidget(new QLabel(QStringLiteral("Cannot exceed 16384"), this), 5, 3);
}

int BuffSettings::burst_index(int channel) const { return burst_.at(static_cast<std::size_t>(channel))->currentIndex(); }
int BuffSettings::fifo_index(int channel) const { return fifo_.at(static_cast<std::size_t>(channel))->currentIndex(); }

void BuffSettings::OnBurstChanged() {
  int total = 0;
  for (QComboBox* list : burst_) total += static_cast<int>(zq::record::BurstIndexBytes(list->currentIndex()));
  burst_total_ = total;
  burst_total_box_->setText(QString::number(total));
}

void BuffSettings::OnFifoChanged() {
  int total = 0;
  for (QComboBox* list : fifo_) total += static_cast<int>(zq::record::FifoIndexBytes(list->currentIndex()));
  fifo_total_ = total;
  fifo_total_box_->setText(QString::number(total));
}

void BuffSettings::Apply() {
  if (burst_total_ != 16384 || fifo_total_ != 16384) {
    Prompts().Message(this, QStringLiteral("Invalid Buffer settings, discarding the changes"),
                      QStringLiteral("Buffer Settings"), PromptIcon::kNone);
    return;
  }
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet == nullptr) return;
  for (int i = 1; i < sheet->PageCount() && i <= 4; ++i) {
    if (auto* channel = qobject_cast<ChannelConfig*>(sheet->Page(i))) {
      channel->settings()->SetBufferIndices(burst_index(i - 1), fifo_index(i - 1));
    }
  }
}

void OpenBufferSettings(int channels) {
  ConfigSheet dialog(QStringLiteral("Buffer Settings"), true, ConfigSheet::Main());
  auto* page = new BuffSettings(channels);
  dialog.AddPage(page);
  if (Prompts().RunDialog(dialog) == QDialog::Accepted) page->Apply();
}
