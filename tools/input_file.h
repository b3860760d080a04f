// SPDX-License-Identifier: MIT
// Reading a whole input file ("-": standard input) with an upper bound on what is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zqtools {

// The name messages use for `path`: "standard input" for "-".
std::string input_name(const std::string &path);

// At most `limit` + 1 bytes of the file, so a caller can tell a file that is too long; an open
// or read failure is a message in `error` that names the file.
std::optional<std::vector<uint8_t>> read_input_file(const std::string &path, size_t limit,
                                                    std::string *error);

} // namespace zqtools
