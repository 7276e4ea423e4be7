#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace Tillora::Models {

// One payment method's share of a cash session.
struct PaymentMethodSummary
{
    int paymentMethodId = 0;
    QString paymentMethodName;
    QString paymentMethodType;
    double totalAmount = 0.0;
    qint64 transactionCount = 0;
};

// One parking-fee item of a session's sales breakdown.
struct ParkirRow
{
    QString name;
    qint64 count = 0;
    double amount = 0.0;
};

// The cash session of one checkout machine as the middleware reports it.
// A plain value; which session counts as active is decided by its users.
struct Session
{
    int id = 0;
    int machineId = 0;
    QString machineName;
    int userId = 0;
    QString userName;
    QString userUsername;
    QDateTime openedAt;
    double openingBalance = 0.0;
    QDateTime closedAt;
    double closingBalance = 0.0;
    QString notes;
    int status = 0; // 0: open
    bool syncedToOdoo = false;
    qint64 transactionCount = 0;
    double transactionTotal = 0.0;
    double totalRounding = 0.0;
    double theoreticalRevenue = 0.0;
    QList<PaymentMethodSummary> paymentSummaries;

    // Sales breakdown; left at the defaults when the reply has none.
    qint64 salesTotalCount = 0;
    double salesTotalAmount = 0.0;
    qint64 voucherCount = 0;
    double voucherAmount = 0.0;
    QList<ParkirRow> parkirRows;
    bool hasSalesBreakdown = false;

    Session() = default;
    Session(int sessionId, int sessionMachineId, int sessionUserId, const QDateTime &opened, double opening)
        : id(sessionId), machineId(sessionMachineId), userId(sessionUserId), openedAt(opened), openingBalance(opening)
    {
    }

    // Never fails: a missing or unreadable key leaves the field's default.
    static Session fromVariantMap(const QVariantMap &map);

    // The date-time forms the middleware sends ("opened_at", "closed_at");
    // a null QDateTime when the text is empty or in none of them.
    static QDateTime parseDateTime(const QString &text);
};

} // namespace Tillora::Models

Q_DECLARE_METATYPE(Tillora::Models::PaymentMethodSummary)
Q_DECLARE_METATYPE(Tillora::Models::ParkirRow)
Q_DECLARE_METATYPE(Tillora::Models::Session)
