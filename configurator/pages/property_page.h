// SPDX-License-Identifier: MIT
// PropertyPage: the base of every record page. A page moves values between its controls
// and the record, and nothing else: Load shows what a record holds, Store writes back what the
// page shows, through the record module's views, which check and convert. A page may hold a
// nested sheet of child pages (placed inside a group box of the page, or filling the page).
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "config_record/record.h"
#include "configurator/device/field_problem.h"

class QGroupBox;

namespace orvane {

class PropertySheet;

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    // The least room a scrolling page keeps, in pixels.
    static constexpr int kMinimumPageWidth = 260;
    static constexpr int kMinimumPageHeight = 180;

    // The caption is also the page's window title, which its tab shows.
    PropertyPage(const QString &caption, int number, QWidget *parent = nullptr);

    const QString &caption() const { return caption_; }
    int number() const { return number_; }

    // The page's values into the record: only what differs from what the record itself shows is
    // written. Answers every value the page cannot store; then the record may hold part of the
    // page, so callers store into a copy and drop it. The base has no fields.
    virtual std::vector<FieldProblem> Store(zq::record::ConfigRecord &record);
    // The record into the page's controls: afterwards the page shows exactly that record.
    virtual void Load(const zq::record::ConfigRecord &record);

    PropertySheet *child_sheet() const { return child_sheet_; }
    const std::vector<PropertyPage *> &child_pages() const { return children_; }

protected:
    // Adds a child page; pages are shown in the order they were added.
    void AddChildPage(PropertyPage *page);
    void RemoveChildPage(PropertyPage *page);
    // Builds the nested sheet inside `placeholder` (or filling the page when null) and selects
    // child page 0. Called by a page once its own controls exist.
    void PlaceChildSheet(QGroupBox *placeholder);
    // The widget a page builds its controls on: it scrolls when the window is too small for them,
    // so that no control is ever squeezed, cut or out of reach.
    QWidget *ScrollingBody();

private:
    QString caption_;
    int number_;
    PropertySheet *child_sheet_ = nullptr;
    std::vector<PropertyPage *> children_;
};

} // namespace orvane
