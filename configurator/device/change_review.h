// SPDX-License-Identifier: MIT
// The changes a write makes, in the terms of the pages: the record diff (config_record's, in the
// paths of the JSON form) with every path placed by the field catalogue on the page and field that
// show it, values as the pages show them, and the changes that matter most said in words.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "config_record/record.h"
#include "configurator/dialogs/review_dialog.h"

namespace orvane {

// Every field that differs between the chip's record and the one to be written, in record order.
std::vector<ReviewChange> ReviewChanges(const zq::record::ConfigRecord &before,
                                        const zq::record::ConfigRecord &after);

// The changes that matter most, in words: serial number, vendor and product ID, layout, channel
// count.
QStringList KeyCallouts(const zq::record::ConfigRecord &before, const zq::record::ConfigRecord &after);

} // namespace orvane
