// SPDX-License-Identifier: MIT
#include "device_access/usb_path.h"

#include <algorithm>

namespace device_access {

// Converts between the kernel's text for a USB place and a usb_path. Parsing cuts at the first
// dash, then at each dot, and passes each piece through one number check. Leading zeros are
// accepted, so "01-2" parses but is written back as "1-2". A refusal writes through error, which
// must point to a string; success leaves that string untouched.
std::optional<usb_path> parse_usb_path(std::string_view text, std::string *error) {
    const auto refuse = [&](const std::string &why) {
        *error = "'" + std::string(text) + "' is not a USB path (" + why +
                 "; expected BUS-PORT[.PORT...] such as 1-2.3)";
        return std::nullopt;
    };
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return refuse("no '-' after the bus number");
    // Decimal digits only: the kernel's names never use hex, signs or blanks.
    const auto number = [](std::string_view part) -> std::optional<uint8_t> {
        if (part.empty())
            return std::nullopt;
        unsigned value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            // Capped after each digit so that a long number cannot wrap round into the valid
            // range: 4294967297 stops at 1000 and is refused.
            value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000u);
        }
        if (value < 1 || value > 255)
            return std::nullopt;
        return static_cast<uint8_t>(value);
    };
    usb_path path;
    const auto bus = number(text.substr(0, dash));
    if (!bus)
        return refuse("the bus must be 1 to 255");
    path.bus = *bus;
    std::string_view rest = text.substr(dash + 1);
    while (true) {
        const size_t dot = rest.find('.');
        // Without a dot, substr takes all of the rest. An empty piece, as in "1-" or "1-2..3", is
        // refused.
        const auto port = number(rest.substr(0, dot));
        if (!port)
            return refuse("each port must be 1 to 255");
        path.ports.push_back(*port);
        if (dot == std::string_view::npos)
            break;
        rest = rest.substr(dot + 1);
    }
    if (path.ports.size() > 7)
        return refuse("USB allows at most 7 ports on a path");
    return path;
}

std::string format_usb_path(const usb_path &path) {
    std::string text = std::to_string(path.bus) + "-";
    for (size_t i = 0; i < path.ports.size(); ++i)
        text += (i == 0 ? "" : ".") + std::to_string(path.ports[i]);
    return text;
}

} // namespace device_access
