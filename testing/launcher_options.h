// SPDX-License-Identifier: MIT
// The command line of zq312-virtual: options with checked values, the program to run, or the
// `control` form that sends one command to a running zq312-virtual.
#pragma once

#include <string>
#include <vector>

namespace vchip {

struct launcher_options {
    enum class mode { run, help, version, control };
    mode what = mode::run;
    int chips = 1;
    int buses = 1;
    bool hub = false;
    bool high_speed = false;
    bool legacy = false;
    bool pattern = false;
    bool camera = false;
    bool camera_configuration = false; // --camera-aux: a camera with its configuration interface on
    std::string control_path;          // where the control socket goes; empty: in the testbed
    std::vector<std::string> program;  // mode run: the program and its arguments
    std::vector<std::string> command;  // mode control: the command words
};

inline constexpr int max_chips = 32;
inline constexpr int max_buses = 8;

// Parses argv[1..]; false with a message naming the bad argument in *error.
bool parse_launcher_options(const std::vector<std::string> &args, launcher_options *options,
                            std::string *error);

// Ports a bus offers to chips: the root hub's, or with --hub the external hub's.
int chip_ports_per_bus(bool hub);

// Texts for --help and --version, laid out for help2man; the usage lines (the start of the help)
// also follow a refused command line.
std::string launcher_usage();
std::string launcher_help();
std::string launcher_version();

} // namespace vchip
