#include <gtest/gtest.h>

extern "C" int zq_header_from_c_status(void);

TEST(PublicHeader, UsableFromC) { EXPECT_EQ(zq_header_from_c_status(), 0); }
