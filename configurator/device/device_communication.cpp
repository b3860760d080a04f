#include "configurator/device/device_communication.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "configurator/app/logger.h"
#include "configurator/device/record_store.h"

int DeviceIndexOf(const char* text) { return std::atoi(text); }

CDeviceCommunication::~CDeviceCommunication() { Close(); }

void CDeviceCommunication::Close() {
  if (handle_ != nullptr) {
    ZQ_Close(handle_);
    handle_ = nullptr;
  }
}

int CDeviceCommunication::Open(const RecordStore& store) {
  Close();
  ZQ_STATUS status;
  int index = 0;
  const std::string text = store.open_by_text();
  if (store.open_by_serial()) {
    status = ZQ_Create(const_cast<char*>(text.c_str()), ZQ_MATCH_SERIAL, &handle_);
  } else {
    index = DeviceIndexOf(text.c_str());
    status = ZQ_Create(reinterpret_cast<void*>(static_cast<std::intptr_t>(index)), ZQ_MATCH_INDEX, &handle_);
  }
  if (status == ZQ_SUCCESS) return 0;
  handle_ = nullptr;
  LogLine(true, true, "\t%s FAILED! ZQ_Open %d", "CDeviceCommunication::Open", static_cast<int>(status));
  LogLine(false, false, "\t%s FAILED! ZQ_Open %d iDeviceNumber: %d", "CDeviceCommunication::Open",
          static_cast<int>(status), index);
  return 1;
}

int CDeviceCommunication::Read(std::optional<zq::record::ConfigRecord>* record) {
  if (handle_ == nullptr) {
    LogLine(true, true, "\t%s FAILED! Invalid handle", "CDeviceCommunication::Read");
    return 2;
  }
  // The library writes as many bytes as the chip's length word names, which may be anything up
  // to 65535: give it room for all of them and refuse what does not fit a record afterwards.
  std::vector<std::uint8_t> reply(65536, 0);
  const ZQ_STATUS status = ZQ_GetChipConfiguration(handle_, reply.data());
  if (status != ZQ_SUCCESS) {
    LogLine(true, true, "\t%s FAILED! ZQ_GetChipConfiguration [0x%x]", "CDeviceCommunication::Read",
            static_cast<unsigned>(status));
    return 3;
  }
  const std::size_t length = reply[0] | (reply[1] << 8);
  std::string reason;
  *record = AcceptRecordImage(reply.data(), length, &reason);
  if (!record->has_value()) {
    LogLine(true, true, "\t%s FAILED! record refused: %s", "CDeviceCommunication::Read", reason.c_str());
    return 3;
  }
  return 0;
}

void CDeviceCommunication::Write(const zq::record::ConfigRecord& record) {
  if (handle_ == nullptr) {
    LogLine(true, true, "\t%s FAILED! Invalid handle", "CDeviceCommunication::Write");
    return;
  }
  // The library sends record_length bytes from this buffer; Image() is exactly that long.
  const ZQ_STATUS status = ZQ_SetChipConfiguration(handle_, record.Image().data());
  if (status != ZQ_SUCCESS) {
    LogLine(true, true, "\t%s FAILED! ZQ_SetChipConfiguration [0x%x]", "CDeviceCommunication::Write",
            static_cast<unsigned>(status));
  }
}
