// Reading and writing configuration records: raw files (exactly record_length bytes) and the
// JSON form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config_record/record.h"

namespace zqtools {

// A raw record or, for a name ending in ".json", the JSON form.
std::optional<zq::record::ConfigRecord> load_record_file(const std::string &path, std::string *error);
bool save_record_file(const std::string &path, const zq::record::ConfigRecord &record, std::string *error);

} // namespace zqtools
