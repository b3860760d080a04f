// SPDX-License-Identifier: MIT
#include "configurator/device/status_words.h"

namespace {

struct Words {
    ZQ_STATUS status;
    const char *name;
    const char *meaning;
};

constexpr Words kWords[] = {
    {ZQ_SUCCESS, "ZQ_SUCCESS", "done"},
    {ZQ_BAD_HANDLE, "ZQ_BAD_HANDLE", "the chip was not open"},
    {ZQ_NO_SUCH_DEVICE, "ZQ_NO_SUCH_DEVICE", "the chip is not on the bus"},
    {ZQ_OPEN_FAILED, "ZQ_OPEN_FAILED",
     "the chip could not be opened; another program may be using it, or this user may not open it"},
    {ZQ_IO_FAILED, "ZQ_IO_FAILED", "the chip did not take the request"},
    {ZQ_BAD_ARGUMENT, "ZQ_BAD_ARGUMENT", "the library refused the record"},
    {ZQ_UNSUPPORTED, "ZQ_UNSUPPORTED", "the chip does not support this"},
    {ZQ_TIMED_OUT, "ZQ_TIMED_OUT", "the chip did not answer in time"},
    {ZQ_ABORTED, "ZQ_ABORTED", "the request was cancelled"},
    {ZQ_STALLED, "ZQ_STALLED", "the chip stalled the request (refused it)"},
    {ZQ_DEVICE_BUSY, "ZQ_DEVICE_BUSY", "the chip is in use by another program"},
    {ZQ_NO_ACCESS, "ZQ_NO_ACCESS", "this user may not open the chip"},
    {ZQ_FORKED_CHILD, "ZQ_FORKED_CHILD", "the library belongs to the parent process"},
    {ZQ_DEVICE_GONE, "ZQ_DEVICE_GONE", "the chip left the bus"},
    {ZQ_INTERNAL_FAILURE, "ZQ_INTERNAL_FAILURE", "the library could not start"},
};

const Words *Find(ZQ_STATUS status) {
    for (const Words &words : kWords) {
        if (words.status == status)
            return &words;
    }
    return nullptr;
}

} // namespace

QString StatusName(ZQ_STATUS status) {
    const Words *words = Find(status);
    return words != nullptr ? QLatin1String(words->name) : QStringLiteral("status %1").arg(status);
}

QString StatusWords(ZQ_STATUS status) {
    const Words *words = Find(status);
    if (words == nullptr)
        return QStringLiteral("the library answered with the unknown status %1").arg(status);
    return QStringLiteral("%1 (%2)").arg(QLatin1String(words->meaning), QLatin1String(words->name));
}
