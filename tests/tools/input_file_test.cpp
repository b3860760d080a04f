// SPDX-License-Identifier: MIT
#include "tools/input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks that reading an input file returns its exact bytes, cut off just past a given limit, and
// that a failed open is reported by name. Each test gets a fresh temporary directory, made in
// SetUp and removed in TearDown. file_of writes a file with a computed pattern there, and the test
// recomputes the pattern to compare what was read.
class InputFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the name must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/input_file_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        // With an error_code, remove_all does not throw, so a failed cleanup cannot fail the test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string file_of(size_t size) {
        std::vector<uint8_t> bytes(size);
        // i * 7 alone would repeat after 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte 256
        // is 1, and misplaced data shows up.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
        const std::string path = (dir / ("f" + std::to_string(size))).string();
        std::FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            if (size > 0) { // an empty vector's data() may be null, which fwrite does not take
                EXPECT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
            }
            std::fclose(f);
        }
        return path;
    }

    fs::path dir;
};

// The whole file when it fits, else its first limit + 1 bytes (so the caller sees it is too
// long), across the sizes around the limit and the reader's chunks.
TEST_F(InputFile, KeepsTheFileUpToOneByteBeyondTheLimit) {
    const size_t chunk = 64 * 1024;
    const struct {
        size_t size;
        size_t limit;
    } cases[] = {
        {0, 10},
        {1, 10},
        {10, 10},
        {11, 10},
        {5000, 10},
        {chunk - 1, 200000},
        {chunk, 200000},
        {chunk + 1, 200000},
        {3 * chunk, 200000},
        {200000, 200000},
        {200001, 200000},
        {500000, 200000},
        {chunk, chunk - 1},
        {chunk + 5, chunk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", limit " + std::to_string(c.limit));
        const std::string path = file_of(c.size);
        std::string error;
        const auto bytes = zqtools::read_input_file(path, c.limit, &error);
        ASSERT_TRUE(bytes.has_value()) << error;
        // With limit 10, sizes 11 and 5000 both keep 11 bytes, while size 10 keeps 10.
        const size_t kept = std::min(c.size, c.limit + 1);
        ASSERT_EQ(bytes->size(), kept);
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ((*bytes)[i], static_cast<uint8_t>(i * 7 + i / 251)) << "byte " << i;
    }
}

TEST_F(InputFile, AFileThatCannotBeOpenedIsNamedInTheError) {
    const std::string path = (dir / "missing.bin").string();
    std::string error;
    EXPECT_FALSE(zqtools::read_input_file(path, 100, &error).has_value());
    EXPECT_NE(error.find("cannot open " + path), std::string::npos) << error;
}

} // namespace
