// SPDX-License-Identifier: MIT
#include "tools/status_text.h"

#include <cctype>
#include <cstring>

namespace zqtools {
namespace {

// What a user of zq312ctl can do about a status; the library says what it means.
struct status_advice {
    ZQ_STATUS status;
    const char *advice;
};

// Searched by status value, so the order of rows carries no meaning, but a second row for the same
// status would never be reached. The texts start lower-case and end without a full stop because
// status_text joins them after "; ".
constexpr status_advice table[] = {
    {ZQ_BAD_HANDLE, "this is a fault of zq312ctl; please report it"},
    {ZQ_NO_SUCH_DEVICE, "run 'zq312ctl list' to see the chips; check the cable and the udev rule"},
    {ZQ_OPEN_FAILED,
     "another program (orvane, a second zq312ctl) may be using it: close that program and try again"},
    {ZQ_IO_FAILED, "check the cable and the chip's power, then try again; --debug shows the failing request"},
    {ZQ_BAD_ARGUMENT, "check the values given; --debug shows what the library refused"},
    {ZQ_UNSUPPORTED, "check the chip's firmware ('zq312ctl info'); --debug shows the refused request"},
    {ZQ_TIMED_OUT,
     "check that the far side of the FIFO sends (or takes) data, or allow more time with --timeout"},
    {ZQ_ABORTED, "try again"},
    {ZQ_STALLED,
     "a FIFO stall is cleared when the chip is opened again; check what the far side of the FIFO expects"},
    {ZQ_DEVICE_BUSY, "close the other program (orvane, another zq312ctl) and try again"},
    {ZQ_NO_ACCESS, "install the udev rule (see 'zq312ctl list') or run as a user allowed to use the chip"},
    {ZQ_FORKED_CHILD, "this is a fault of zq312ctl; please report it"},
    {ZQ_DEVICE_GONE, "plug it in again, check the cable and try again"},
    {ZQ_INTERNAL_FAILURE, "check that libusb works on this machine; --debug shows more"},
};

// A status without a row still gets a usable hint, so the result is never null and can be appended
// directly.
const char *advice_for(ZQ_STATUS status) {
    for (const auto &entry : table)
        if (entry.status == status)
            return entry.advice;
    return "--debug shows what the library did";
}

// The library itself decides which values it defines: its placeholder name is compared by content,
// not by pointer. No list of codes has to be kept in step here.
bool known(ZQ_STATUS status) {
    return std::strcmp(ZQ_GetStatusName(status), "ZQ_UNKNOWN_STATUS") != 0;
}

// The library's sentence as part of a line: lower-case start, no full stop.
std::string clause(const char *sentence) {
    std::string text = sentence;
    // back() on an empty string is undefined, hence the test before it.
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // "The chip ..." and "A USB request ..." start lower-case; a word in capitals stays.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    // "A USB request failed." becomes "a USB request failed": the space after the A is no capital.
    // A text starting with "USB" keeps its U because S follows.
    return text;
}

} // namespace

std::string status_name(ZQ_STATUS status) {
    return known(status) ? ZQ_GetStatusName(status) : "status " + std::to_string(status);
}

// ZQ_ABORTED gives "ZQ_ABORTED: ", the library's clause, then "; try again". Success has nothing
// to remedy and ends after the clause.
std::string status_text(ZQ_STATUS status) {
    std::string text = status_name(status) + ": " + clause(ZQ_GetStatusText(status));
    if (status != ZQ_SUCCESS)
        text += std::string("; ") + advice_for(status);
    return text;
}

} // namespace zqtools
