#pragma once

#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

namespace EcrLib::Bri {

class BriWirelessClient;

// The transaction side of one BRI wireless terminal: builds each operation's
// "SEND_TO_EDC" body, gives payments a fresh 8-character transaction id,
// tracks the uid of the request in flight and turns the terminal's answer
// into an EcrTransactionResult (also written to the audit log).
//
// Every operation returns at once; the outcome is transactionCompleted
// (approved or declined: check success) or transactionFailed. Only the
// answer whose uid is the pending one completes a request: any other
// ("stray": late, repeated, another terminal's) is audited and logged, never
// delivered. There is no time-out here: the owner decides how long to wait
// and then calls abandonPending().
class BriWirelessTransaction : public QObject
{
    Q_OBJECT
public:
    // Milliseconds since the epoch, for transaction ids; tests replace it.
    using Clock = std::function<qint64()>;

    BriWirelessTransaction(BriWirelessClient *client, QObject *parent = nullptr);

    void setConfig(const EcrConfig &config) { m_config = config; }
    EcrConfig config() const { return m_config; }
    void setEdcId(const QString &edcId) { m_edcId = edcId; }
    QString edcId() const { return m_edcId; }
    QString pendingUid() const { return m_pendingUid; }
    QString transactionId() const { return m_transactionId; }
    void setClock(Clock clock);

    void sale(qint64 amount);
    void qrisPayment(qint64 amount);
    void saleInstallment(qint64 amount, const QString &plan, int tenor);
    void voidTransaction(const QString &traceNumber);
    // An empty transactionId asks about the latest payment made here.
    void qrisCheckStatus(const QString &reffNoBri, const QString &transactionId = QString());
    void getAnyTransaction(const QString &transactionId);
    void getLastTransaction();
    void settlement();
    void echoTest();
    void checkConnection();

    QString generateTransactionId() const;
    QString sendOp(const QString &transactionType, const QJsonObject &body);

    // Stops waiting for the request in flight: its answer, should it still
    // come, is treated as stray. Returns the uid that was pending.
    QString abandonPending();

    // "totalAmount" in whole Rupiah: a JSON number as it is; text with "." or
    // "," grouping three digits, or before one or two final digits (cents,
    // dropped). Anything else is 0 and `ok` false.
    static qint64 parseTotalAmount(const QJsonValue &value, bool *ok = nullptr);

signals:
    void transactionCompleted(const EcrLib::EcrTransactionResult &result);
    void transactionFailed(const QString &error);
    void protocolLog(const QString &message);

public slots:
    void onTransactionResult(const QString &uid, const QString &transactionType, const QString &responseCode,
                             const QString &responseMessage, const QJsonObject &dataField);
    void onServerError(const QString &uid, const QString &message);

private:
    bool startPayment(qint64 amount);
    // `unreadableAmount` gets a "totalAmount" that is present but no amount
    // (empty when it was readable or absent).
    EcrTransactionResult mapResult(const QString &responseCode, const QString &responseMessage,
                                   const QJsonObject &dataField, QString *unreadableAmount) const;

    BriWirelessClient *m_client;
    EcrConfig m_config;
    QString m_edcId;
    QString m_pendingUid;
    QString m_transactionId;
    Clock m_clock;
};

} // namespace EcrLib::Bri
