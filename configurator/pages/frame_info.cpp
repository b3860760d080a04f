#include "configurator/pages/frame_info.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "config_record/display_texts.h"
#include "configurator/app/logger.h"

namespace {

// The in-place cell editor: digits only.
class DigitsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("ctl1329"));
    editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor));
    return editor;
  }
};

void Fill(QComboBox* combo, zq::record::texts::TextList list) {
  for (std::string_view text : list) combo->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

QComboBox* Named(QComboBox* combo, int id) {
  combo->setObjectName(QStringLiteral("ctl%1").arg(id));
  return combo;
}

int IndexOrNone(unsigned code, int count) { return static_cast<int>(code) < count ? static_cast<int>(code) : -1; }

}  // namespace

FrameInfo::FrameInfo(const QString& caption, zq::record::Speed speed, QWidget* parent)
    : CChildPropertyPage(caption, 0, parent), speed_(speed) {
  setObjectName(QStringLiteral("FrameInfo"));
  auto* layout = new QVBoxLayout(this);
  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName(QStringLiteral("ctl1324"));
  table_->setHorizontalHeaderLabels({QStringLiteral("SN"), QStringLiteral("Resolution(width)"),
                                     QStringLiteral("Resolution(height)"), QStringLiteral("Pixel Clock"),
                                     QStringLiteral("FPS")});
  const int widths[kColumns] = {40, 110, 110, 102, 50};
  for (int c = 0; c < kColumns; ++c) table_->setColumnWidth(c, widths[c]);
  table_->verticalHeader()->hide();
  table_->setShowGrid(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::DoubleClicked);
  table_->setItemDelegate(new DigitsDelegate(table_));
  layout->addWidget(table_, 1);

  auto* form = new QFormLayout();
  format_ = Named(new QComboBox(this), 1161);
  for (const zq::record::FormatEntry& entry : zq::record::FormatTable()) {
    format_->addItem(QString::fromUtf8(entry.list_text.data(), static_cast<int>(entry.list_text.size())));
  }
  bits_box_ = new QLineEdit(this);
  bits_box_->setObjectName(QStringLiteral("ctl1162"));
  bits_box_->setEnabled(false);
  primaries_ = Named(new QComboBox(this), 1163);
  transfer_ = Named(new QComboBox(this), 1164);
  matrix_ = Named(new QComboBox(this), 1165);
  Fill(primaries_, zq::record::texts::kColorPrimaries);
  Fill(transfer_, zq::record::texts::kTransferCharacteristics);
  Fill(matrix_, zq::record::texts::kMatrixCoefficients);
  form->addRow(QStringLiteral("FCC"), format_);
  form->addRow(QStringLiteral("Bits Per Pixel"), bits_box_);
  form->addRow(QStringLiteral("Color Primaries"), primaries_);
  form->addRow(QStringLiteral("Transfer Characteristics"), transfer_);
  form->addRow(QStringLiteral("Matrix Coefficients"), matrix_);
  layout->addLayout(form);

  format_->setCurrentIndex(0);
  PushMembers();
  BuildRows(static_cast<int>(zq::record::RowsPerFrameTable(IsCurrentLayout() ? zq::record::Layout::kCurrent
                                                                             : zq::record::Layout::kLegacy)));
  connect(format_, &QComboBox::activated, this, [this] { OnFormatChanged(); });
}

void FrameInfo::BuildRows(int rows) {
  table_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    auto* number = new QTableWidgetItem(QString::asprintf("%d", r + 1));
    number->setFlags(number->flags() & ~Qt::ItemIsEditable);
    table_->setItem(r, 0, number);
    for (int c = 1; c < kColumns; ++c) table_->setItem(r, c, new QTableWidgetItem());
  }
}

void FrameInfo::PushMembers() {
  bits_box_->setText(QString::number(bits_per_pixel_));
  primaries_->setCurrentIndex(IndexOrNone(color_primaries_, primaries_->count()));
  transfer_->setCurrentIndex(IndexOrNone(transfer_characteristics_, transfer_->count()));
  matrix_->setCurrentIndex(IndexOrNone(matrix_coefficients_, matrix_->count()));
}

void FrameInfo::OnFormatChanged() {
  const int index = format_->currentIndex();
  if (index < 0) return;
  bits_per_pixel_ = zq::record::FormatTable()[static_cast<std::size_t>(index)].bits_per_pixel;
  LogLine(false, false, "OnCbnSelchangeComboFcc: %d, %d", static_cast<int>(bits_per_pixel_), index);
  PushMembers();
}

void FrameInfo::StoreSection(zq::record::ConfigRecord& record, int channel) {
  zq::record::FrameSectionInput input;
  if (format_->currentIndex() >= 0) input.format_index = format_->currentIndex();
  input.bits_per_pixel = bits_per_pixel_;
  input.color_primaries = primaries_->currentIndex() >= 0 ? static_cast<std::uint8_t>(primaries_->currentIndex()) : color_primaries_;
  input.transfer_characteristics =
      transfer_->currentIndex() >= 0 ? static_cast<std::uint8_t>(transfer_->currentIndex()) : transfer_characteristics_;
  input.matrix_coefficients = matrix_->currentIndex() >= 0 ? static_cast<std::uint8_t>(matrix_->currentIndex()) : matrix_coefficients_;
  for (int r = 0; r < table_->rowCount(); ++r) {
    auto cell = [&](int c) {
      const QTableWidgetItem* item = table_->item(r, c);
      return zq::record::ParseCellInteger(item != nullptr ? item->text().toStdString() : std::string());
    };
    input.rows.push_back(zq::record::FrameRowCells{cell(1), cell(2), cell(3), cell(4)});
  }
  zq::record::StoreFrameSection(record, channel, speed_, input);
}

void FrameInfo::LoadSection(const zq::record::ConfigRecord& record, int channel) {
  const zq::record::FrameSectionDisplay display = zq::record::LoadFrameSection(record, channel, speed_);
  if (table_->rowCount() != static_cast<int>(display.rows.size())) BuildRows(static_cast<int>(display.rows.size()));
  if (display.format_index) format_->setCurrentIndex(*display.format_index);
  bits_per_pixel_ = display.bits_per_pixel;
  color_primaries_ = display.color_primaries;
  transfer_characteristics_ = display.transfer_characteristics;
  matrix_coefficients_ = display.matrix_coefficients;
  for (int r = 0; r < static_cast<int>(display.rows.size()); ++r) {
    const zq::record::FrameRowDisplay& row = display.rows[static_cast<std::size_t>(r)];
    const std::optional<std::uint32_t> cells[4] = {row.width, row.height, row.pixel_clock, row.fps};
    for (int c = 0; c < 4; ++c) {
      if (cells[c]) table_->item(r, c + 1)->setText(QString::number(*cells[c]));
    }
  }
  PushMembers();
}
