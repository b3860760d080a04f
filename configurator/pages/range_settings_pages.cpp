// SPDX-License-Identifier: MIT
#include "configurator/pages/range_settings_pages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config_record/display_texts.h"
#include "configurator/pages/box_width.h"
#include "configurator/pages/edit_signals.h"

namespace ranges = zq::record::ranges;

namespace {

const char *const kHeadings[4] = {"Default", "Steps ", "Min ", "Max"};

std::vector<RangeRow> CameraRows() {
    return {
        {"Exposure Time (Absoulte)",
         {1167, 1102, 1168, 1169},
         &ranges::kExposureAbs,
         0,
         {10000, 10000, 10000, 100000}},
        {"Focus (Absolute)", {1170, 1105, 1171, 1172}, &ranges::kFocusAbs, 0, {50, 10, 10, 100}},
        {"Iris (Absolute)", {1173, 1107, 1174, 1175}, &ranges::kIrisAbs, 0, {0, 0, 0, 0}},
        {"Objective Focal Length", {1176, 1109, 1177, 1178}, &ranges::kZoomAbs, 0, {0, 0, 0, 0}},
        {"Pan (Absolute)", {1180, 1112, 1181, 1182}, &ranges::kPanTiltAbs, 0, {0, 0, 0, 0}},
        {"Tilt (Absolute)", {1183, 1115, 1184, 1264}, &ranges::kPanTiltAbs, 1, {0, 0, 0, 0}},
        {"Roll (Absolute)", {1265, 1117, 1266, 1267}, &ranges::kRollAbs, 0, {0, 0, 0, 0}},
    };
}

std::vector<RangeRow> ProcessingRows() {
    return {
        {"Backlight Compensation", {1016, 1268, 1269, 1270}, &ranges::kBacklight, 0, {}},
        {"Brightness", {1271, 1272, 1185, 1186}, &ranges::kBrightness, 0, {}},
        {"Contrast", {1187, 1188, 1189, 1190}, &ranges::kContrast, 0, {}},
        {"Gain", {1191, 1192, 1193, 1194}, &ranges::kGain, 0, {}},
        {"Hue", {1195, 1196, 1197, 1198}, &ranges::kHue, 0, {}},
        {"Saturation", {1199, 1200, 1201, 1202}, &ranges::kSaturation, 0, {}},
        {"Sharpness", {1203, 1204, 1205, 1206}, &ranges::kSharpness, 0, {}},
        {"Gamma", {1207, 1208, 1209, 1210}, &ranges::kGamma, 0, {}},
        {"White Balance Temperature", {1211, 1212, 1213, 1214}, &ranges::kWbTemperature, 0, {}},
        {"White Balance Blue", {1215, 1216, 1217, 1218}, &ranges::kWbComponent, 0, {}},
        {"White Balance Red", {1219, 1220, 1221, 1179}, &ranges::kWbComponent, 1, {}},
        {"Multiplier Step", {1222, 1223, 1224, 1225}, &ranges::kDigitalMultiplier, 0, {}},
        {"Multiplier Limit", {1226, 1227, 1228, 1229}, &ranges::kDigitalMultiplierLimit, 0, {}},
    };
}

} // namespace

