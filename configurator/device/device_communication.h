// SPDX-License-Identifier: MIT
// CDeviceCommunication: one device operation's view of the chip. Opens the device chosen by the
// program's open-by settings, moves the whole configuration record, and closes the device when it
// goes away, so every path out of an operation closes it. It keeps the library's answer to the
// last call that failed, so that a failure can be reported with its reason.
#pragma once

#include <QString>
#include <optional>

#include "config_record/record.h"
#include "zq312.h"

class RecordStore;

class CDeviceCommunication {
public:
    CDeviceCommunication() = default;
    ~CDeviceCommunication();
    CDeviceCommunication(const CDeviceCommunication &) = delete;
    CDeviceCommunication &operator=(const CDeviceCommunication &) = delete;

    // 0 when the device was opened, 1 when the library refused.
    int Open(const RecordStore &store);
    // 0 and the chip's record; 2 when no device is open; 3 when the library failed or the chip's
    // record was refused (length word above 4064 or below 4, or fewer bytes than it names).
    int Read(std::optional<zq::record::ConfigRecord> *record);
    // 0, or 1 when no device is open or the library failed.
    int Write(const zq::record::ConfigRecord &record);
    void Close();

    // What went wrong last, in words: "ZQ_IO_FAILED (4)", or why a record was refused.
    const QString &failure() const { return failure_; }

private:
    ZQ_HANDLE handle_ = nullptr;
    QString failure_;
};

// How the open-by text becomes a device index: leading blanks, optional sign, decimal digits;
// 0 when there are none.
int DeviceIndexOf(const char *text);

// "the device at index 0" or "the device with serial number ZQ0001", as the open-by settings name it.
QString DeviceDescription(const RecordStore &store);

// The name of a library status: "ZQ_IO_FAILED (4)".
QString StatusText(ZQ_STATUS status);
