// SPDX-License-Identifier: MIT
#include "configurator/device/record_store.h"

#include <algorithm>
#include <cstring>

namespace {
RecordStore *g_store = nullptr;
} // namespace

RecordStore &Records() {
    if (g_store == nullptr)
        g_store = new RecordStore();
    return *g_store;
}

void ResetRecords() {
    delete g_store;
    g_store = new RecordStore();
}

void RecordStore::SetOpenBy(std::string_view text, bool by_serial) {
    open_by_.fill('\0');
    const std::size_t n = std::min(text.size(), kOpenByCapacity - 1);
    std::memcpy(open_by_.data(), text.data(), n);
    open_by_serial_ = by_serial;
}

void RecordStore::Adopt(zq::record::ConfigRecord record) {
    current_layout_ = record.layout() == zq::record::Layout::kCurrent;
    active_ = std::move(record);
}
