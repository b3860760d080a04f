// SPDX-License-Identifier: MIT
#include "configurator/pages/frame_info.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config_record/display_texts.h"
#include "config_record/field_catalogue.h"
#include "config_record/frame_edit.h"
#include "config_record/frame_rate.h"
#include "config_record/frame_tables.h"
#include "configurator/app/logger.h"
#include "configurator/device/record_controller.h"
#include "configurator/pages/field_widgets.h"
#include "configurator/pages/record_field.h"

namespace orvane {

namespace {

// The in-place cell editor: digits, and in the FPS column one decimal point.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // No other override is needed to move the text: the base class reads and writes an editor
    // through its user property, which for a QLineEdit is its text. The validator limits the
    // characters, not the range of the value.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override {
        auto *editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("frameCellEditor"));
        DigitsOnly(editor, index.column() == FrameInfo::kFpsColumn);
        return editor;
    }
};

// The table's headings: the row number, then the catalogue's labels of a row's fields.
QString Heading(int column) {
    // Column 0 has no catalogue entry, so table columns 1 to 4 take labels 0 to 3.
    if (column == 0)
        return QStringLiteral("SN");
    const std::string_view label = zq::record::FrameRowLabels()[static_cast<std::size_t>(column - 1)].label;
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// The catalogue's label of a format field (FrameField and the catalogue both go in the JSON form's order).
QString FormatLabel(zq::record::FrameField field) {
    const std::string_view label = zq::record::FrameFormatLabels()[static_cast<std::size_t>(field)].label;
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}
// In column order. The last tip also serves an FPS cell whose text does not parse as a rate.
const char *const kHeadingTips[FrameInfo::kColumns] = {
    "Row number.", "Frame width in pixels: 1 to 65535.", "Frame height in pixels: 1 to 65535.",
    "Pixel clock: 1 to 4294967295.",
    ("Frames per second: above 0 and at most 1000, with decimals (29.97); stored as the frame interval "
     "in 100 ns units.")};

// A list shows the record's code, or no entry with the code named when it has none.
void Select(QComboBox *list, int index, const QString &none) {
    // Index -1 clears the selection, and the list then shows its placeholder. The placeholder is
    // emptied again for a listed code, so no old code name lingers.
    list->setCurrentIndex(index);
    list->setPlaceholderText(index < 0 ? none : QString());
}

QComboBox *NamedList(QWidget *parent, const char *name) {
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    return list;
}

} // namespace

