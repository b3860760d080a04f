// SPDX-License-Identifier: MIT
#include "configurator/device/device_communication.h"

#include <cstring>
#include <string>
#include <vector>

#include "config_record/record_checks.h"
#include "configurator/app/logger.h"
#include "configurator/device/status_words.h"

namespace orvane {

namespace {

// The list position the chip holds now: same place (when known) and serial number.
std::optional<std::uint32_t> FindAgain(const ChipEntry &chip) {
    const ChipListing listing = ListChips();
    for (const ChipEntry &now : listing.chips) {
        const bool same_place = chip.path.isEmpty() || now.path == chip.path;
        if (same_place && now.serial == chip.serial && now.vid_pid == chip.vid_pid)
            return now.index;
    }
    return std::nullopt;
}

// Whether the handle opened the list entry that has `serial`: the library marks the entry it
// opened with the handle.
bool OpenedEntryHasSerial(ZQ_HANDLE handle, std::uint32_t index, const QString &serial) {
    char text[ZQ_DEVICE_TEXT_SIZE] = {};
    ZQ_HANDLE opener = nullptr;
    if (ZQ_GetDeviceInfoDetail(index, nullptr, nullptr, nullptr, nullptr, text, nullptr, &opener) !=
        ZQ_SUCCESS)
        return false;
    return opener == handle &&
           QString::fromLatin1(text, static_cast<qsizetype>(strnlen(text, sizeof text))) == serial;
}

} // namespace

DeviceCommunication::~DeviceCommunication() {
    Close();
}

void DeviceCommunication::Close() {
    if (handle_ != nullptr) {
        ZQ_Close(handle_);
        handle_ = nullptr;
    }
}

int DeviceCommunication::Open(const ChipEntry &chip) {
    Close();
    const std::optional<std::uint32_t> index = FindAgain(chip);
    if (!index) {
        failure_ = StatusWords(ZQ_NO_SUCH_DEVICE);
        logger_.Log(true, true, "\t%s FAILED! ZQ_Open %d", "DeviceCommunication::Open",
                    static_cast<int>(ZQ_NO_SUCH_DEVICE));
        logger_.Log(false, false, "\t%s FAILED! %s is not on the bus", "DeviceCommunication::Open",
                    DescribeChip(chip).toLocal8Bit().constData());
        return 1;
    }
    const ZQ_STATUS status =
        ZQ_Create(reinterpret_cast<void *>(static_cast<std::uintptr_t>(*index)), ZQ_MATCH_INDEX, &handle_);
    if (status != ZQ_SUCCESS) {
        handle_ = nullptr;
        failure_ = StatusWords(status);
        logger_.Log(true, true, "\t%s FAILED! ZQ_Open %d", "DeviceCommunication::Open",
                    static_cast<int>(status));
        logger_.Log(false, false, "\t%s FAILED! ZQ_Open %d iDeviceNumber: %d", "DeviceCommunication::Open",
                    static_cast<int>(status), static_cast<int>(*index));
        return 1;
    }
    // A chip that arrived or left between the listing and the open moves the positions.
    if (!OpenedEntryHasSerial(handle_, *index, chip.serial)) {
        Close();
        failure_ = QStringLiteral("the chips on the bus changed while %1 was opened; try again")
                       .arg(DescribeChip(chip));
        logger_.Log(false, false, "\t%s FAILED! list position %d no longer holds %s",
                    "DeviceCommunication::Open", static_cast<int>(*index),
                    DescribeChip(chip).toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

int DeviceCommunication::Read(std::optional<zq::record::ConfigRecord> *record) {
    if (handle_ == nullptr) {
        failure_ = QStringLiteral("the chip is not open");
        logger_.Log(true, true, "\t%s FAILED! Invalid handle", "DeviceCommunication::Read");
        return 2;
    }
    // The library writes as many bytes as the chip's length word names, at most ZQ_CONFIG_RECORD_SIZE
    // (it refuses a longer record); a length that is no record's is refused afterwards.
    std::vector<std::uint8_t> reply(65536, 0);
    const ZQ_STATUS status = ZQ_GetChipConfiguration(handle_, reply.data());
    if (status != ZQ_SUCCESS) {
        failure_ = StatusWords(status);
        logger_.Log(true, true, "\t%s FAILED! ZQ_GetChipConfiguration [0x%x]", "DeviceCommunication::Read",
                    static_cast<unsigned>(status));
        return 3;
    }
    std::string reason;
    *record = zq::record::AcceptChipRecord(reply, &reason);
    if (!record->has_value()) {
        failure_ = QStringLiteral("the chip's record was refused: %1").arg(QString::fromStdString(reason));
        logger_.Log(true, true, "\t%s FAILED! record refused: %s", "DeviceCommunication::Read",
                    reason.c_str());
        return 3;
    }
    return 0;
}

int DeviceCommunication::Write(const zq::record::ConfigRecord &record) {
    if (handle_ == nullptr) {
        failure_ = QStringLiteral("the chip is not open");
        logger_.Log(true, true, "\t%s FAILED! Invalid handle", "DeviceCommunication::Write");
        return 1;
    }
    // The library sends record_length bytes from this buffer; Image() is exactly that long.
    const ZQ_STATUS status = ZQ_SetChipConfiguration(handle_, record.Image().data());
    if (status != ZQ_SUCCESS) {
        failure_ = StatusWords(status);
        logger_.Log(true, true, "\t%s FAILED! ZQ_SetChipConfiguration [0x%x]", "DeviceCommunication::Write",
                    static_cast<unsigned>(status));
        return 1;
    }
    return 0;
}

} // namespace orvane
