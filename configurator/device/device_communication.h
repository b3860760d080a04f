// SPDX-License-Identifier: MIT
// DeviceCommunication: one device operation's view of one chip. Opens the chip that a picker
// entry names (found again in a fresh list by its place and serial number, so a list that changed
// since cannot send the operation to another chip), moves the whole configuration record, and
// closes the chip when it goes away, so every path out of an operation closes it. It keeps what
// went wrong last, in words.
#pragma once

#include <QString>
#include <optional>

#include "config_record/record.h"
#include "configurator/device/chip_list.h"
#include "zq312.h"

namespace orvane {

class Logger;

class DeviceCommunication {
public:
    explicit DeviceCommunication(Logger &logger) : logger_(logger) {}
    ~DeviceCommunication();
    DeviceCommunication(const DeviceCommunication &) = delete;
    DeviceCommunication &operator=(const DeviceCommunication &) = delete;

    // 0 when `chip` was opened, 1 when it is not on the bus any more or the library refused.
    int Open(const ChipEntry &chip);
    // 0 and the chip's record; 2 when no device is open; 3 when the library failed or the chip's
    // record was refused (length word above 4064 or below 4, or fewer bytes than it names).
    int Read(std::optional<zq::record::ConfigRecord> *record);
    // 0, or 1 when no device is open or the library failed.
    int Write(const zq::record::ConfigRecord &record);
    void Close();

    // What went wrong last: "the chip did not answer in time (ZQ_TIMED_OUT)", or why a record was
    // refused.
    const QString &failure() const { return failure_; }

private:
    Logger &logger_;
    ZQ_HANDLE handle_ = nullptr;
    QString failure_;
};

} // namespace orvane
