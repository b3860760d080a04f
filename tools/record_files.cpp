#include "tools/record_files.h"

#include <fstream>
#include <iterator>

#include "config_record/record_json.h"

namespace zqtools {
namespace {

bool is_json_name(const std::string &path) {
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

} // namespace

std::optional<zq::record::ConfigRecord> load_record_file(const std::string &path, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return std::nullopt;
    }
    // A record is at most 4064 bytes; its JSON form a few tens of kilobytes.
    constexpr size_t limit = 4 * 1024 * 1024;
    std::string bytes;
    bytes.resize(limit + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > limit) {
        *error = path + " is too large for a configuration record";
        return std::nullopt;
    }
    if (is_json_name(path))
        return zq::record::RecordFromJson(bytes, error);
    return zq::record::ConfigRecord::FromImage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), error);
}

bool save_record_file(const std::string &path, const zq::record::ConfigRecord &record, std::string *error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    if (is_json_name(path)) {
        out << zq::record::RecordToJson(record) << "\n";
    } else {
        const auto image = record.Image();
        out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    out.close();
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace zqtools
