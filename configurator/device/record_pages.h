// SPDX-License-Identifier: MIT
// What the controller needs of the window that shows the record: every page stored into a record
// (with every problem found), every page loaded from one, and the number of channel pages.
#pragma once

#include <QString>
#include <vector>

#include "config_record/record.h"
#include "configurator/device/field_problem.h"

class QWidget;

namespace orvane {

class RecordPages {
public:
    virtual ~RecordPages() = default;
    // Every page's values into `record`, page by page; every value a page cannot store is answered
    // (the record may then hold part of the pages: callers store into a copy and drop it).
    virtual std::vector<FieldProblem> StorePages(zq::record::ConfigRecord &record) = 0;
    // Shows `record` on every page: the channel pages follow its channel count. With `as_baseline`,
    // what the pages show becomes what edits are compared with; without, the values shown are
    // marked where they differ from it.
    virtual void LoadPages(const zq::record::ConfigRecord &record, bool as_baseline = true) = 0;
    virtual int ChannelPages() const = 0;
    // The General Config control that shows the field `label`, or null.
    virtual QWidget *GeneralField(const QString &label) const = 0;
    // The control where the buffer allocation of all channels is chosen.
    virtual QWidget *AllocationField() const = 0;
    // The window that owns the controller's dialogs.
    virtual QWidget *Window() = 0;
};

} // namespace orvane
