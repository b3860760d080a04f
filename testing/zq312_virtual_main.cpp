// zq312-virtual: runs a program against virtual ZQ312 chips, no hardware needed.
//
//   zq312-virtual [--chips N] [--high-speed] [--legacy] [--pattern] -- program [arguments...]
//
// --pattern: the FIFO's IN endpoint streams a counting byte pattern (0, 1, 2, ... 255, 0, ...)
// instead of looping back what OUT receives.
//
// Chip i sits on bus 1, port i+1, with serial "ZQ000<i+1>".  The program sees them through
// umockdev's preload exactly as it would see real devices through usbfs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/demo_record.h"
#include "testing/virtual_bus.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: zq312-virtual [--chips N] [--high-speed] [--legacy] [--pattern] -- program [args...]\n");
    return 2;
}

std::string preload_library() {
    const char *existing = std::getenv("LD_PRELOAD");
    std::string lib = "libumockdev-preload.so.0";
    if (existing != nullptr && *existing != 0)
        lib += std::string(":") + existing;
    return lib;
}

} // namespace

int main(int argc, char **argv) {
    int chips = 1;
    bool high_speed = false, legacy = false, pattern = false;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "--chips") == 0 && i + 1 < argc)
            chips = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--high-speed") == 0)
            high_speed = true;
        else if (std::strcmp(argv[i], "--legacy") == 0)
            legacy = true;
        else if (std::strcmp(argv[i], "--pattern") == 0)
            pattern = true;
        else
            return usage();
    }
    if (i >= argc || chips < 0 || chips > 16)
        return usage();

    vchip::virtual_bus bus;
    for (int n = 0; n < chips; ++n) {
        vchip::device_spec spec = vchip::zq312_spec();
        spec.ports = {static_cast<uint8_t>(n + 1)};
        spec.address = n + 2;
        spec.serial = "ZQ000" + std::to_string(n + 1);
        if (high_speed) {
            spec.speed_mbps = 480;
            spec.bcd_usb = 0x0210;
        }
        auto chip = bus.plug(spec);
        chip->set_record(vchip::demo_record(spec, legacy ? 2768 : 4064));
        if (pattern) {
            auto next = std::make_shared<uint8_t>(0);
            chip->set_in_source(0x85, [next](size_t max_length) {
                std::vector<uint8_t> data(max_length);
                for (auto &b : data)
                    b = (*next)++;
                return data;
            });
        }
    }

    const pid_t child = fork();
    if (child < 0) {
        std::perror("zq312-virtual: fork");
        return 1;
    }
    if (child == 0) {
        setenv("UMOCKDEV_DIR", bus.root_dir().c_str(), 1);
        setenv("LD_PRELOAD", preload_library().c_str(), 1);
        execvp(argv[i], argv + i);
        std::fprintf(stderr, "zq312-virtual: cannot run %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}
