// SPDX-License-Identifier: MIT
// Values of zq312ctl's arguments that are more than a number: serial numbers, chip operands of
// diff, GPIO settings and pulls, and hex bytes.  Each parser refuses (nullopt, reason in *error)
// anything it does not fully understand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/invocation.h"

namespace zqtools {

// Empty for a usable serial number (1 to 31 characters), the reason otherwise.
std::string serial_problem(const std::string &text);

// "chip", "chip:index=N", "chip:serial=TEXT" or "chip:path=BUS-PORT".
std::optional<chip_selection> parse_chip_operand(const std::string &text, std::string *error);

// Empty when the text names a file or a chip operand correctly, the reason otherwise.
std::string record_source_problem(const std::string &text);

// "PIN=VALUE": PIN 0 to 2; VALUE 0, 1, low, high, in or input.
std::optional<gpio_setting> parse_gpio_setting(const std::string &text, std::string *error);

// "PIN=PULL": PIN 0 to 2; PULL up, down or off.
std::optional<gpio_pull> parse_gpio_pull(const std::string &text, std::string *error);

// "de ad be ef", "deadbeef" or "de:ad:be:ef": 1 to 65535 bytes.
std::optional<std::vector<uint8_t>> parse_hex_bytes(const std::string &text, std::string *error);

} // namespace zqtools
