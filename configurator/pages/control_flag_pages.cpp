// SPDX-License-Identifier: MIT
#include "configurator/pages/control_flag_pages.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "config_record/display_texts.h"
#include "configurator/pages/edit_signals.h"

namespace {

constexpr ReadWriteGrid::Row kCameraIds[] = {{1093, 1129}, {1095, 1238}, {1097, 1231}, {1098, 1240},
                                             {1099, 1232}, {1123, 1237}, {1100, 1239}, {1110, 1233},
                                             {1113, 1242}, {1116, 1234}, {1118, 1243}, {1119, 1235},
                                             {1120, 1245}, {1121, 1236}, {1122, 1241}};
static_assert(std::size(kCameraIds) == zq::record::kCameraControlCount);

constexpr ReadWriteGrid::Row kProcessingIds[] = {
    {1124, 1256}, {1125, 1244}, {1126, 1257}, {1127, 1247}, {1128, 1258}, {1130, 1248},
    {1131, 1259}, {1132, 1250}, {1133, 1260}, {1134, 1252}, {1135, 1261}, {1136, 1253},
    {1137, 1262}, {1138, 1254}, {1139, 1263}, {1140, 1255}, {1141, 1246}};
static_assert(std::size(kProcessingIds) == zq::record::kProcessingControlCount);

constexpr int kVideoStandardIds[zq::record::kVideoStandardCount] = {1143, 1144, 1145, 1146, 1147, 1148};

QCheckBox *Box(QWidget *parent, int id) {
    auto *box = new QCheckBox(parent);
    box->setObjectName(QStringLiteral("ctl%1").arg(id));
    return box;
}

} // namespace

ReadWriteGrid::ReadWriteGrid(const QString &caption, std::span<const zq::record::ControlBit> bits,
                             std::span<const Row> ids, QWidget *parent)
    : CChildPropertyPage(caption, 0, parent) {
    QWidget *body = ScrollingBody();
    auto *grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("Read"), body), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Write"), body), 0, 2);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        grid->addWidget(
            new QLabel(QString::fromUtf8(bits[i].label.data(), static_cast<int>(bits[i].label.size())), body),
            row, 0);
        read_.push_back(Box(body, ids[i].read_id));
        write_.push_back(Box(body, ids[i].write_id));
        grid->addWidget(read_.back(), row, 1);
        grid->addWidget(write_.back(), row, 2);
    }
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(static_cast<int>(ids.size()) + 1, 1);
    WatchEdits(this);
}

zq::record::ReadWrite ReadWriteGrid::Get(std::size_t row) const {
    return {read_.at(row)->isChecked(), write_.at(row)->isChecked()};
}

void ReadWriteGrid::Set(std::size_t row, zq::record::ReadWrite value) {
    read_.at(row)->setChecked(value.read);
    write_.at(row)->setChecked(value.write);
}

CamControl::CamControl(QWidget *parent)
    : ReadWriteGrid(QStringLiteral("Cam Terminal"), zq::record::CameraControlBits(), kCameraIds, parent) {
    setObjectName(QStringLiteral("CamControl"));
}

ProcControl::ProcControl(QWidget *parent)
    : ReadWriteGrid(QStringLiteral("Prcoessing Unit"), zq::record::ProcessingControlBits(), kProcessingIds,
                    parent) {
    setObjectName(QStringLiteral("ProcControl"));
}

VideoStd::VideoStd(QWidget *parent) : CChildPropertyPage(QStringLiteral("Video Standards"), 0, parent) {
    setObjectName(QStringLiteral("VideoStd"));
    QWidget *body = ScrollingBody();
    auto *layout = new QVBoxLayout(body);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = Box(body, kVideoStandardIds[i]);
        const std::string_view label = zq::record::texts::kVideoStandards[i];
        boxes_[i]->setText(QString::fromUtf8(label.data(), static_cast<int>(label.size())));
        layout->addWidget(boxes_[i]);
    }
    layout->addStretch();
    WatchEdits(this);
}
