// zq312ctl: command-line access to ZQ312 devices.
//
//   zq312ctl list [--records]     list the devices (and print each one's configuration record)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zq312.h"

namespace {

const char *speed_text(uint32_t bits) {
    if (bits & ZQ_DEVICE_SUPER_SPEED)
        return "SuperSpeed";
    if (bits & ZQ_DEVICE_HIGH_SPEED)
        return "high speed";
    return "full speed";
}

void print_hex_dump(const std::vector<uint8_t> &bytes) {
    for (size_t i = 0; i < bytes.size(); i += 16) {
        std::printf("  %04zx:", i);
        for (size_t j = i; j < i + 16 && j < bytes.size(); ++j)
            std::printf(" %02x", bytes[j]);
        std::printf("\n");
    }
}

int print_record(uint32_t index) {
    ZQ_HANDLE handle = nullptr;
    ZQ_STATUS status = ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(index)), ZQ_MATCH_INDEX, &handle);
    if (status != ZQ_SUCCESS) {
        std::fprintf(stderr, "zq312ctl: cannot open device %u (status %u)\n", index, status);
        return 1;
    }
    std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE, 0);
    status = ZQ_GetChipConfiguration(handle, record.data());
    ZQ_Close(handle);
    if (status != ZQ_SUCCESS) {
        std::fprintf(stderr, "zq312ctl: cannot read the configuration of device %u (status %u)\n", index, status);
        return 1;
    }
    const size_t length = static_cast<size_t>(record[0] | record[1] << 8);
    record.resize(std::min<size_t>(length, ZQ_CONFIG_RECORD_SIZE));
    std::printf("  configuration record: %zu bytes\n", length);
    print_hex_dump(record);
    return 0;
}

int list(bool records) {
    uint32_t count = 0;
    if (ZQ_CreateDeviceInfoList(&count) != ZQ_SUCCESS) {
        std::fprintf(stderr, "zq312ctl: cannot list devices\n");
        return 1;
    }
    std::printf("%u ZQ312 device%s\n", count, count == 1 ? "" : "s");
    int failures = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bits = 0, type = 0, vid_pid = 0;
        char serial[32] = {}, product[32] = {};
        if (ZQ_GetDeviceInfoDetail(i, &bits, &type, &vid_pid, nullptr, serial, product, nullptr) != ZQ_SUCCESS)
            continue;
        std::printf("%u: %04x:%04x  serial \"%.31s\"  product \"%.31s\"  %s%s\n", i, vid_pid >> 16, vid_pid & 0xFFFF,
                    serial, product, speed_text(bits), (bits & ZQ_DEVICE_IN_USE) ? "  (in use)" : "");
        if (records)
            failures += print_record(i);
    }
    return failures == 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr, "usage: zq312ctl list [--records]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "list") {
        const bool records = argc > 2 && std::strcmp(argv[2], "--records") == 0;
        return list(records);
    }
    return usage();
}