// Sets up the table and, below it, the format fields, without reading a record: LoadSection fills
// them and StoreSection reads them back. The speed is fixed here for the life of the page, while
// the channel comes with each load or store.
FrameInfo::FrameInfo(RecordController &controller, const QString &caption, zq::record::Speed speed,
                     QWidget *parent)
    : PropertyPage(caption, 0, parent), controller_(controller), speed_(speed) {
    setObjectName(QStringLiteral("FrameInfo"));
    QWidget *body = ScrollingBody();
    auto *layout = new QVBoxLayout(body);
    table_ = new QTableWidget(0, kColumns, body);
    table_->setObjectName(QStringLiteral("frameTable"));
    QStringList headings;
    for (int c = 0; c < kColumns; ++c)
        headings << Heading(c);
    table_->setHorizontalHeaderLabels(headings);
    // The heading items exist only once setHorizontalHeaderLabels() has made them, so the tips
    // must come after it.
    for (int c = 0; c < kColumns; ++c)
        table_->horizontalHeaderItem(c)->setToolTip(QString::fromLatin1(kHeadingTips[c]));
    const int widths[kColumns] = {40, 110, 110, 102, 80};
    // At least as wide as the heading, so that no heading is cut.
    for (int c = 0; c < kColumns; ++c)
        table_->setColumnWidth(c, std::max(widths[c], table_->horizontalHeader()->sectionSizeHint(c)));
    // Column 0 already numbers the rows.
    table_->verticalHeader()->hide();
    table_->setShowGrid(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // CurrentChanged opens the editor as soon as a cell becomes current, so moving through the
    // table with the keyboard goes straight into editing.
    table_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // A view does not take ownership of its delegate; the table as parent is what deletes it.
    table_->setItemDelegate(new CellDelegate(table_));
    table_->setMinimumHeight(120);
    // As wide as its columns and a scroll bar, and no wider: a wide window gets no empty band.
    int table_width = 2 * table_->frameWidth() + table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // Adds up the final widths, so this has to follow the loop that sets them.
    for (int c = 0; c < kColumns; ++c)
        table_width += table_->columnWidth(c);
    table_->setMaximumWidth(table_width);
    RecordField(
        table_, QStringLiteral("frame table"),
        QStringLiteral("Frame sizes of this format: width and height (1 to 65535 pixels), pixel clock (1 to "
                       "4294967295) and FPS (above 0 and at most 1000, with decimals). A row holds all "
                       "four values or none."));
    layout->addWidget(table_, 1);

    auto *form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    format_ = NamedList(body, "fourcc");
    // Entries go in table order, which lets OnFormatChanged use the list index as an index into
    // FormatTable(). Adding the first entry also selects it, hence the reset to -1 further down.
    for (const zq::record::FormatEntry &entry : zq::record::FormatTable())
        format_->addItem(Text(entry.list_text));
    bits_box_ = new QLineEdit(body);
    bits_box_->setObjectName(QStringLiteral("bitsPerPixel"));
    // Not open to typing: its text comes from the chosen format or from the loaded record.
    bits_box_->setEnabled(false);
    FitBoxTo(bits_box_, WidestDecimal(1, false));
    primaries_ = NamedList(body, "colorPrimaries");
    transfer_ = NamedList(body, "transferCharacteristics");
    matrix_ = NamedList(body, "matrixCoefficients");
    Fill(primaries_, zq::record::texts::kColorPrimaries);
    Fill(transfer_, zq::record::texts::kTransferCharacteristics);
    Fill(matrix_, zq::record::texts::kMatrixCoefficients);
    RecordField(format_, FormatLabel(zq::record::FrameField::kFormat),
                QStringLiteral("Pixel format (FourCC) of the frames; choosing one sets its bits per pixel."));
    RecordField(bits_box_, FormatLabel(zq::record::FrameField::kBitsPerPixel),
                QStringLiteral("Bits per pixel of the format, 0 to 255; follows FCC."));
    RecordField(primaries_, FormatLabel(zq::record::FrameField::kColorPrimaries),
                QStringLiteral("Colour primaries code of the format."));
    RecordField(transfer_, FormatLabel(zq::record::FrameField::kTransferCharacteristics),
                QStringLiteral("Transfer characteristics code of the format."));
    RecordField(matrix_, FormatLabel(zq::record::FrameField::kMatrixCoefficients),
                QStringLiteral("Matrix coefficients code of the format."));
    // Must follow the filling of all four lists, since their widths are taken from their entries.
    for (QComboBox *list : {format_, primaries_, transfer_, matrix_})
        FitListToEntries(list);
    form->addRow(FormatLabel(zq::record::FrameField::kFormat), format_);
    form->addRow(FormatLabel(zq::record::FrameField::kBitsPerPixel), bits_box_);
    form->addRow(FormatLabel(zq::record::FrameField::kColorPrimaries), primaries_);
    form->addRow(FormatLabel(zq::record::FrameField::kTransferCharacteristics), transfer_);
    form->addRow(FormatLabel(zq::record::FrameField::kMatrixCoefficients), matrix_);
    layout->addLayout(form);

    // Before any record: nothing selected and nothing in the cells.
    for (QComboBox *list : {format_, primaries_, transfer_, matrix_})
        list->setCurrentIndex(-1);
    // Gives the table its rows before any record is loaded. LoadSection rebuilds them if a record
    // brings another number.
    BuildRows(static_cast<int>(zq::record::RowsPerFrameTable(
        controller_.IsCurrentLayout() ? zq::record::Layout::kCurrent : zq::record::Layout::kLegacy)));
    // activated is emitted for a person's choice, not for setCurrentIndex(). Loading a record
    // therefore keeps the bits per pixel it holds, even where they differ from the format table's
    // value.
    connect(format_, &QComboBox::activated, this, [this] { OnFormatChanged(); });
    // Keeps the interval tip in step with typed and loaded rates; the other columns have no such
    // tip.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == kFpsColumn)
            ShowInterval(item->row());
    });
}

void FrameInfo::BuildRows(int rows) {
    // Placing items would emit itemChanged for each cell and so pass for edits. The model's own
    // signals are not blocked, so the view still updates.
    const QSignalBlocker quiet(table_);
    table_->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        auto *number = new QTableWidgetItem(QString::asprintf("%d", r + 1));
        // Without this the row number could be typed over like any other cell.
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        table_->setItem(r, 0, number);
        // Every cell gets an item, which lets LoadSection set texts without a null test. On a
        // rebuild setItem() replaces the old items, so earlier texts are lost and have to be
        // filled in again.
        for (int c = 1; c < kColumns; ++c)
            table_->setItem(r, c, new QTableWidgetItem());
    }
}

// The FPS cell tells the interval its rate is stored as.
void FrameInfo::ShowInterval(int row) {
    QTableWidgetItem *cell = table_->item(row, kFpsColumn);
    if (cell == nullptr)
        return;
    // The text may be empty or half a number; with no interval the general FPS tip is shown. A
    // rate of 25, for example, means an interval of 400000, as a second has 10,000,000 units of
    // 100 ns.
    const std::optional<std::uint32_t> interval = zq::record::ParseFrameRate(cell->text().toStdString());
    const QString tip =
        interval ? QStringLiteral("Stored as the frame interval %1 (in 100 ns units).").arg(*interval)
                 : QString::fromLatin1(kHeadingTips[kFpsColumn]);
    // Both calls below change the item and would emit itemChanged, which would lead back into this
    // method and count as an edit.
    const QSignalBlocker quiet(table_);
    // The tip is held under two roles, so change both together.
    cell->setData(kCellTipRole, tip);
    cell->setToolTip(tip);
}

