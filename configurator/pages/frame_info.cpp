// SPDX-License-Identifier: MIT
#include "configurator/pages/frame_info.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config_record/display_texts.h"
#include "config_record/frame_tables.h"
#include "configurator/app/logger.h"
#include "configurator/device/record_store.h"
#include "configurator/pages/edit_signals.h"

namespace {

// The in-place cell editor: digits only.
class DigitsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
        auto *editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("ctl1329"));
        editor->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor));
        return editor;
    }
};

void Fill(QComboBox *combo, zq::record::texts::TextList list) {
    for (std::string_view text : list)
        combo->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

QComboBox *Named(QComboBox *combo, int id) {
    combo->setObjectName(QStringLiteral("ctl%1").arg(id));
    return combo;
}

const char *const kHeadings[FrameInfo::kColumns] = {"SN", "Resolution(width)", "Resolution(height)",
                                                    "Pixel Clock", "FPS"};

// A list shows the record's code, or no entry with the code named when it has none.
void Select(QComboBox *list, int index, const QString &none) {
    list->setCurrentIndex(index);
    list->setPlaceholderText(index < 0 ? none : QString());
}

} // namespace

FrameInfo::FrameInfo(const QString &caption, zq::record::Speed speed, QWidget *parent)
    : CChildPropertyPage(caption, 0, parent), speed_(speed) {
    setObjectName(QStringLiteral("FrameInfo"));
    QWidget *body = ScrollingBody();
    auto *layout = new QVBoxLayout(body);
    table_ = new QTableWidget(0, kColumns, body);
    table_->setObjectName(QStringLiteral("ctl1324"));
    QStringList headings;
    for (const char *heading : kHeadings)
        headings << QString::fromLatin1(heading);
    table_->setHorizontalHeaderLabels(headings);
    const int widths[kColumns] = {40, 110, 110, 102, 50};
    // At least as wide as the heading, so that no heading is cut.
    for (int c = 0; c < kColumns; ++c) {
        table_->setColumnWidth(c, std::max(widths[c], table_->horizontalHeader()->sectionSizeHint(c)));
    }
    table_->verticalHeader()->hide();
    table_->setShowGrid(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::DoubleClicked);
    table_->setItemDelegate(new DigitsDelegate(table_));
    table_->setMinimumHeight(120);
    layout->addWidget(table_, 1);

    auto *form = new QFormLayout();
    format_ = Named(new QComboBox(body), 1161);
    for (const zq::record::FormatEntry &entry : zq::record::FormatTable()) {
        format_->addItem(QString::fromUtf8(entry.list_text.data(), static_cast<int>(entry.list_text.size())));
    }
    bits_box_ = new QLineEdit(body);
    bits_box_->setObjectName(QStringLiteral("ctl1162"));
    bits_box_->setEnabled(false);
    primaries_ = Named(new QComboBox(body), 1163);
    transfer_ = Named(new QComboBox(body), 1164);
    matrix_ = Named(new QComboBox(body), 1165);
    Fill(primaries_, zq::record::texts::kColorPrimaries);
    Fill(transfer_, zq::record::texts::kTransferCharacteristics);
    Fill(matrix_, zq::record::texts::kMatrixCoefficients);
    form->addRow(QStringLiteral("FCC"), format_);
    form->addRow(QStringLiteral("Bits Per Pixel"), bits_box_);
    form->addRow(QStringLiteral("Color Primaries"), primaries_);
    form->addRow(QStringLiteral("Transfer Characteristics"), transfer_);
    form->addRow(QStringLiteral("Matrix Coefficients"), matrix_);
    layout->addLayout(form);

    // Before any record: format 0 with the bits per pixel the Controls page sets, and the proposed
    // colour codes.
    format_->setCurrentIndex(0);
    bits_box_->setText(QStringLiteral("0"));
    primaries_->setCurrentIndex(1);
    transfer_->setCurrentIndex(1);
    matrix_->setCurrentIndex(4);
    BuildRows(static_cast<int>(zq::record::RowsPerFrameTable(
        Records().is_current_layout() ? zq::record::Layout::kCurrent : zq::record::Layout::kLegacy)));
    connect(format_, &QComboBox::activated, this, [this] { OnFormatChanged(); });
    WatchEdits(this);
}

