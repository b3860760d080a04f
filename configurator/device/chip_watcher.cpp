// SPDX-License-Identifier: MIT
#include "configurator/device/chip_watcher.h"

namespace orvane {

// Lists the chips once during construction, before anyone can connect to chipsChanged, then again
// on each timer tick.
ChipWatcher::ChipWatcher(QObject *parent) : QObject(parent) {
    poll_.setInterval(kIntervalMs);
    connect(&poll_, &QTimer::timeout, this, &ChipWatcher::Refresh);
    Refresh();
    poll_.start();
}

void ChipWatcher::Refresh() {
    ChipListing listing = ListChips();
    // Stored before the early return, so it is current even when no signal follows.
    failure_ = listing.failure;
    if (listing.chips == chips_)
        return;
    chips_ = std::move(listing.chips);
    emit chipsChanged();
}

} // namespace orvane