RangeGridPage::RangeGridPage(const QString &caption, int channel, std::vector<RangeRow> rows, QWidget *parent)
    : CChildPropertyPage(caption, channel, parent), rows_(std::move(rows)) {
    body_ = ScrollingBody();
    page_layout_ = new QVBoxLayout(body_);
    auto *grid = new QGridLayout();
    page_layout_->addLayout(grid);
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(kHeadings[c]), body_), 0, c + 1);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        grid->addWidget(new QLabel(QString::fromLatin1(rows_[r].label), body_), row, 0);
        std::array<QLineEdit *, 4> boxes{};
        for (int c = 0; c < 4; ++c) {
            boxes[c] = new QLineEdit(QString::number(rows_[r].start[static_cast<std::size_t>(c)]), body_);
            boxes[c]->setObjectName(QStringLiteral("ctl%1").arg(rows_[r].ids[c]));
            FitBoxTo(boxes[c], WidestDecimal(rows_[r].field->width, rows_[r].field->is_signed));
            grid->addWidget(boxes[c], row, c + 1);
        }
        // A single value: the other three boxes show it and cannot be edited apart from it.
        if (rows_[r].field->values == 1) {
            for (int c = 1; c < 4; ++c) {
                boxes[c]->setReadOnly(true);
                boxes[c]->setToolTip(
                    QStringLiteral("The record holds one value for this control: the Default box's."));
                connect(boxes[0], &QLineEdit::textChanged, boxes[c], &QLineEdit::setText);
            }
        }
        boxes_.push_back(boxes);
    }
    WatchEdits(this);
}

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

PageProblem RangeGridPage::ProblemOf(const zq::record::FieldError &error) const {
    const auto row = static_cast<std::size_t>(std::max(error.row, 0));
    const int column = std::max(error.column, 0);
    return ProblemAt(boxes_[row][static_cast<std::size_t>(column)],
                     QStringLiteral("%1, %2").arg(QString::fromLatin1(rows_[row].label),
                                                  QString::fromLatin1(kHeadings[column]).trimmed()),
                     error);
}

void RangeGridPage::Load(const zq::record::ConfigRecord &record) {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const zq::record::RangeTexts texts =
            zq::record::ViewRange(record, number(), *rows_[r].field, rows_[r].lane);
        for (std::size_t c = 0; c < 4; ++c)
            boxes_[r][c]->setText(QString::fromStdString(texts[c]));
    }
}

CamSettings::CamSettings(int channel, QWidget *parent)
    : RangeGridPage(QStringLiteral("Camera Settings Config"), channel, CameraRows(), parent) {
    setObjectName(QStringLiteral("CamSettings"));
    page_layout()->addStretch();
}

std::optional<PageProblem> CamSettings::Store(zq::record::ConfigRecord &record) {
    const auto error = zq::record::ApplyCameraSettings(record, number(), ShownRows());
    if (!error)
        return std::nullopt;
    return ProblemOf(*error);
}

VidSettings::VidSettings(int channel, QWidget *parent)
    : RangeGridPage(QStringLiteral("Processing Unit config"), channel, ProcessingRows(), parent) {
    setObjectName(QStringLiteral("VidSettings"));
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Power Line Frequency"), body()));
    power_line_ = new QComboBox(body());
    power_line_->setObjectName(QStringLiteral("ctl1069"));
    for (std::string_view text : zq::record::texts::kPowerLineFrequency) {
        power_line_->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    }
    power_line_->setCurrentIndex(1);
    row->addWidget(power_line_);
    row->addStretch();
    page_layout()->addLayout(row);
    page_layout()->addStretch();
    connect(power_line_, &QComboBox::currentIndexChanged, &EditSignals::Instance(), &EditSignals::edited);
}

std::optional<PageProblem> VidSettings::Store(zq::record::ConfigRecord &record) {
    const auto error =
        zq::record::ApplyProcessingSettings(record, number(), ShownRows(), power_line_->currentIndex());
    if (!error)
        return std::nullopt;
    if (error->field == static_cast<int>(zq::record::RangeSettingsField::kPowerLineFrequency)) {
        return ProblemAt(power_line_, QStringLiteral("Power Line Frequency"), *error);
    }
    return ProblemOf(*error);
}

void VidSettings::Load(const zq::record::ConfigRecord &record) {
    RangeGridPage::Load(record);
    const int index = zq::record::ViewPowerLineFrequency(record, number());
    power_line_->setCurrentIndex(index);
    power_line_->setPlaceholderText(index < 0 ? QStringLiteral("code %1").arg(static_cast<unsigned>(
                                                    zq::record::GetPowerLineFrequency(record, number())))
                                              : QString());
}
