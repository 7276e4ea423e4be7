/*
 * Runs payments and queries on one wireless terminal and matches each answer to its request by
 * uid. An operation builds a JSON body and hands it to sendOp, which sends it through the client
 * and remembers the uid; the client's signals later bring a result or an error back. One uid is
 * tracked at a time, so the owner should wait for an outcome or abandon the request before
 * starting the next. The latest payment's transaction id outlives its request, so that its status
 * can still be asked for.
 */
#include "ecrlib/bri/briwirelesstransaction.h"

#include "ecrlib/bri/briwirelessclient.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/framefields.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace EcrLib::Bri {

namespace {

const QString Bank = QStringLiteral("BRI");
// Index 0 to 35 is one base-36 digit. The closing zero byte makes the array 37 long, so 36 is used
// for the divisor and not the array size.
const char Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

QString field(const QJsonObject &object, const char *key) { return object.value(QLatin1String(key)).toString(); }

// An empty value counts as missing, so the fallback key is used for both.
QString firstOf(const QJsonObject &object, const char *key, const char *fallback)
{
    const QString value = field(object, key);
    return value.isEmpty() ? field(object, fallback) : value;
}

// Pads but never cuts: "7" at width 2 becomes "07", while "123" stays "123".
QString padLeft(const QString &text, int width) { return text.rightJustified(width, QLatin1Char('0')); }

} // namespace

BriWirelessTransaction::BriWirelessTransaction(BriWirelessClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
    // sendOp uses the client without a check, so the client must outlive the last operation
    // started here.
    connect(m_client, &BriWirelessClient::transactionResult, this, &BriWirelessTransaction::onTransactionResult);
    connect(m_client, &BriWirelessClient::serverError, this, &BriWirelessTransaction::onServerError);
}

void BriWirelessTransaction::setClock(Clock clock) { m_clock = std::move(clock); }

QString BriWirelessTransaction::generateTransactionId() const
{
    qint64 ms = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    QString id;
    for (int i = 0; i < 5; ++i) {
        id.append(QLatin1Char(Alphabet[ms % 36]));
        ms /= 36;
    }
    for (int i = 0; i < 3; ++i)
        id.append(QLatin1Char(Alphabet[QRandomGenerator::system()->bounded(36)]));
    return id;
}

// A refused amount leaves the previous transaction id in place. An accepted one replaces it before
// anything is sent, so the new id stays even if the send fails.
bool BriWirelessTransaction::startPayment(qint64 amount)
{
    if (amount <= 0) {
        EcrLogger::instance()->logProtocol(Bank, QStringLiteral("Wireless payment of %1 refused").arg(amount));
        emit transactionFailed(QStringLiteral("BRI wireless: invalid amount"));
        return false;
    }
    m_transactionId = generateTransactionId();
    return true;
}

void BriWirelessTransaction::sale(qint64 amount)
{
    if (!startPayment(amount))
        return;
    // The key spelling belongs to the operation: "transaction_id" and "tip_amount" here,
    // "transactionId" and "tipAmount" for QRIS. Sharing one body between them would change the
    // message.
    sendOp(QStringLiteral("saleRegular"), {{QStringLiteral("amount"), QString::number(amount)},
                                           {QStringLiteral("tip_amount"), QString()},
                                           {QStringLiteral("transaction_id"), m_transactionId},
                                           {QStringLiteral("card_pan"), QString()}});
}

void BriWirelessTransaction::qrisPayment(qint64 amount)
{
    if (!startPayment(amount))
        return;
    sendOp(QStringLiteral("qrisBri"), {{QStringLiteral("amount"), QString::number(amount)},
                                       {QStringLiteral("tipAmount"), QString()},
                                       {QStringLiteral("transactionId"), m_transactionId}});
}

void BriWirelessTransaction::saleInstallment(qint64 amount, const QString &plan, int tenor)
{
    if (!startPayment(amount))
        return;
    // Plan "7" goes out as "0007" and tenor 3 as "03".
    sendOp(QStringLiteral("saleInstallment"), {{QStringLiteral("amount"), QString::number(amount)},
                                               {QStringLiteral("transactionId"), m_transactionId},
                                               {QStringLiteral("plan"), padLeft(plan, 4)},
                                               {QStringLiteral("tenor"), padLeft(QString::number(tenor), 2)}});
}

void BriWirelessTransaction::voidTransaction(const QString &traceNumber)
{
    // The id is sent empty, and the stored id of the latest payment is not touched.
    sendOp(QStringLiteral("voidRegular"),
           {{QStringLiteral("trace_number"), traceNumber}, {QStringLiteral("transaction_id"), QString()}});
}

void BriWirelessTransaction::qrisCheckStatus(const QString &reffNoBri, const QString &transactionId)
{
    sendOp(QStringLiteral("checkStatusQR"),
           {{QStringLiteral("reffNoBRI"), reffNoBri},
            {QStringLiteral("transactionId"), transactionId.isEmpty() ? m_transactionId : transactionId}});
}