void FrameInfo::BuildRows(int rows) {
    table_->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        auto *number = new QTableWidgetItem(QString::asprintf("%d", r + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        table_->setItem(r, 0, number);
        for (int c = 1; c < kColumns; ++c)
            table_->setItem(r, c, new QTableWidgetItem());
    }
}

void FrameInfo::SetBitsPerPixel(std::uint32_t bits) {
    bits_box_->setText(QString::number(bits));
}

void FrameInfo::OnFormatChanged() {
    const int index = format_->currentIndex();
    if (index < 0)
        return;
    const std::uint8_t bits = zq::record::FormatTable()[static_cast<std::size_t>(index)].bits_per_pixel;
    LogLine(false, false, "OnCbnSelchangeComboFcc: %d, %d", static_cast<int>(bits), index);
    SetBitsPerPixel(bits);
}

zq::record::FrameSectionView FrameInfo::ShownView() const {
    zq::record::FrameSectionView view;
    view.format_index = format_->currentIndex();
    view.bits_per_pixel = bits_box_->text().toStdString();
    view.color_primaries = primaries_->currentIndex();
    view.transfer_characteristics = transfer_->currentIndex();
    view.matrix_coefficients = matrix_->currentIndex();
    for (int r = 0; r < table_->rowCount(); ++r) {
        zq::record::FrameCells cells;
        for (int c = 0; c < zq::record::kFrameCellColumns; ++c) {
            const QTableWidgetItem *item = table_->item(r, c + 1);
            cells[static_cast<std::size_t>(c)] = item != nullptr ? item->text().toStdString() : std::string();
        }
        view.rows.push_back(cells);
    }
    return view;
}

std::optional<PageProblem> FrameInfo::StoreSection(zq::record::ConfigRecord &record, int channel) {
    const auto error = zq::record::ApplyFrameSection(record, channel, speed_, ShownView());
    if (!error)
        return std::nullopt;
    using zq::record::FrameField;
    switch (static_cast<FrameField>(error->field)) {
    case FrameField::kFormat:
        return ProblemAt(format_, QStringLiteral("FCC"), *error);
    case FrameField::kBitsPerPixel:
        return ProblemAt(bits_box_, QStringLiteral("Bits Per Pixel"), *error);
    case FrameField::kColorPrimaries:
        return ProblemAt(primaries_, QStringLiteral("Color Primaries"), *error);
    case FrameField::kTransferCharacteristics:
        return ProblemAt(transfer_, QStringLiteral("Transfer Characteristics"), *error);
    case FrameField::kMatrixCoefficients:
        return ProblemAt(matrix_, QStringLiteral("Matrix Coefficients"), *error);
    case FrameField::kCell:
        break;
    }
    const int column = std::max(error->column, 0) + 1;
    PageProblem problem = ProblemAt(
        table_, QStringLiteral("%1, row %2").arg(QString::fromLatin1(kHeadings[column])).arg(error->row + 1),
        *error);
    problem.row = error->row;
    problem.column = column;
    return problem;
}

void FrameInfo::LoadSection(const zq::record::ConfigRecord &record, int channel) {
    const zq::record::FrameSectionView view = zq::record::ViewFrameSection(record, channel, speed_);
    if (table_->rowCount() != static_cast<int>(view.rows.size()))
        BuildRows(static_cast<int>(view.rows.size()));
    for (int r = 0; r < static_cast<int>(view.rows.size()); ++r) {
        for (int c = 0; c < zq::record::kFrameCellColumns; ++c) {
            table_->item(r, c + 1)->setText(
                QString::fromStdString(view.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
        }
    }
    const zq::record::FormatHeader header = zq::record::GetFormatHeader(record, channel, speed_);
    Select(format_, view.format_index, QString::fromStdString(zq::record::UnlistedFourccText(header.fourcc)));
    bits_box_->setText(QString::fromStdString(view.bits_per_pixel));
    Select(primaries_, view.color_primaries, QStringLiteral("code %1").arg(header.color_primaries));
    Select(transfer_, view.transfer_characteristics,
           QStringLiteral("code %1").arg(header.transfer_characteristics));
    Select(matrix_, view.matrix_coefficients, QStringLiteral("code %1").arg(header.matrix_coefficients));
}
