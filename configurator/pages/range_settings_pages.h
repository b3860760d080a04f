// SPDX-License-Identifier: MIT
// The range pages of a channel in advanced mode: "Camera Settings Config" (CameraSettings) and
// "Processing Unit config" (VideoSettings). Each row is one control's Default, Steps, Min and Max;
// the record module checks every value against the range of the field it goes into. Roll
// (Absolute) has a single value in the record: its Steps, Min and Max boxes show that value and
// follow its Default box. A box is named after its row and column ("gainMax").
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "config_record/control_edit.h"
#include "configurator/pages/property_page.h"

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace orvane {

struct RangeRow {
    const zq::record::RangeField *field; // labelled by the field catalogue
    int lane;
    std::array<long long, 4> start; // shown before any record: Default, Steps, Min, Max
};

class RangeGridPage : public PropertyPage {
    Q_OBJECT
public:
    RangeGridPage(const QString &caption, int channel, std::vector<RangeRow> rows, QWidget *parent = nullptr);

    void Load(const zq::record::ConfigRecord &record) override;

protected:
    std::vector<zq::record::RangeRowView> ShownRows() const;
    std::vector<FieldProblem> ProblemsOf(const std::vector<zq::record::FieldError> &errors) const;
    QVBoxLayout *page_layout() const { return page_layout_; }
    QWidget *body() const { return body_; }

private:
    std::vector<RangeRow> rows_;
    std::vector<std::array<QLineEdit *, 4>> boxes_;
    QVBoxLayout *page_layout_;
    QWidget *body_;
};

class CameraSettings : public RangeGridPage {
    Q_OBJECT
public:
    explicit CameraSettings(int channel, QWidget *parent = nullptr);
    std::vector<FieldProblem> Store(zq::record::ConfigRecord &record) override;
};

class VideoSettings : public RangeGridPage {
    Q_OBJECT
public:
    explicit VideoSettings(int channel, QWidget *parent = nullptr);
    std::vector<FieldProblem> Store(zq::record::ConfigRecord &record) override;
    void Load(const zq::record::ConfigRecord &record) override;

private:
    QComboBox *power_line_;
};

} // namespace orvane
