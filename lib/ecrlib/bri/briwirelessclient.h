#pragma once

#include "ecrlib/websocketecrclient.h"

namespace EcrLib::Bri {

// The BRI wireless terminal service's message set on the signed link:
// registration of this POS, pairing with a terminal, transactions for a
// paired terminal and the service's answers as typed signals. Any inbound
// type not listed here reaches messageReceived.
class BriWirelessClient : public WebSocketEcrClient
{
    Q_OBJECT
public:
    static constexpr int DefaultPairCodeTtlSeconds = 60;

    explicit BriWirelessClient(QObject *parent = nullptr);

    // Each returns the message uid, empty when nothing was sent.
    QString registerPos(const QString &posId, const QString &mid);
    QString requestPair(const QString &edcId);
    QString submitPairCode(const QString &edcId, const QString &pairCode);
    QString sendTransaction(const QString &edcId, const QString &transactionType, const QJsonObject &dataTransaction);

    bool handleIncoming(const QString &uid, const QString &type, const QJsonObject &data) override;

signals:
    void transactionResult(const QString &uid, const QString &transactionType, const QString &responseCode,
                           const QString &responseMessage, const QJsonObject &dataField);
    void registrationDone(const QString &uid, const QJsonObject &data);
    void pairCodeReceived(const QString &uid, const QString &pairCode, int ttlSeconds);
    void pairingComplete(const QString &uid, const QJsonObject &data);
    void serverError(const QString &uid, const QString &message);
};

} // namespace EcrLib::Bri