void FrameInfo::SetBitsPerPixel(std::uint32_t bits) {
    bits_box_->setText(QString::number(bits));
}

void FrameInfo::OnFormatChanged() {
    const int index = format_->currentIndex();
    // With nothing selected the index is -1, which the cast below would turn into a huge position.
    if (index < 0)
        return;
    const std::uint8_t bits = zq::record::FormatTable()[static_cast<std::size_t>(index)].bits_per_pixel;
    controller_.logger().Log(false, false, "OnCbnSelchangeComboFcc: %d, %d", static_cast<int>(bits), index);
    // Setting the box is what changes the value to be stored, because ShownView reads the bits
    // back from its text.
    SetBitsPerPixel(bits);
}

// Takes the controls as they stand: lists as indexes, with -1 for no selection, and the bits and
// cells as unparsed text. Nothing is judged here; StoreSection hands the result to
// ApplyFrameSection and gets the errors from there.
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
            // The row number in column 0 is not part of the data, so data column 0 is table column
            // 1.
            const QTableWidgetItem *item = table_->item(r, c + 1);
            cells[static_cast<std::size_t>(c)] = item != nullptr ? item->text().toStdString() : std::string();
        }
        view.rows.push_back(cells);
    }
    return view;
}

// Hands the shown values to ApplyFrameSection and ties each error it returns to the control it
// belongs to, with that control's label. An empty result means that no error was reported.
std::vector<FieldProblem> FrameInfo::StoreSection(zq::record::ConfigRecord &record, int channel) {
    std::vector<FieldProblem> problems;
    for (const zq::record::FieldError &error :
         zq::record::ApplyFrameSection(record, channel, speed_, ShownView())) {
        using zq::record::FrameField;
        // For the five format fields, continue goes on to the next error. A cell error breaks out
        // of the switch instead and reaches the table code below.
        switch (static_cast<FrameField>(error.field)) {
        case FrameField::kFormat:
            problems.push_back(ProblemAt(format_, FormatLabel(zq::record::FrameField::kFormat), error));
            continue;
        case FrameField::kBitsPerPixel:
            problems.push_back(
                ProblemAt(bits_box_, FormatLabel(zq::record::FrameField::kBitsPerPixel), error));
            continue;
        case FrameField::kColorPrimaries:
            problems.push_back(
                ProblemAt(primaries_, FormatLabel(zq::record::FrameField::kColorPrimaries), error));
            continue;
        case FrameField::kTransferCharacteristics:
            problems.push_back(
                ProblemAt(transfer_, FormatLabel(zq::record::FrameField::kTransferCharacteristics), error));
            continue;
        case FrameField::kMatrixCoefficients:
            problems.push_back(
                ProblemAt(matrix_, FormatLabel(zq::record::FrameField::kMatrixCoefficients), error));
            continue;
        case FrameField::kCell:
            break;
        }
        // Error columns count from 0 without the row number, so 1 is added. Column 3 in row 2
        // becomes table column 4, and the text says "row 3". A negative column is raised to 0
        // first and so points at table column 1.
        const int column = std::max(error.column, 0) + 1;
        FieldProblem problem =
            ProblemAt(table_, QStringLiteral("%1, row %2").arg(Heading(column)).arg(error.row + 1), error);
        // The row stays zero-based here, as the table counts it; only the text adds 1.
        problem.row = error.row;
        problem.column = column;
        problems.push_back(problem);
    }
    return problems;
}

void FrameInfo::LoadSection(const zq::record::ConfigRecord &record, int channel) {
    const zq::record::FrameSectionView view = zq::record::ViewFrameSection(record, channel, speed_);
    // Rows are rebuilt only when their number differs. Otherwise the items are reused, and each
    // data cell is overwritten below.
    if (table_->rowCount() != static_cast<int>(view.rows.size()))
        BuildRows(static_cast<int>(view.rows.size()));
    for (int r = 0; r < static_cast<int>(view.rows.size()); ++r) {
        for (int c = 0; c < zq::record::kFrameCellColumns; ++c) {
            table_->item(r, c + 1)->setText(
                QString::fromStdString(view.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
        }
        // Called directly because a cell whose text stays the same emits no itemChanged, and its
        // tip must still match.
        ShowInterval(r);
    }
    // The view has only list indexes, which can't tell one unlisted code from another. The header
    // supplies the raw codes, so an unlisted code 200 appears as "code 200" in an otherwise
    // unselected list.
    const zq::record::FormatHeader header = zq::record::GetFormatHeader(record, channel, speed_);
    Select(format_, view.format_index, QString::fromStdString(zq::record::UnlistedFourccText(header.fourcc)));
    bits_box_->setText(QString::fromStdString(view.bits_per_pixel));
    Select(primaries_, view.color_primaries, QStringLiteral("code %1").arg(header.color_primaries));
    Select(transfer_, view.transfer_characteristics,
           QStringLiteral("code %1").arg(header.transfer_characteristics));
    Select(matrix_, view.matrix_coefficients, QStringLiteral("code %1").arg(header.matrix_coefficients));
}

} // namespace orvane
