// SPDX-License-Identifier: MIT
#include "tools/argument_values.h"

#include <cctype>

#include "tools/number_parsing.h"

namespace zqtools {
namespace {

constexpr size_t max_serial_length = 31; // what a device record holds

} // namespace

// The length is counted in bytes, so multi-byte characters use up the limit faster.
std::string serial_problem(const std::string &text) {
    if (text.empty())
        return "a serial number is required";
    if (text.size() > max_serial_length)
        return "'" + text + "' is longer than " + std::to_string(max_serial_length) + " characters";
    return {};
}

// Plain "chip" returns the selection as constructed, and the index form leaves its kind untouched;
// the serial and path forms set the kind along with their value. The error pointer must be valid,
// since it is written without a null check.
std::optional<chip_selection> parse_chip_operand(const std::string &text, std::string *error) {
    chip_selection chip;
    if (text == "chip")
        return chip;
    // Separates a missing prefix (nullopt) from a prefix with nothing after it (an empty string),
    // so "chip:serial=" reaches serial_problem and gets its specific message.
    const auto value_after = [&](const std::string &prefix) -> std::optional<std::string> {
        if (text.compare(0, prefix.size(), prefix) == 0)
            return text.substr(prefix.size());
        return std::nullopt;
    };
    if (auto index = value_after("chip:index=")) {
        const auto value = parse_unsigned(*index, 0, 127, error);
        if (!value)
            return std::nullopt;
        chip.index = static_cast<uint32_t>(*value);
        return chip;
    }
    if (auto serial = value_after("chip:serial=")) {
        *error = serial_problem(*serial);
        if (!error->empty())
            return std::nullopt;
        chip.kind = chip_selection::by::serial;
        chip.serial = *serial;
        return chip;
    }
    if (auto path = value_after("chip:path=")) {
        const auto value = parse_usb_path(*path, error);
        if (!value)
            return std::nullopt;
        chip.kind = chip_selection::by::path;
        chip.path = *value;
        return chip;
    }
    *error = "'" + text + "' is not a chip: use chip, chip:index=N, chip:serial=TEXT or chip:path=BUS-PORT " +
             "(a file whose name starts with 'chip' can be given as ./" + text + ")";
    return std::nullopt;
}

std::string record_source_problem(const std::string &text) {
    if (text.empty())
        return "a file name or a chip is required";
    // Only the exact word or the "chip:" prefix counts as an operand. "chipset.bin" and "./chip"
    // are therefore accepted as file names, while "chip:foo" goes to the parser and is refused.
    // Whether a file exists is not checked here.
    if (text != "chip" && text.compare(0, 5, "chip:") != 0)
        return {};
    std::string error;
    return parse_chip_operand(text, &error) ? std::string() : error;
}

std::optional<gpio_setting> parse_gpio_setting(const std::string &text, std::string *error) {
    const size_t eq = text.find('=');
    std::string reason;
    // Without '=', substr receives npos and returns the whole text, so "1" parses as a pin and the
    // separate eq test below is what refuses it. The parser's own reason is dropped in favour of a
    // message showing the expected form.
    const auto pin = parse_unsigned(text.substr(0, eq), 0, 2, &reason);
    if (eq == std::string::npos || !pin) {
        *error = "'" + text + "' is not PIN=VALUE with PIN 0, 1 or 2";
        return std::nullopt;
    }
    // Safe to compute only after the npos check: npos + 1 wraps to 0 and would take the whole text
    // as the value.
    const std::string value = text.substr(eq + 1);
    // The low action is just an initial value; each accepted spelling below sets its own, and
    // other text returns early.
    gpio_setting setting{static_cast<int>(*pin), gpio_action::low};
    if (value == "0" || value == "low")
        setting.action = gpio_action::low;
    else if (value == "1" || value == "high")
        setting.action = gpio_action::high;
    else if (value == "in" || value == "input")
        setting.action = gpio_action::input;
    else {
        *error = "'" + text + "': the value must be 0, 1, low, high or in";
        return std::nullopt;
    }
    return setting;
}

std::optional<gpio_pull> parse_gpio_pull(const std::string &text, std::string *error) {
    const size_t eq = text.find('=');
    std::string reason;
    const auto pin = parse_unsigned(text.substr(0, eq), 0, 2, &reason);
    if (eq == std::string::npos || !pin) {
        *error = "'" + text + "' is not PIN=PULL with PIN 0, 1 or 2";
        return std::nullopt;
    }
    // As in parse_gpio_setting, this relies on the '=' check above. The pull is returned as a
    // number: 0 for down, 1 for off and 2 for up.
    const std::string value = text.substr(eq + 1);
    if (value == "down")
        return gpio_pull{static_cast<int>(*pin), 0};
    if (value == "off")
        return gpio_pull{static_cast<int>(*pin), 1};
    if (value == "up")
        return gpio_pull{static_cast<int>(*pin), 2};
    *error = "'" + text + "': the pull must be up, down or off";
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> parse_hex_bytes(const std::string &text, std::string *error) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == ',')
            continue;
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII input.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            *error = "'" + text + "' holds '" + std::string(1, c) + "', which is not a hex digit";
            return std::nullopt;
        }
        digits.push_back(c);
    }
    // Separators are already gone, so the limits apply to digits alone: "de:ad" leaves four digits
    // and passes as two bytes, while "abc" is refused for its odd count.
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() / 2 > 65535) {
        *error = "'" + text + "' is not 1 to 65535 bytes as pairs of hex digits";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    // stoul cannot throw here, since each pair is known to be two hex digits. "dead" is read at i
    // = 0 and i = 2, giving 0xde and 0xad in input order.
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace zqtools
