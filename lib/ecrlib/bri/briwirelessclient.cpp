/*
 * Translates between typed calls and signals and the JSON messages of a wireless terminal service.
 * Outgoing calls pack their arguments into a data object and return the uid from sendMessage;
 * incoming messages are told apart by type, and their uid is passed on so that a listener can
 * match answer to request.
 */
#include "ecrlib/bri/briwirelessclient.h"

#include <cmath>

namespace EcrLib::Bri {

namespace {

// A missing key and a value that is not text both give an empty string; a JSON number is not
// converted.
QString text(const QJsonObject &object, const char *key) { return object.value(QLatin1String(key)).toString(); }

} // namespace

BriWirelessClient::BriWirelessClient(QObject *parent) : WebSocketEcrClient(parent) {}

QString BriWirelessClient::registerPos(const QString &posId, const QString &mid)
{
    return sendMessage(QStringLiteral("REGISTER_POS"), {{QStringLiteral("pos_id"), posId}, {QStringLiteral("mid"), mid}});
}

QString BriWirelessClient::requestPair(const QString &edcId)
{
    return sendMessage(QStringLiteral("PAIR_EDC"), {{QStringLiteral("edc_id"), edcId}});
}

QString BriWirelessClient::submitPairCode(const QString &edcId, const QString &pairCode)
{
    return sendMessage(QStringLiteral("PAIR_POS"),
                       {{QStringLiteral("edc_id"), edcId}, {QStringLiteral("pair_code"), pairCode}});
}

QString BriWirelessClient::sendTransaction(const QString &edcId, const QString &transactionType,
                                           const QJsonObject &dataTransaction)
{
    // Works on a copy of the caller's object; a "transactionType" already in it is replaced by the
    // argument.
    QJsonObject transaction = dataTransaction;
    transaction.insert(QStringLiteral("transactionType"), transactionType);
    return sendMessage(QStringLiteral("SEND_TO_EDC"),
                       {{QStringLiteral("edc_id"), edcId}, {QStringLiteral("data_transaction"), transaction}});
}

// Returns false for an unknown type without emitting anything, so the caller can still handle the
// message.
bool BriWirelessClient::handleIncoming(const QString &uid, const QString &type, const QJsonObject &data)
{
    if (type == QLatin1String("REGISTER_POS_DONE")) {
        emit registrationDone(uid, data);
    } else if (type == QLatin1String("PAIR_EDC_DONE")) {
        const QJsonValue ttl = data.value(QLatin1String("ttl_seconds"));
        // A missing or textual value becomes -1 and fails the test below. So 90 stays 90, while
        // 90.5, -5 or "90" give the default of 60. The limit of one year, 31,536,000 seconds,
        // keeps the conversion to int in range.
        const double seconds = ttl.toDouble(-1);
        const bool whole = ttl.isDouble() && std::floor(seconds) == seconds && seconds >= 0 && seconds <= 86400.0 * 365;
        emit pairCodeReceived(uid, text(data, "pair_code"), whole ? int(seconds) : DefaultPairCodeTtlSeconds);
    } else if (type == QLatin1String("PAIR_POS_DONE")) {
        emit pairingComplete(uid, data);
    } else if (type == QLatin1String("SEND_TO_POS")) {
        // If the nested object is missing, the signal still goes out with empty texts, and the
        // receiver has to judge them.
        const QJsonObject transaction = data.value(QLatin1String("data_transaction")).toObject();
        emit transactionResult(uid, text(transaction, "transactionType"), text(transaction, "responseCode"),
                               text(transaction, "responseMessage"),
                               transaction.value(QLatin1String("dataField")).toObject());
    } else if (type == QLatin1String("ERROR")) {
        emit serverError(uid, text(data, "message"));
    } else {
        return false;
    }
    return true;
}

} // namespace EcrLib::Bri
