// SPDX-License-Identifier: MIT
#include "configurator/pages/range_settings_pages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config_record/display_texts.h"
#include "config_record/field_catalogue.h"
#include "configurator/pages/field_widgets.h"
#include "configurator/pages/record_field.h"

namespace orvane {

namespace ranges = zq::record::ranges;

namespace {

// Start values stand in the order Default, Steps, Min, Max, so exposure starts at 10000 with a
// maximum of 100000. Pan/tilt fills two rows, one for lane 0 and one for lane 1 of the same field.
std::vector<RangeRow> CameraRows() {
    return {
        {&ranges::kExposureAbs, 0, {10000, 10000, 10000, 100000}},
        {&ranges::kFocusAbs, 0, {50, 10, 10, 100}},
        {&ranges::kIrisAbs, 0, {0, 0, 0, 0}},
        {&ranges::kZoomAbs, 0, {0, 0, 0, 0}},
        {&ranges::kPanTiltAbs, 0, {0, 0, 0, 0}},
        {&ranges::kPanTiltAbs, 1, {0, 0, 0, 0}},
        {&ranges::kRollAbs, 0, {0, 0, 0, 0}},
    };
}

// The empty braces zero the start values, so these boxes show 0 until a record is loaded.
std::vector<RangeRow> ProcessingRows() {
    return {
        {&ranges::kBacklight, 0, {}},
        {&ranges::kBrightness, 0, {}},
        {&ranges::kContrast, 0, {}},
        {&ranges::kGain, 0, {}},
        {&ranges::kHue, 0, {}},
        {&ranges::kSaturation, 0, {}},
        {&ranges::kSharpness, 0, {}},
        {&ranges::kGamma, 0, {}},
        {&ranges::kWbTemperature, 0, {}},
        {&ranges::kWbComponent, 0, {}},
        {&ranges::kWbComponent, 1, {}},
        {&ranges::kDigitalMultiplier, 0, {}},
        {&ranges::kDigitalMultiplierLimit, 0, {}},
    };
}

// A string_view need not end in a null character, so the length is passed along.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString RowLabel(const RangeRow &row) {
    return Text(zq::record::RangeLabel(row.field->name, row.lane));
}

// "Default", "Steps", "Min", "Max"
QString ColumnName(int column) {
    // The index is not checked; columns run from 0 to 3.
    return Text(zq::record::RangeItemLabels()[static_cast<std::size_t>(column)].label);
}

// Tooltip wording for the columns, in the same order as ColumnName and RangeRow::start.
const char *const kColumnMeaning[4] = {"default value", "resolution (step)", "minimum", "maximum"};

} // namespace

RangeGridPage::RangeGridPage(const QString &caption, int channel, std::vector<RangeRow> rows, QWidget *parent)
    : PropertyPage(caption, channel, parent), rows_(std::move(rows)) {
    body_ = ScrollingBody();
    page_layout_ = new QVBoxLayout(body_);
    auto *grid = new QGridLayout();
    page_layout_->addLayout(grid);
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(ColumnName(c), body_), 0, c + 1);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        const QString label = RowLabel(rows_[r]);
        grid->addWidget(new QLabel(label, body_), row, 0);
        std::array<QLineEdit *, 4> boxes{};
        for (int c = 0; c < 4; ++c) {
            boxes[c] = new QLineEdit(QString::number(rows_[r].start[static_cast<std::size_t>(c)]), body_);
            boxes[c]->setObjectName(CamelName(label) + ColumnName(c));
            // The limits come from the field itself, so all four boxes of a row state the same
            // range.
            const auto [low, high] = zq::record::RangeLimits(*rows_[r].field);
            // The width is in bytes: a field of width 2 is described as 16-bit.
            RecordField(
                boxes[c], QStringLiteral("%1, %2").arg(label, ColumnName(c)),
                QStringLiteral("%1 of %2: %3 to %4 (%5-bit %6).")
                    .arg(QLatin1String(kColumnMeaning[c]), label)
                    .arg(low)
                    .arg(high)
                    .arg(8 * rows_[r].field->width)
                    .arg(rows_[r].field->is_signed ? QStringLiteral("signed") : QStringLiteral("unsigned")));
            FitBoxTo(boxes[c], WidestDecimal(rows_[r].field->width, rows_[r].field->is_signed));
            grid->addWidget(boxes[c], row, c + 1);
        }
        // A single value: the other three boxes show it and cannot be edited apart from it.
        if (rows_[r].field->values == 1) {
            for (int c = 1; c < 4; ++c) {
                boxes[c]->setReadOnly(true);
                // Undoes the mark RecordField has just set, so IsRecordField answers false for the
                // three copies and the Default box alone stands for the stored value.
                boxes[c]->setProperty("recordField", false);
                boxes[c]->setToolTip(
                    QStringLiteral("The record holds one value for this control: the Default box's."));
                // textChanged is also emitted for setText, so the copies follow a Load as well as
                // typing.
                connect(boxes[0], &QLineEdit::textChanged, boxes[c], &QLineEdit::setText);
            }
        }
        boxes_.push_back(boxes);
    }
}

