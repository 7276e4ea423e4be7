#pragma once

#include "services/terminal/terminalpaymentservice.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QStringList>

namespace Tillora::Test {

// One profileStatusChanged as "<Status> <detail>" ("Connected BCA").
inline QString statusLine(Services::Cashier::TerminalPaymentService::Status status, const QString &detail)
{
    const char *key = QMetaEnum::fromType<Services::Cashier::TerminalPaymentService::Status>().valueToKey(status);
    return QStringLiteral("%1 %2").arg(QLatin1String(key ? key : "?"), detail);
}

// Every profileStatusChanged(edcId, status, detail) a spy saw, in order, as
// statusLine gives it; only those of one profile when an id is given.
inline QStringList statusLines(const QSignalSpy &spy, const QString &edcId = QString())
{
    QStringList lines;
    for (const QList<QVariant> &args : spy) {
        if (edcId.isEmpty() || args.at(0).toString() == edcId)
            lines << statusLine(Services::Cashier::TerminalPaymentService::Status(args.at(1).toInt()),
                                args.at(2).toString());
    }
    return lines;
}

} // namespace Tillora::Test
