// SPDX-License-Identifier: MIT
// A chip zq312-virtual serves loops its FIFO back for as long as a program streams through it:
// the launcher holds no more memory for it after a long stream than after a short one, since
// no one can ask a served chip for what it was sent.
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"
#include "tests/testing/control_fixture.h"

namespace {

// A process's resident memory in KiB (VmRSS in /proc/PID/status), or -1.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::string command_name(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

class ServedStream : public zqtest::ControlledChips {
protected:
    void TearDown() override {
        if (handle)
            ZQ_Close(handle);
    }
    // Sends `mib` MiB through the FIFO one piece at a time, each read back before the next goes
    // out, so the chip never holds more than one piece in between.
    void loop_back(int mib) {
        std::vector<uint8_t> piece = zqtest::pattern(1 << 20), back(piece.size());
        for (int i = 0; i < mib; ++i) {
            uint32_t moved = 0;
            ASSERT_EQ(ZQ_WritePipeEx(handle, zqtest::fifo_channel, piece.data(),
                                     static_cast<uint32_t>(piece.size()), &moved, 5000),
                      ZQ_SUCCESS);
            ASSERT_EQ(ZQ_ReadPipeEx(handle, zqtest::fifo_channel, back.data(),
                                    static_cast<uint32_t>(back.size()), &moved, 5000),
                      ZQ_SUCCESS);
            ASSERT_EQ(moved, back.size());
        }
        ASSERT_EQ(back, piece);
    }

    ZQ_HANDLE handle = nullptr;
};

TEST_F(ServedStream, LauncherKeepsNothingOfWhatTheChipLoopedBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed blocks in quarantine (up to 256 MiB), so the "
                    "launcher's resident memory grows with every block it frees";
#endif
    const pid_t launcher = getppid();
    ASSERT_EQ(command_name(launcher), "zq312-virtual");
    const ZQ_TRANSFER_PARAMS params = zqtest::fifo_params(1 << 20, 4, 2);
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    ASSERT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &handle), ZQ_SUCCESS);

    loop_back(4); // the launcher's buffers for a stream are in place
    const long before = resident_kib(launcher);
    loop_back(48);
    const long after = resident_kib(launcher);
    ASSERT_GT(before, 0);
    // A chip that kept what it was sent would hold all 48 MiB more.
    EXPECT_LT(after - before, 16 * 1024)
        << "the launcher grew from " << before << " KiB to " << after << " KiB";
}

} // namespace
