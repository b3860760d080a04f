// SPDX-License-Identifier: MIT
// Tests that run as the program zq312-virtual serves (ctest starts them through it, one
// launcher per test case) and steer the virtual chips through the launcher's control socket,
// as a user's own tests would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/control_socket.h"
#include "tests/library/virtual_chip_fixture.h"

namespace zqtest {

class ControlledChips : public ::testing::Test {
protected:
    void SetUp() override {
        const char *path = std::getenv("ZQ312_VIRTUAL_CONTROL");
        ASSERT_NE(path, nullptr) << "run this test under zq312-virtual";
        control_path = path;
    }
    // Sends a command and expects "ok"; returns the answer's lines before it.
    std::string control(const std::string &command) {
        const std::string answer = vchip::send_control_command(control_path, command);
        EXPECT_TRUE(vchip::control_answer_ok(answer)) << command << ": " << answer;
        return answer;
    }
    static uint32_t listed() {
        uint32_t n = 0;
        ZQ_CreateDeviceInfoList(&n);
        return n;
    }

    std::string control_path;
};

} // namespace zqtest