void BriWirelessTransaction::getAnyTransaction(const QString &transactionId)
{
    sendOp(QStringLiteral("getAnyStatus"), {{QStringLiteral("transactionId"), transactionId}});
}

void BriWirelessTransaction::getLastTransaction() { sendOp(QStringLiteral("getLastStatus"), {}); }
void BriWirelessTransaction::settlement() { sendOp(QStringLiteral("settlement"), {}); }
void BriWirelessTransaction::echoTest() { sendOp(QStringLiteral("echoTest"), {}); }
void BriWirelessTransaction::checkConnection() { sendOp(QStringLiteral("checkConnection"), {}); }

// Returns the uid, or an empty string after reporting a failed send; a failed send leaves an
// earlier pending uid as it was.
QString BriWirelessTransaction::sendOp(const QString &transactionType, const QJsonObject &body)
{
    QJsonObject transaction;
    // Operations without arguments, such as settlement, go out with no "dataField" at all rather
    // than an empty one.
    if (!body.isEmpty())
        transaction.insert(QStringLiteral("dataField"), body);
    const QString uid = m_client->sendTransaction(m_edcId, transactionType, transaction);
    if (uid.isEmpty()) {
        emit transactionFailed(QStringLiteral("BRI wireless: sendTransaction failed"));
        EcrLogger::instance()->logProtocol(Bank, QStringLiteral("Wireless sendTransaction failed"));
        return QString();
    }
    // Overwrites any uid still pending; the answer to that earlier request will then be treated as
    // stray.
    m_pendingUid = uid;
    // The id is written down at send time because it is what getAnyTransaction needs if the answer
    // never arrives.
    const QString line =
        m_transactionId.isEmpty()
            ? QStringLiteral("BRI wireless TX [%1] uid=%2").arg(transactionType, uid)
            : QStringLiteral("BRI wireless TX [%1] uid=%2 transactionId=%3 (simpan — bisa dipakai Get Any Status "
                             "kalau respons tidak sampai)")
                  .arg(transactionType, uid, m_transactionId);
    EcrLogger::instance()->logProtocol(Bank, line);
    emit protocolLog(line);
    return uid;
}

// With nothing pending it logs nothing and returns an empty string. The transaction id is kept, so
// qrisCheckStatus can still ask about the abandoned payment.
QString BriWirelessTransaction::abandonPending()
{
    const QString uid = m_pendingUid;
    m_pendingUid.clear();
    if (!uid.isEmpty())
        EcrLogger::instance()->logProtocol(Bank, QStringLiteral("Wireless request uid=%1 abandoned; a later answer "
                                                                "is stray")
                                                     .arg(uid));
    return uid;
}

qint64 BriWirelessTransaction::parseTotalAmount(const QJsonValue &value, bool *ok)
{
    if (ok)
        *ok = true;
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below 9.0e15 a double holds whole numbers exactly and the conversion to qint64 cannot
        // overflow. 1500.75 gives 1500, and a negative number keeps its sign.
        if (std::isfinite(number) && std::fabs(number) < 9.0e15)
            return qint64(number); // cents, if any, dropped
    } else if (value.isString()) {
        // Digits with "." or "," every three digits, or a one- or two-digit fraction at the end.
        static const QRegularExpression form(QStringLiteral("^(\\d+|\\d{1,3}(?:[.,]\\d{3})+)(?:[.,]\\d{1,2})?$"));
        // "1.500.000" and "1.500.000,00" both give 1500000. "1.500" is 1500, because three digits
        // can only be a group, while "1.50" is 1 with its cents dropped. "1.50.000" does not
        // match.
        const QString text = value.toString().trimmed();
        const QRegularExpressionMatch match = form.match(text);
        if (match.hasMatch()) {
            QString whole = match.captured(1);
            whole.remove(QLatin1Char('.'));
            whole.remove(QLatin1Char(','));
            // A digit string too long for qint64 passes the pattern but fails here, and ends as
            // unreadable instead of a wrong amount.
            bool converted = false;
            const qint64 amount = whole.toLongLong(&converted);
            if (converted)
                return amount;
        }
    }
    if (ok)
        *ok = false;
    return 0;
}

