// SPDX-License-Identifier: MIT
#include "tools/usb_path.h"

#include "tools/number_parsing.h"

namespace zqtools {

// Converts between text such as 1-2.3 and a bus number with a list of ports. Parsing cuts at the
// first dash, then takes the dotted parts one by one; the first bad part ends it through refuse,
// which fills *error and yields nothing. Formatting joins the same pieces in the same order.
std::optional<usb_path> parse_usb_path(std::string_view text, std::string *error) {
    const auto refuse = [&](const std::string &why) {
        *error = "'" + std::string(text) + "' is not a USB path (" + why +
                 "; expected BUS-PORT[.PORT...] such as 1-2.3)";
        return std::nullopt;
    };
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return refuse("no '-' after the bus number");
    std::string reason;
    // Decimal only: the kernel's names never use hex.
    const auto number = [&](std::string_view part) -> std::optional<uint8_t> {
        // A hex prefix is turned away before parse_unsigned sees the part.
        if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X'))
            return std::nullopt;
        const auto value = parse_unsigned(part, 1, 255, &reason);
        if (!value)
            return std::nullopt;
        // The cast loses nothing because the range asked for ends at 255.
        return static_cast<uint8_t>(*value);
    };
    usb_path path;
    const auto bus = number(text.substr(0, dash));
    if (!bus)
        return refuse("the bus must be 1 to 255");
    path.bus = *bus;
    std::string_view rest = text.substr(dash + 1);
    // For "2.3" the first pass stores 2 and leaves "3"; the second finds no dot, takes all of it
    // and stops.
    while (true) {
        const size_t dot = rest.find('.');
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

} // namespace zqtools
