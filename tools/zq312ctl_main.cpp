// zq312ctl: command-line access to ZQ312 devices.
//
//   zq312ctl list [--records]                         list the devices (and print each record as JSON)
//   zq312ctl read [--index N | --serial S] [--output FILE]
//                                                     print the record as JSON, or save it (raw, or
//                                                     JSON for a name ending in .json)
//   zq312ctl write [--index N | --serial S] FILE      write a raw or JSON record to the chip
//   zq312ctl loopback [--index N | --serial S] [--mib N]
//                                                     write N MiB through the FIFO channel and read
//                                                     them back (the far side loops back), verify
//   zq312ctl stream [--index N | --serial S] [--bytes N] [--output FILE]
//                                                     read the FIFO channel into a file or stdout
//   zq312ctl version                                  library and libusb versions
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config_record/record.h"
#include "config_record/record_json.h"
#include "tools/access_hint.h"
#include "tools/fifo_commands.h"
#include "tools/record_files.h"
#include "zq312.h"

namespace {

struct selection {
    bool by_serial = false;
    uint32_t index = 0;
    std::string serial;
};

const char *speed_text(uint32_t bits) {
    if (bits & ZQ_DEVICE_SUPER_SPEED)
        return "SuperSpeed";
    if (bits & ZQ_DEVICE_HIGH_SPEED)
        return "high speed";
    return "full speed";
}

void explain_access_problems() {
    const std::string hint = zqtools::access_hint(zqtools::find_inaccessible_chips());
    if (!hint.empty())
        std::fprintf(stderr, "zq312ctl: %s", hint.c_str());
}

ZQ_HANDLE open_device(const selection &which) {
    ZQ_HANDLE handle = nullptr;
    const ZQ_STATUS status =
        which.by_serial ? ZQ_Create(const_cast<char *>(which.serial.c_str()), ZQ_MATCH_SERIAL, &handle)
                        : ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(which.index)), ZQ_MATCH_INDEX, &handle);
    if (status != ZQ_SUCCESS) {
        if (which.by_serial)
            std::fprintf(stderr, "zq312ctl: cannot open the device with serial \"%s\" (status %u)\n",
                         which.serial.c_str(), status);
        else
            std::fprintf(stderr, "zq312ctl: cannot open device %u (status %u)\n", which.index, status);
        explain_access_problems();
        return nullptr;
    }
    return handle;
}

std::optional<zq::record::ConfigRecord> read_record(const selection &which) {
    ZQ_HANDLE handle = open_device(which);
    if (handle == nullptr)
        return std::nullopt;
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
    const ZQ_STATUS status = ZQ_GetChipConfiguration(handle, buffer.data());
    ZQ_Close(handle);
    if (status != ZQ_SUCCESS) {
        std::fprintf(stderr, "zq312ctl: cannot read the configuration record (status %u)\n", status);
        return std::nullopt;
    }
    std::string error;
    auto record = zq::record::ConfigRecord::FromImage(buffer, &error);
    if (!record)
        std::fprintf(stderr, "zq312ctl: the chip's record is not valid: %s\n", error.c_str());
    return record;
}

