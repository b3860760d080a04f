#include "configurator/pages/range_settings_pages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <limits>

#include "config_record/display_texts.h"
#include "configurator/app/range_check.h"

namespace ranges = zq::record::ranges;

namespace {

std::vector<RangeRow> CameraRows() {
  return {
      {"Exposure Time (Absoulte)", {1167, 1102, 1168, 1169}, MemberType::kUnsigned32, &ranges::kExposureAbs, 0, {10000, 10000, 10000, 100000}},
      {"Focus (Absolute)", {1170, 1105, 1171, 1172}, MemberType::kUnsigned32, &ranges::kFocusAbs, 0, {50, 10, 10, 100}},
      {"Iris (Absolute)", {1173, 1107, 1174, 1175}, MemberType::kUnsigned32, &ranges::kIrisAbs, 0, {0, 0, 0, 0}},
      {"Objective Focal Length", {1176, 1109, 1177, 1178}, MemberType::kUnsigned32, &ranges::kZoomAbs, 0, {0, 0, 0, 0}},
      {"Pan (Absolute)", {1180, 1112, 1181, 1182}, MemberType::kSigned32, &ranges::kPanTiltAbs, 0, {0, 0, 0, 0}},
      {"Tilt (Absolute)", {1183, 1115, 1184, 1264}, MemberType::kSigned32, &ranges::kPanTiltAbs, 1, {0, 0, 0, 0}},
      {"Roll (Absolute)", {1265, 1117, 1266, 1267}, MemberType::kSigned16, &ranges::kRollAbs, 0, {0, 0, 0, 0}},
  };
}

std::vector<RangeRow> ProcessingRows() {
  using T = MemberType;
  return {
      {"Backlight Compensation", {1016, 1268, 1269, 1270}, T::kUnsigned32, &ranges::kBacklight, 0, {}},
      {"Brightness", {1271, 1272, 1185, 1186}, T::kSigned16, &ranges::kBrightness, 0, {}},
      {"Contrast", {1187, 1188, 1189, 1190}, T::kUnsigned32, &ranges::kContrast, 0, {}},
      {"Gain", {1191, 1192, 1193, 1194}, T::kUnsigned32, &ranges::kGain, 0, {}},
      {"Hue", {1195, 1196, 1197, 1198}, T::kSigned16, &ranges::kHue, 0, {}},
      {"Saturation", {1199, 1200, 1201, 1202}, T::kUnsigned32, &ranges::kSaturation, 0, {}},
      {"Sharpness", {1203, 1204, 1205, 1206}, T::kUnsigned32, &ranges::kSharpness, 0, {}},
      {"Gamma", {1207, 1208, 1209, 1210}, T::kUnsigned32, &ranges::kGamma, 0, {}},
      {"White Balance Temperature", {1211, 1212, 1213, 1214}, T::kUnsigned32, &ranges::kWbTemperature, 0, {}},
      {"White Balance Blue", {1215, 1216, 1217, 1218}, T::kUnsigned32, &ranges::kWbComponent, 0, {}},
      {"White Balance Red", {1219, 1220, 1221, 1179}, T::kUnsigned32, &ranges::kWbComponent, 1, {}},
      {"Multiplier Step", {1222, 1223, 1224, 1225}, T::kUnsigned32, &ranges::kDigitalMultiplier, 0, {}},
      {"Multiplier Limit", {1226, 1227, 1228, 1229}, T::kUnsigned32, &ranges::kDigitalMultiplierLimit, 0, {}},
  };
}

std::pair<long long, long long> Limits(MemberType type) {
  switch (type) {
    case MemberType::kUnsigned32: return {0, std::numeric_limits<std::uint32_t>::max()};
    case MemberType::kSigned32: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case MemberType::kSigned16: return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
  }
  return {0, 0};
}

zq::record::Range ToRange(const std::array<long long, 4>& v) { return {v[0], v[1], v[2], v[3]}; }

}  // namespace

