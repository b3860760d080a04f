// SPDX-License-Identifier: MIT
#include "configurator/device/device_communication.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "config_record/record_checks.h"
#include "configurator/app/logger.h"
#include "configurator/device/record_store.h"

int DeviceIndexOf(const char *text) {
    return std::atoi(text);
}

QString DeviceDescription(const RecordStore &store) {
    const std::string text = store.open_by_text();
    if (store.open_by_serial())
        return QStringLiteral("the device with serial number %1").arg(QString::fromLocal8Bit(text.c_str()));
    return QStringLiteral("the device at index %1").arg(DeviceIndexOf(text.c_str()));
}

QString StatusText(ZQ_STATUS status) {
    const char *name = nullptr;
    switch (status) {
    case ZQ_SUCCESS:
        name = "ZQ_SUCCESS";
        break;
    case ZQ_BAD_HANDLE:
        name = "ZQ_BAD_HANDLE";
        break;
    case ZQ_NO_SUCH_DEVICE:
        name = "ZQ_NO_SUCH_DEVICE";
        break;
    case ZQ_OPEN_FAILED:
        name = "ZQ_OPEN_FAILED";
        break;
    case ZQ_IO_FAILED:
        name = "ZQ_IO_FAILED";
        break;
    case ZQ_BAD_ARGUMENT:
        name = "ZQ_BAD_ARGUMENT";
        break;
    case ZQ_UNSUPPORTED:
        name = "ZQ_UNSUPPORTED";
        break;
    case ZQ_TIMED_OUT:
        name = "ZQ_TIMED_OUT";
        break;
    case ZQ_ABORTED:
        name = "ZQ_ABORTED";
        break;
    case ZQ_STALLED:
        name = "ZQ_STALLED";
        break;
    case ZQ_DEVICE_BUSY:
        name = "ZQ_DEVICE_BUSY";
        break;
    case ZQ_NO_ACCESS:
        name = "ZQ_NO_ACCESS";
        break;
    case ZQ_DEVICE_GONE:
        name = "ZQ_DEVICE_GONE";
        break;
    case ZQ_INTERNAL_FAILURE:
        name = "ZQ_INTERNAL_FAILURE";
        break;
    default:
        return QStringLiteral("status %1").arg(status);
    }
    return QStringLiteral("%1 (%2)").arg(QLatin1String(name)).arg(status);
}

CDeviceCommunication::~CDeviceCommunication() {
    Close();
}

void CDeviceCommunication::Close() {
    if (handle_ != nullptr) {
        ZQ_Close(handle_);
        handle_ = nullptr;
    }
}

int CDeviceCommunication::Open(const RecordStore &store) {
    Close();
    ZQ_STATUS status;
    int index = 0;
    const std::string text = store.open_by_text();
    if (store.open_by_serial()) {
        status = ZQ_Create(const_cast<char *>(text.c_str()), ZQ_MATCH_SERIAL, &handle_);
    } else {
        index = DeviceIndexOf(text.c_str());
        status =
            ZQ_Create(reinterpret_cast<void *>(static_cast<std::intptr_t>(index)), ZQ_MATCH_INDEX, &handle_);
    }
    if (status == ZQ_SUCCESS)
        return 0;
    handle_ = nullptr;
    failure_ = StatusText(status);
    LogLine(true, true, "\t%s FAILED! ZQ_Open %d", "CDeviceCommunication::Open", static_cast<int>(status));
    LogLine(false, false, "\t%s FAILED! ZQ_Open %d iDeviceNumber: %d", "CDeviceCommunication::Open",
            static_cast<int>(status), index);
    return 1;
}

int CDeviceCommunication::Read(std::optional<zq::record::ConfigRecord> *record) {
    if (handle_ == nullptr) {
        failure_ = QStringLiteral("the device is not open");
        LogLine(true, true, "\t%s FAILED! Invalid handle", "CDeviceCommunication::Read");
        return 2;
    }
    // The library writes as many bytes as the chip's length word names, which may be anything up
    // to 65535: give it room for all of them and refuse what does not fit a record afterwards.
    std::vector<std::uint8_t> reply(65536, 0);
    const ZQ_STATUS status = ZQ_GetChipConfiguration(handle_, reply.data());
    if (status != ZQ_SUCCESS) {
        failure_ = StatusText(status);
        LogLine(true, true, "\t%s FAILED! ZQ_GetChipConfiguration [0x%x]", "CDeviceCommunication::Read",
                static_cast<unsigned>(status));
        return 3;
    }
    std::string reason;
    *record = zq::record::AcceptChipRecord(reply, &reason);
    if (!record->has_value()) {
        failure_ = QStringLiteral("the chip's record was refused: %1").arg(QString::fromStdString(reason));
        LogLine(true, true, "\t%s FAILED! record refused: %s", "CDeviceCommunication::Read", reason.c_str());
        return 3;
    }
    return 0;
}

int CDeviceCommunication::Write(const zq::record::ConfigRecord &record) {
    if (handle_ == nullptr) {
        failure_ = QStringLiteral("the device is not open");
        LogLine(true, true, "\t%s FAILED! Invalid handle", "CDeviceCommunication::Write");
        return 1;
    }
    // The library sends record_length bytes from this buffer; Image() is exactly that long.
    const ZQ_STATUS status = ZQ_SetChipConfiguration(handle_, record.Image().data());
    if (status != ZQ_SUCCESS) {
        failure_ = StatusText(status);
        LogLine(true, true, "\t%s FAILED! ZQ_SetChipConfiguration [0x%x]", "CDeviceCommunication::Write",
                static_cast<unsigned>(status));
        return 1;
    }
    return 0;
}
