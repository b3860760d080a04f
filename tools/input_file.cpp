// SPDX-License-Identifier: MIT
#include "tools/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zqtools {

// Reads a file or standard input into memory in chunks, stopping at the end, at an error or one
// byte past the limit.
std::string input_name(const std::string &path) {
    return path == "-" ? "standard input" : path;
}

std::optional<std::vector<uint8_t>> read_input_file(const std::string &path, size_t limit,
                                                    std::string *error) {
    const bool standard_input = path == "-";
    FILE *in = standard_input ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        *error = "cannot open " + input_name(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The buffer grows with what arrives: a limit of megabytes costs nothing for a small file.
    constexpr size_t chunk = 64 * 1024;
    std::vector<uint8_t> bytes;
    size_t total = 0;
    while (total <= limit) {
        // The one byte beyond the limit marks a file as too long: a limit of 100 asks for at most
        // 101 bytes.
        bytes.resize(total + std::min(chunk, limit + 1 - total));
        const size_t n = std::fread(bytes.data() + total, 1, bytes.size() - total, in);
        if (n == 0)
            break;
        total += n;
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    const bool failed = std::ferror(in) != 0;
    // Saved now because fclose may change errno.
    const int error_number = errno;
    if (!standard_input)
        std::fclose(in);
    if (failed) {
        *error = "cannot read " + input_name(path) + ": " + std::strerror(error_number);
        return std::nullopt;
    }
    bytes.resize(total);
    return bytes;
}

} // namespace zqtools