RangeGridPage::RangeGridPage(const QString& caption, int channel, std::vector<RangeRow> rows, QWidget* parent)
    : CChildPropertyPage(caption, channel, parent), rows_(std::move(rows)) {
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  outer->addLayout(grid);
  grid_ = outer;
  const char* headings[4] = {"Default", "Steps ", "Min ", "Max"};
  for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(QString::fromLatin1(headings[c]), this), 0, c + 1);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const int row = static_cast<int>(r) + 1;
    grid->addWidget(new QLabel(QString::fromLatin1(rows_[r].label), this), row, 0);
    std::array<QLineEdit*, 4> boxes{};
    for (int c = 0; c < 4; ++c) {
      boxes[c] = new QLineEdit(this);
      boxes[c]->setObjectName(QStringLiteral("ctl%1").arg(rows_[r].ids[c]));
      grid->addWidget(boxes[c], row, c + 1);
    }
    boxes_.push_back(boxes);
    members_.push_back(rows_[r].start);
  }
  PushMembers();
}

void RangeGridPage::PushMembers() {
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    for (int c = 0; c < 4; ++c) boxes_[r][c]->setText(QString::number(members_[r][c]));
  }
}

bool RangeGridPage::SaveControls() {
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const auto [low, high] = Limits(rows_[r].type);
    for (int c = 0; c < 4; ++c) {
      const auto value = CheckedInteger(boxes_[r][c], low, high);
      if (!value) return false;
      members_[r][c] = *value;
    }
  }
  return true;
}

void RangeGridPage::StoreBlock(zq::record::ConfigRecord& record, int channel) {
  if (!SaveControls()) return;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r].field->values == 1) {
      // A field with one value (roll_abs) takes the Default box; nothing else is written for it.
      zq::record::SetRangeValue(record, channel, *rows_[r].field, 0, members_[r][0]);
    } else {
      zq::record::SetRange(record, channel, *rows_[r].field, ToRange(members_[r]), rows_[r].lane);
    }
  }
}

void RangeGridPage::LoadBlock(const zq::record::ConfigRecord& record, int channel) {
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r].field->values == 1) {
      members_[r].fill(zq::record::GetRangeValue(record, channel, *rows_[r].field, 0));
    } else {
      const zq::record::Range range = zq::record::GetRange(record, channel, *rows_[r].field, rows_[r].lane);
      members_[r] = {range.default_value, range.resolution, range.minimum, range.maximum};
    }
  }
  PushMembers();
}

CamSettings::CamSettings(int channel, QWidget* parent)
    : RangeGridPage(QStringLiteral("Camera Settings Config"), channel, CameraRows(), parent) {
  setObjectName(QStringLiteral("CamSettings"));
}

void CamSettings::StoreBlock(zq::record::ConfigRecord& record, int channel) {
  if (!SaveControls()) return;
  zq::record::SetControlReservedByte15(record, channel, 0);
  RangeGridPage::StoreBlock(record, channel);
}

VidSettings::VidSettings(int channel, QWidget* parent)
    : RangeGridPage(QStringLiteral("Processing Unit config"), channel, ProcessingRows(), parent) {
  setObjectName(QStringLiteral("VidSettings"));
  power_line_ = new QComboBox(this);
  power_line_->setObjectName(QStringLiteral("ctl1069"));
  for (std::string_view text : zq::record::texts::kPowerLineFrequency) {
    power_line_->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  }
  power_line_->setCurrentIndex(1);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(QStringLiteral("Power Line Frequency"), this));
  row->addWidget(power_line_);
  static_cast<QVBoxLayout*>(grid_layout())->addLayout(row);
}

void VidSettings::StoreBlock(zq::record::ConfigRecord& record, int channel) {
  if (!SaveControls()) return;
  RangeGridPage::StoreBlock(record, channel);
  const int index = power_line_->currentIndex();
  const std::uint8_t code = index >= 0 ? static_cast<std::uint8_t>(index) : power_line_read_;
  zq::record::SetPowerLineFrequency(record, channel, static_cast<zq::record::PowerLineFrequency>(code));
}

void VidSettings::LoadBlock(const zq::record::ConfigRecord& record, int channel) {
  RangeGridPage::LoadBlock(record, channel);
  power_line_read_ = static_cast<std::uint8_t>(zq::record::GetPowerLineFrequency(record, channel));
  power_line_->setCurrentIndex(power_line_read_ < power_line_->count() ? power_line_read_ : -1);
}