// Only the code "00" counts as approved. An unreadable amount does not change success here; the
// caller decides what it means.
EcrTransactionResult BriWirelessTransaction::mapResult(const QString &responseCode, const QString &responseMessage,
                                                       const QJsonObject &dataField, QString *unreadableAmount) const
{
    unreadableAmount->clear();
    EcrTransactionResult result;
    result.success = responseCode == QLatin1String("00");
    result.responseCode = responseCode;
    result.responseDescription = responseMessage;
    result.terminalId = field(dataField, "terminalId");
    result.merchantId = field(dataField, "merchantId");
    // Where two keys are given, the first wins if it holds text, which lets card and QRIS answers
    // fill the same result field.
    result.cardNumber = firstOf(dataField, "cardPan", "customerPan");
    result.cardholderName = firstOf(dataField, "cardHolderName", "customerName");
    result.invoiceNumber = firstOf(dataField, "invoiceNumber", "traceNumber");
    result.rrn = firstOf(dataField, "referenceCode", "reffNoBRI");
    result.panCashierCard = field(dataField, "reffNoBRI");
    result.approvalCode = field(dataField, "approvalCode");
    result.batchNumber = field(dataField, "batchNumber");
    result.issuerId = field(dataField, "cardScheme");
    result.issuerDescription = firstOf(dataField, "bankMember", "issuerName");
    result.date = field(dataField, "date");
    result.time = field(dataField, "time");
    result.transactionId = field(dataField, "transactionId");
    // An answer without an id takes that of the latest payment made here.
    if (result.transactionId.isEmpty())
        result.transactionId = m_transactionId;
    const QJsonValue total = dataField.value(QLatin1String("totalAmount"));
    // An absent, null or empty total means no amount was given and is no error; "abc" or an object
    // is present but unreadable.
    if (!total.isUndefined() && !total.isNull() && !(total.isString() && total.toString().isEmpty())) {
        bool ok = false;
        result.amount = parseTotalAmount(total, &ok);
        // The original value is handed out, not the 0 from parsing. It cannot be empty at this
        // point, so the caller can test it for emptiness. Seventeen significant digits identify a
        // double exactly.
        if (!ok) {
            *unreadableAmount = total.isString()   ? total.toString().left(40)
                                : total.isDouble() ? QString::number(total.toDouble(), 'g', 17)
                                                   : QStringLiteral("(not text)");
            EcrLogger::instance()->logProtocol(Bank, QStringLiteral("Wireless answer with unreadable totalAmount "
                                                                    "\"%1\"")
                                                         .arg(*unreadableAmount));
        }
    }
    // No separate second amount is read from the answer, so both fields carry the total.
    result.otherAmount = result.amount;
    return result;
}

void BriWirelessTransaction::onTransactionResult(const QString &uid, const QString &transactionType,
                                                 const QString &responseCode, const QString &responseMessage,
                                                 const QJsonObject &dataField)
{
    QString unreadableAmount;
    // Mapped before the uid is compared, because a stray answer is audited with the same fields.
    EcrTransactionResult result = mapResult(responseCode, responseMessage, dataField, &unreadableAmount);
    // With nothing pending every answer is stray, even one whose uid is empty.
    if (m_pendingUid.isEmpty() || uid != m_pendingUid) {
        // Late, repeated or another terminal's: it completes nothing here, but
        // what the terminal did is kept for whoever reconciles the day.
        const QString line =
            QStringLiteral("BRI wireless: stray result uid=%1 (pending=%2)").arg(uid, m_pendingUid);
        // Only the description changes; success, code and amount stay as the terminal reported
        // them.
        result.responseDescription = QStringLiteral("Stray answer uid=%1: %2").arg(uid, responseMessage);
        EcrLogger::instance()->logTransaction(Bank, transactionType, result, QByteArray(), QByteArray(), 0);
        EcrLogger::instance()->logProtocol(Bank, line);
        emit protocolLog(line);
        return;
    }
    // Cleared before any signal goes out, so a slot that starts the next request at once keeps its
    // new uid, and a repeat of this answer becomes stray.
    m_pendingUid.clear();
    if (!unreadableAmount.isEmpty()) {
        // A corrupt amount is no approval of any amount: the outcome is unknown.
        const QString text = QStringLiteral("BRI wireless: ") + unreadableAmountText(unreadableAmount);
        // responseCode keeps what the terminal sent, possibly "00", so the audit entry shows a
        // failure next to the original code.
        result.success = false;
        result.responseDescription = text;
        EcrLogger::instance()->logTransaction(Bank, transactionType, result, QByteArray(), QByteArray(), 0);
        EcrLogger::instance()->logProtocol(Bank, text);
        emit transactionFailed(text);
        return;
    }
    // Audited before the signal, so the entry is written before any directly connected listener
    // acts on the result.
    EcrLogger::instance()->logTransaction(Bank, transactionType, result, QByteArray(), QByteArray(), 0);
    emit transactionCompleted(result);
}

// While a request is pending, an error for another uid is ignored. With nothing pending, any error
// is reported.
void BriWirelessTransaction::onServerError(const QString &uid, const QString &message)
{
    if (!m_pendingUid.isEmpty() && uid != m_pendingUid)
        return;
    m_pendingUid.clear();
    QString text = QStringLiteral("BRI wireless server error: %1").arg(message);
    // An error does not prove that the payment failed, so the text tells the cashier to check this
    // id before charging again. The id is that of the latest payment, even if the failed request
    // was something else.
    if (!m_transactionId.isEmpty())
        text += QStringLiteral(" — cek status transaksi dengan transactionId %1 sebelum mengulang pembayaran")
                    .arg(m_transactionId);
    EcrLogger::instance()->logProtocol(Bank, text);
    emit transactionFailed(text);
}

} // namespace EcrLib::Bri
