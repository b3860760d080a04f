// SPDX-License-Identifier: MIT
// zq312-virtual: runs a program against virtual ZQ312 chips, no hardware needed; see --help.
//
// The launcher runs itself under umockdev's preload library (re-executing itself once with it),
// because only such a process can announce devices arriving and leaving to its child.  It then
// builds the virtual buses and chips, listens on the control socket and runs the program with
// the emulation's environment; when the program ends, everything is taken down again, the
// temporary directory included, and the program's status becomes the launcher's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/chip_rack.h"
#include "testing/control_socket.h"
#include "testing/launcher_options.h"
#include "testing/virtual_bus.h"

namespace {

constexpr const char *preload_name = "libumockdev-preload.so.0";
constexpr const char *helper_name = "libzq312-virtual-preload.so";
constexpr const char *control_variable = "ZQ312_VIRTUAL_CONTROL";

bool under_preload() {
    const char *preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// Runs this program again with umockdev's preload library; returns only when that fails.
void reexec_under_preload(char **argv) {
    const char *existing = std::getenv("LD_PRELOAD");
    std::string preload = preload_name;
    if (existing != nullptr && *existing != 0)
        preload += std::string(":") + existing;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // By its own path, not /proc/self/exe, so the process keeps its name.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        execv(self, argv);
    }
    std::fprintf(stderr,
                 "zq312-virtual: cannot restart under %s (%s); plugging and unplugging while the "
                 "program runs will not be announced\n",
                 preload_name, std::strerror(errno));
}

std::string own_directory() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = 0;
    const std::string path = self;
    return path.substr(0, path.rfind('/'));
}

// The preload helper for video nodes: beside the launcher in a build tree, else where it is
// installed relative to the launcher (ZQ_VIRTUAL_HELPER_DIR, e.g. "../lib/x86_64-linux-gnu/zq312-virtual").
std::string preload_helper() {
    const std::string own = own_directory();
    if (own.empty())
        return {};
    for (const std::string &dir : {own, own + "/" + ZQ_VIRTUAL_HELPER_DIR}) {
        const std::string path = dir + "/" + helper_name;
        if (access(path.c_str(), R_OK) == 0)
            return path;
    }
    return {};
}

// LD_PRELOAD for the program: the helper ahead of what the launcher runs with.
std::string program_preload(bool camera) {
    const char *existing = std::getenv("LD_PRELOAD");
    std::string preload = existing != nullptr ? existing : "";
    const std::string helper = preload_helper();
    if (helper.empty()) {
        if (camera)
            std::fprintf(stderr,
                         "zq312-virtual: %s not found: programs cannot map the video nodes' buffers\n",
                         helper_name);
        return preload;
    }
    return helper + (preload.empty() ? "" : ":" + preload);
}

int send_command(const std::vector<std::string> &words) {
    const char *path = std::getenv(control_variable);
    if (path == nullptr || *path == 0) {
        std::fprintf(stderr,
                     "zq312-virtual: %s is not set: 'control' works inside a program that "
                     "zq312-virtual runs\n",
                     control_variable);
        return 2;
    }
    std::string line;
    for (const std::string &w : words)
        line += (line.empty() ? "" : " ") + w;
    const std::string answer = vchip::send_control_command(path, line);
    const bool ok = vchip::control_answer_ok(answer);
    // Everything before the last line is the command's output; the last line is its verdict.
    const auto last = answer.rfind('\n', answer.size() - 2);
    const std::string body = last == std::string::npos ? "" : answer.substr(0, last + 1);
    std::fputs(body.c_str(), stdout);
    if (!ok)
        std::fputs(("zq312-virtual: " + answer.substr(last == std::string::npos ? 0 : last + 1)).c_str(),
                   stderr);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    vchip::launcher_options options;
    std::string error;
    if (!vchip::parse_launcher_options(args, &options, &error)) {
        std::fprintf(stderr, "zq312-virtual: %s\n%sTry 'zq312-virtual --help' for more information.\n",
                     error.c_str(), vchip::launcher_usage().c_str());
        return 2;
    }
    switch (options.what) {
    case vchip::launcher_options::mode::help:
        std::fputs(vchip::launcher_help().c_str(), stdout);
        return 0;
    case vchip::launcher_options::mode::version:
        std::fputs(vchip::launcher_version().c_str(), stdout);
        return 0;
    case vchip::launcher_options::mode::control:
        return send_command(options.command);
    case vchip::launcher_options::mode::run:
        break;
    }

    if (!under_preload())
        reexec_under_preload(argv);
    vchip::install_signal_forwarding();

    vchip::child_end end;
    try {
        vchip::virtual_bus bus;
        vchip::rack_layout layout;
        layout.buses = options.buses;
        layout.hub = options.hub;
        layout.speed_mbps = options.high_speed ? 480 : 5000;
        layout.legacy = options.legacy;
        layout.pattern = options.pattern;
        layout.camera = options.camera;
        layout.camera_configuration = options.camera_configuration;
        vchip::chip_rack rack(bus, layout);
        rack.populate(options.chips);
        const std::string path =
            options.control_path.empty() ? bus.root_dir() + "/control" : options.control_path;
        vchip::control_server control(path, [&rack](const std::string &line) { return rack.execute(line); });
        if (const int early = vchip::signal_before_child())
            end = vchip::child_end{128 + early, early};
        else
            end = vchip::run_child(options.program, {{"UMOCKDEV_DIR", bus.root_dir()},
                                                     {control_variable, path},
                                                     {"LD_PRELOAD", program_preload(options.camera)}});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zq312-virtual: %s\n", e.what());
        return 1;
    }
    vchip::exit_like(end);
}