// Collects the texts as typed, without parsing them; the record module checks and converts them.
// The rows go out in the order of rows_, which lets ProblemsOf use an error's row as an index.
std::vector<zq::record::RangeRowView> RangeGridPage::ShownRows() const {
    std::vector<zq::record::RangeRowView> shown;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        zq::record::RangeTexts texts;
        for (std::size_t c = 0; c < 4; ++c)
            texts[c] = boxes_[r][c]->text().toStdString();
        shown.push_back({rows_[r].field, rows_[r].lane, texts});
    }
    return shown;
}

// Finds the box an error belongs to by its row and column: row 3, column 2 is the Min box of the
// fourth row. The errors must come from the rows ShownRows gave, as there is no check against the
// upper end.
std::vector<FieldProblem> RangeGridPage::ProblemsOf(const std::vector<zq::record::FieldError> &errors) const {
    std::vector<FieldProblem> problems;
    for (const zq::record::FieldError &error : errors) {
        // A negative row or column counts as 0, so such an error is shown at the first row or
        // column instead of indexing before the array.
        const auto row = static_cast<std::size_t>(std::max(error.row, 0));
        const int column = std::max(error.column, 0);
        problems.push_back(ProblemAt(boxes_[row][static_cast<std::size_t>(column)],
                                     QStringLiteral("%1, %2").arg(RowLabel(rows_[row]), ColumnName(column)),
                                     error));
    }
    return problems;
}

// The page number serves as the channel number here and in the Store methods.
void RangeGridPage::Load(const zq::record::ConfigRecord &record) {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const zq::record::RangeTexts texts =
            zq::record::ViewRange(record, number(), *rows_[r].field, rows_[r].lane);
        for (std::size_t c = 0; c < 4; ++c)
            boxes_[r][c]->setText(QString::fromStdString(texts[c]));
    }
}

CameraSettings::CameraSettings(int channel, QWidget *parent)
    : RangeGridPage(QStringLiteral("Camera Settings Config"), channel, CameraRows(), parent) {
    setObjectName(QStringLiteral("CameraSettings"));
    // The stretch takes up spare height, so the rows stay together at the top.
    page_layout()->addStretch();
}

std::vector<FieldProblem> CameraSettings::Store(zq::record::ConfigRecord &record) {
    return ProblemsOf(zq::record::ApplyCameraSettings(record, number(), ShownRows()));
}

// The frequency list is not part of the grid: it has its own line below it, and Store and Load
// treat it separately.
VideoSettings::VideoSettings(int channel, QWidget *parent)
    : RangeGridPage(QStringLiteral("Processing Unit config"), channel, ProcessingRows(), parent) {
    setObjectName(QStringLiteral("VideoSettings"));
    auto *row = new QHBoxLayout();
    auto *power_line_label = new QLabel(QStringLiteral("Power Line Frequency"), body());
    row->addWidget(power_line_label);
    power_line_ = new QComboBox(body());
    power_line_label->setBuddy(power_line_);
    power_line_->setObjectName(QStringLiteral("powerLineFrequency"));
    RecordField(
        power_line_, QStringLiteral("Power Line Frequency"),
        QStringLiteral("Power line frequency the processing unit starts with: DISABLED, 50Hz or 60Hz."));
    // The entries keep the order of the record module's texts, because Store passes the bare index
    // and Load selects by it.
    for (std::string_view text : zq::record::texts::kPowerLineFrequency) {
        power_line_->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    }
    // Selects the second entry as the start value, shown until a record is loaded.
    power_line_->setCurrentIndex(1);
    FitListToEntries(power_line_);
    row->addWidget(power_line_);
    row->addStretch();
    page_layout()->addLayout(row);
    page_layout()->addStretch();
}

// The record module answers errors of the grid and of the frequency list together. Those of the
// list are taken out first, since ProblemsOf would tie them to a grid box. They also come first in
// the answer: errors for grid, list, grid are returned as list, grid, grid.
std::vector<FieldProblem> VideoSettings::Store(zq::record::ConfigRecord &record) {
    std::vector<zq::record::FieldError> errors =
        zq::record::ApplyProcessingSettings(record, number(), ShownRows(), power_line_->currentIndex());
    std::vector<FieldProblem> problems;
    for (auto it = errors.begin(); it != errors.end();) {
        if (it->field == static_cast<int>(zq::record::RangeSettingsField::kPowerLineFrequency)) {
            problems.push_back(ProblemAt(power_line_, QStringLiteral("Power Line Frequency"), *it));
            // erase answers the element after the removed one, so the iterator advances only in
            // the other branch.
            it = errors.erase(it);
        } else {
            ++it;
        }
    }
    for (FieldProblem &problem : ProblemsOf(errors))
        problems.push_back(std::move(problem));
    return problems;
}

void VideoSettings::Load(const zq::record::ConfigRecord &record) {
    RangeGridPage::Load(record);
    const int index = zq::record::ViewPowerLineFrequency(record, number());
    // An index of -1 leaves the list with nothing selected, and only then does the placeholder
    // show.
    power_line_->setCurrentIndex(index);
    // A code without an entry is shown as a number, such as "code 7"; for a known code the
    // placeholder is emptied, so no earlier text lingers.
    power_line_->setPlaceholderText(index < 0 ? QStringLiteral("code %1").arg(static_cast<unsigned>(
                                                    zq::record::GetPowerLineFrequency(record, number())))
                                              : QString());
}

} // namespace orvane
