// SPDX-License-Identifier: MIT
// ChipWatcher: the chips on the bus, kept up to date as they come and go. It lists them again
// every second on the user-interface thread and says when the list changed.
//
// It asks the zq312 library rather than registering for its hotplug announcements: while a
// hotplug client is registered, the library's list follows the announcements, which come after a
// chip has settled for most of a second, so a chip that was just plugged in could not be read at
// once. Listing asks a chip for nothing but its strings, once, when the library first sees it.
#pragma once

#include <QObject>
#include <QTimer>
#include <optional>
#include <vector>

#include "configurator/device/chip_list.h"

namespace orvane {

class ChipWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    explicit ChipWatcher(QObject *parent = nullptr);

    const std::vector<ChipEntry> &chips() const { return chips_; }
    // Why the library could not list the chips last time, when it could not.
    std::optional<ZQ_STATUS> failure() const { return failure_; }
    // Lists the chips now; chipsChanged follows when the list differs.
    void Refresh();

signals:
    void chipsChanged();

private:
    QTimer poll_;
    std::vector<ChipEntry> chips_;
    std::optional<ZQ_STATUS> failure_;
};

} // namespace orvane
