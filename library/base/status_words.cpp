// SPDX-License-Identifier: MIT
#include "library/base/status_words.h"

namespace zq {
namespace {

// Turns a status code into text by searching one constant table whose rows pair a code with its
// spelling and a sentence. Both public lookups share that search and differ only in the column
// they return and in their fallback text. The answers are string literals, so a caller must not
// free them, and the lookups change no state and need no lock.
struct status_words {
    ZQ_STATUS status;
    const char *name;
    const char *meaning;
};

// Rows are matched by their status value and not by position, so their order is free. A code added
// to the public header without a row here still compiles, but is then reported with the fallback
// texts.
constexpr status_words table[] = {
    {ZQ_SUCCESS, "ZQ_SUCCESS", "The call did what was asked."},
    {ZQ_BAD_HANDLE, "ZQ_BAD_HANDLE", "The handle is not open: it was never opened, or it was closed."},
    {ZQ_NO_SUCH_DEVICE, "ZQ_NO_SUCH_DEVICE",
     "No chip on the bus matches the given position, serial number or description."},
    {ZQ_OPEN_FAILED, "ZQ_OPEN_FAILED", "The chip was found but could not be set up for use."},
    {ZQ_IO_FAILED, "ZQ_IO_FAILED", "A USB request to the chip or a transfer with it failed."},
    {ZQ_BAD_ARGUMENT, "ZQ_BAD_ARGUMENT",
     "An argument was refused: a null pointer, a value out of range or a wrong record size."},
    {ZQ_UNSUPPORTED, "ZQ_UNSUPPORTED", "The library or the chip does not support this operation."},
    {ZQ_TIMED_OUT, "ZQ_TIMED_OUT", "The chip did not answer, or no data moved, within the time-out."},
    {ZQ_ABORTED, "ZQ_ABORTED", "The transfer was cancelled by a flush or a close."},
    {ZQ_STALLED, "ZQ_STALLED", "The chip refused (stalled) the request or the endpoint."},
    {ZQ_DEVICE_BUSY, "ZQ_DEVICE_BUSY",
     "The chip is in use by another program or handle: its interface is claimed elsewhere."},
    {ZQ_NO_ACCESS, "ZQ_NO_ACCESS", "This user has no permission to open the chip."},
    {ZQ_FORKED_CHILD, "ZQ_FORKED_CHILD",
     "The library was called in a child made by fork(); the library and its chips are the parent's."},
    {ZQ_DEVICE_GONE, "ZQ_DEVICE_GONE", "The chip left the bus."},
    {ZQ_INTERNAL_FAILURE, "ZQ_INTERNAL_FAILURE",
     "The library failed inside itself: it could not start, or memory or threads ran out."},
};

const status_words *find(ZQ_STATUS status) noexcept {
    for (const status_words &words : table)
        if (words.status == status)
            return &words;
    // Null stays inside this file: each caller below swaps it for its own fallback text, so the
    // public functions return a printable string for any value.
    return nullptr;
}

} // namespace

const char *status_name(ZQ_STATUS status) noexcept {
    const status_words *words = find(status);
    return words != nullptr ? words->name : "ZQ_UNKNOWN_STATUS";
}

const char *status_meaning(ZQ_STATUS status) noexcept {
    const status_words *words = find(status);
    return words != nullptr ? words->meaning
                            : "The status is unknown to this library, which never answers it.";
}

} // namespace zq
