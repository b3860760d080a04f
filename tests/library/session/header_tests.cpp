// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "zq312.h"

extern "C" int zq_header_from_c_status(void);

TEST(PublicHeader, UsableFromC) {
    EXPECT_EQ(zq_header_from_c_status(), 0);
}

// Text inputs are const: a C++ caller passes a literal or a string's text without a cast.
static_assert(std::is_invocable_r_v<ZQ_STATUS, decltype(&ZQ_Create), const char *, uint32_t, ZQ_HANDLE *>);
static_assert(std::is_invocable_r_v<ZQ_STATUS, decltype(&ZQ_IsDevicePath), ZQ_HANDLE, const char *>);

TEST(PublicHeader, TextsArePassedAsTheyAre) {
    ZQ_HANDLE handle = nullptr;
    const std::string serial = "NO-SUCH-SERIAL";
    EXPECT_EQ(ZQ_Create(serial.c_str(), ZQ_MATCH_SERIAL, &handle), ZQ_NO_SUCH_DEVICE);
    EXPECT_EQ(ZQ_Create("No such product", ZQ_MATCH_DESCRIPTION, &handle), ZQ_NO_SUCH_DEVICE);
    EXPECT_EQ(handle, nullptr);
}
