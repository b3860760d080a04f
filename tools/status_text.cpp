// SPDX-License-Identifier: MIT
#include "tools/status_text.h"

namespace zqtools {
namespace {

struct status_words {
    ZQ_STATUS status;
    const char *name;
    const char *meaning;
    const char *advice;
};

constexpr status_words table[] = {
    {ZQ_SUCCESS, "ZQ_SUCCESS", "done", ""},
    {ZQ_BAD_HANDLE, "ZQ_BAD_HANDLE", "the chip was not open",
     "this is a fault of zq312ctl; please report it"},
    {ZQ_NO_SUCH_DEVICE, "ZQ_NO_SUCH_DEVICE", "no chip matches",
     "run 'zq312ctl list' to see the chips; check the cable and the udev rule"},
    {ZQ_OPEN_FAILED, "ZQ_OPEN_FAILED", "the chip was found but could not be set up",
     "another program (orvane, a second zq312ctl) may be using it: close that program and try again"},
    {ZQ_IO_FAILED, "ZQ_IO_FAILED", "a USB request to the chip failed",
     "check the cable and the chip's power, then try again; --debug shows the failing request"},
    {ZQ_BAD_ARGUMENT, "ZQ_BAD_ARGUMENT", "the library refused a value",
     "check the values given; --debug shows what the library refused"},
    {ZQ_UNSUPPORTED, "ZQ_UNSUPPORTED", "the chip does not support this operation",
     "check the chip's firmware ('zq312ctl info'); --debug shows the refused request"},
    {ZQ_TIMED_OUT, "ZQ_TIMED_OUT", "no data moved within the time-out",
     "check that the far side of the FIFO sends (or takes) data, or allow more time with --timeout"},
    {ZQ_ABORTED, "ZQ_ABORTED", "the transfer was cancelled", "try again"},
    {ZQ_STALLED, "ZQ_STALLED", "the chip stalled (refused) the request or transfer",
     "a FIFO stall is cleared when the chip is opened again; check what the far side of the FIFO expects"},
    {ZQ_DEVICE_BUSY, "ZQ_DEVICE_BUSY", "the chip is in use by another program",
     "close the other program (orvane, another zq312ctl) and try again"},
    {ZQ_NO_ACCESS, "ZQ_NO_ACCESS", "no permission to open the chip",
     "install the udev rule (see 'zq312ctl list') or run as a user allowed to use the chip"},
    {ZQ_FORKED_CHILD, "ZQ_FORKED_CHILD", "the library was called in a child made by fork()",
     "this is a fault of zq312ctl; please report it"},
    {ZQ_DEVICE_GONE, "ZQ_DEVICE_GONE", "the chip left the bus",
     "plug it in again, check the cable and try again"},
    {ZQ_INTERNAL_FAILURE, "ZQ_INTERNAL_FAILURE", "the library could not start",
     "check that libusb works on this machine; --debug shows more"},
};

const status_words *find(ZQ_STATUS status) {
    for (const auto &entry : table)
        if (entry.status == status)
            return &entry;
    return nullptr;
}

} // namespace

std::string status_name(ZQ_STATUS status) {
    const status_words *words = find(status);
    return words != nullptr ? words->name : "status " + std::to_string(status);
}

std::string status_text(ZQ_STATUS status) {
    const status_words *words = find(status);
    if (words == nullptr)
        return "status " + std::to_string(status) + ": an unknown status; --debug shows what the library did";
    std::string text = std::string(words->name) + ": " + words->meaning;
    if (*words->advice != 0)
        text += "; " + std::string(words->advice);
    return text;
}

} // namespace zqtools
