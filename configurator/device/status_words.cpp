// SPDX-License-Identifier: MIT
#include "configurator/device/status_words.h"

namespace orvane {

namespace {

// The library's sentence inside a message: lower-case start, no full stop.
QString Clause(const char *sentence) {
    QString text = QString::fromUtf8(sentence);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // "The chip ..." and "A USB request ..." start lower-case; a word in capitals stays.
    if (text.size() > 1 && text.at(0).isUpper() && !text.at(1).isUpper())
        text[0] = text.at(0).toLower();
    return text;
}

bool Known(ZQ_STATUS status) {
    return qstrcmp(ZQ_GetStatusName(status), "ZQ_UNKNOWN_STATUS") != 0;
}

// What the configurator's user can do that the library's sentence does not say.
QString Advice(ZQ_STATUS status) {
    switch (status) {
    case ZQ_NO_SUCH_DEVICE: // the configurator opens only chips it listed
        return QStringLiteral("; the chip left the bus since it was listed");
    case ZQ_OPEN_FAILED:
    case ZQ_DEVICE_BUSY:
        return QStringLiteral("; another program may be using it: close that program and try again");
    case ZQ_NO_ACCESS:
        return QStringLiteral("; install the udev rule of zq312 or use an account allowed to open the chip");
    default:
        return {};
    }
}

} // namespace

QString StatusName(ZQ_STATUS status) {
    return Known(status) ? QLatin1String(ZQ_GetStatusName(status)) : QStringLiteral("status %1").arg(status);
}

QString StatusWords(ZQ_STATUS status) {
    if (!Known(status))
        return QStringLiteral("the library answered with the unknown status %1").arg(status);
    return QStringLiteral("%1 (%2)%3")
        .arg(Clause(ZQ_GetStatusText(status)), StatusName(status), Advice(status));
}

} // namespace orvane