int list(bool records) {
    uint32_t count = 0;
    if (ZQ_CreateDeviceInfoList(&count) != ZQ_SUCCESS) {
        std::fprintf(stderr, "zq312ctl: cannot list devices\n");
        return 1;
    }
    std::printf("%u ZQ312 device%s\n", count, count == 1 ? "" : "s");
    if (count == 0)
        explain_access_problems();
    int failures = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bits = 0, type = 0, vid_pid = 0;
        char serial[32] = {}, product[32] = {};
        if (ZQ_GetDeviceInfoDetail(i, &bits, &type, &vid_pid, nullptr, serial, product, nullptr) != ZQ_SUCCESS)
            continue;
        std::printf("%u: %04x:%04x  serial \"%.31s\"  product \"%.31s\"  %s%s\n", i, vid_pid >> 16, vid_pid & 0xFFFF,
                    serial, product, speed_text(bits), (bits & ZQ_DEVICE_IN_USE) ? "  (in use)" : "");
        if (records) {
            selection which;
            which.index = i;
            auto record = read_record(which);
            if (record)
                std::printf("%s\n", zq::record::RecordToJson(*record).c_str());
            else
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int read_command(const selection &which, const std::string &output) {
    auto record = read_record(which);
    if (!record)
        return 1;
    if (output.empty()) {
        std::printf("%s\n", zq::record::RecordToJson(*record).c_str());
        return 0;
    }
    std::string error;
    if (!zqtools::save_record_file(output, *record, &error)) {
        std::fprintf(stderr, "zq312ctl: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int write_command(const selection &which, const std::string &input) {
    std::string error;
    auto record = zqtools::load_record_file(input, &error);
    if (!record) {
        std::fprintf(stderr, "zq312ctl: %s\n", error.c_str());
        return 1;
    }
    ZQ_HANDLE handle = open_device(which);
    if (handle == nullptr)
        return 1;
    // The library sends as many bytes as the length word names: hand it a full buffer.
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
    const auto image = record->Image();
    std::copy(image.begin(), image.end(), buffer.begin());
    const ZQ_STATUS status = ZQ_SetChipConfiguration(handle, buffer.data());
    ZQ_Close(handle);
    if (status != ZQ_SUCCESS) {
        std::fprintf(stderr, "zq312ctl: cannot write the configuration record (status %u)\n", status);
        return 1;
    }
    return 0;
}

int version() {
    uint32_t lib = 0, driver = 0;
    ZQ_GetLibraryVersion(&lib);
    ZQ_GetDriverVersion(nullptr, &driver);
    std::printf("libusb %u.%u.%u, driver interface %u.%u.%u\n", lib >> 24, (lib >> 16) & 0xFF, lib & 0xFFFF,
                driver >> 24, (driver >> 16) & 0xFF, driver & 0xFFFF);
    return 0;
}

int fifo_command(const std::string &command, const selection &which, uint64_t amount, const std::string &output) {
    ZQ_HANDLE handle = zqtools::open_fifo_device(which.by_serial, which.index, which.serial, 1u << 20);
    if (handle == nullptr) {
        explain_access_problems();
        return 1;
    }
    const int result = command == "loopback" ? zqtools::run_loopback(handle, amount == 0 ? 64 : amount, 312)
                                             : zqtools::run_stream(handle, amount, output.empty() ? "-" : output);
    ZQ_Close(handle);
    return result;
}

int usage() {
    std::fprintf(stderr, "usage: zq312ctl list [--records]\n"
                         "       zq312ctl read [--index N | --serial S] [--output FILE]\n"
                         "       zq312ctl write [--index N | --serial S] FILE\n"
                         "       zq312ctl loopback [--index N | --serial S] [--mib N]\n"
                         "       zq312ctl stream [--index N | --serial S] [--bytes N] [--output FILE]\n"
                         "       zq312ctl version\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    selection which;
    std::string output, file;
    bool records = false;
    uint64_t amount = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--records")
            records = true;
        else if (arg == "--index" && i + 1 < argc)
            which.index = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--serial" && i + 1 < argc) {
            which.by_serial = true;
            which.serial = argv[++i];
        } else if ((arg == "--mib" || arg == "--bytes") && i + 1 < argc)
            amount = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--output" && i + 1 < argc)
            output = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && file.empty())
            file = arg;
        else
            return usage();
    }
    if (command == "list")
        return list(records);
    if (command == "read")
        return read_command(which, output);
    if (command == "write" && !file.empty())
        return write_command(which, file);
    if (command == "loopback" || command == "stream")
        return fifo_command(command, which, amount, output);
    if (command == "version")
        return version();
    return usage();
}
