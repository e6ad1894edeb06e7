#pragma once
// Texts and small formatting helpers the transmitter pages share.
#include "hart/ResponseText.h"

#include <QString>

// Packed ASCII fields arrive padded with spaces; the edits show the text without them.
inline QString TrimRight(QString text) {
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text;
}

// "%.4f" of a process value.
inline QString ValueText(float v) { return QString::asprintf("%.4f", static_cast<double>(v)); }

// "(" + unit name + ")".
inline QString UnitLabel(const QString& name) { return QLatin1Char('(') + name + QLatin1Char(')'); }

inline QString PollingAddressInUseText(int address) {
    return QStringLiteral("Polling address %1 is used by another device.").arg(address);
}

// Why the device refused a write, in words: the response code's meaning for the command.
inline QString RefusalReason(int command, int responseCode) {
    QString reason = hart::ResponseCodeText(command, responseCode).trimmed();
    if (reason.startsWith(QLatin1String("Error: ")))
        reason = reason.mid(7);
    if (reason.isEmpty() || reason == QLatin1String("UnDefined"))
        reason = QStringLiteral("response code %1").arg(responseCode);
    return reason;
}

inline QString WrittenText(const QString& what) { return QStringLiteral("Written and read back: ") + what; }
inline QString RefusedText(const QString& name, const QString& reason, const QString& kept) {
    return QStringLiteral("%1 refused: %2. The device keeps %3").arg(name, reason, kept);
}
