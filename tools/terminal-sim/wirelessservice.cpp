/*
 * Plays a pairing and payment service on a loopback WebSocket, with or without TLS. Each text
 * frame becomes an envelope that is recorded, checked for shape, key and signature, and then
 * handled by its type. A client must register on its link before anything else is accepted, and a
 * transaction also needs a paired device. Transactions take a script that decides the result, the
 * charge and how the answer is delivered, possibly after a delay. Nothing here locks, so calls
 * belong on the thread the service lives on.
 */
#include "terminal-sim/wirelessservice.h"

#include "ecrlib/ecrlogger.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace TerminalSim {

namespace {

// These deleters let unique_ptr release the OpenSSL objects on early returns as well.
struct BioFree { void operator()(BIO *p) const { BIO_free(p); } };
struct KeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct CtxFree { void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); } };
struct SigFree { void operator()(ECDSA_SIG *p) const { ECDSA_SIG_free(p); } };

// Raw R||S to the DER form OpenSSL verifies.
QByteArray rawToDer(const QByteArray &raw)
{
    std::unique_ptr<ECDSA_SIG, SigFree> sig(ECDSA_SIG_new());
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw.constData());
    // Reads exactly 64 bytes, R in the first 32 and S in the last 32, both big-endian. The length
    // is not checked here; verifyEs256 calls this only for 64-byte signatures.
    BIGNUM *r = BN_bin2bn(bytes, 32, nullptr);
    BIGNUM *s = BN_bin2bn(bytes + 32, 32, nullptr);
    // On success the signature object takes ownership of both numbers, so they are freed here only
    // on failure. BN_free accepts null, which covers a failed allocation of either one.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return QByteArray();
    }
    unsigned char *out = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself, so it has to be copied and then
    // released with OPENSSL_free.
    const int length = i2d_ECDSA_SIG(sig.get(), &out);
    if (length <= 0)
        return QByteArray();
    QByteArray der(reinterpret_cast<const char *>(out), length);
    OPENSSL_free(out);
    return der;
}

// Index just past the JSON value starting at `i` (string-aware), -1 when it does not end.
int valueEnd(const QString &text, int i)
{
    // Counts open brackets outside strings and stops when the count is back at zero. For {"a":"}"}
    // the brace at index 6 lies inside a string and is passed over, the one at index 8 closes the
    // object, and 9 is returned.
    int depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"')) {
                inString = false;
                if (depth == 0)
                    return i + 1;
            }
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        else if (c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (depth == 0)
                return i; // end of a bare value inside the enclosing object
            // Here the bracket belongs to the value and is included, while a bare value stops
            // before its delimiter: for 5} the result is 1.
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && c == QLatin1Char(','))
            return i;
    }
    return -1;
}

QString maskCard(const QString &pan) { return EcrLib::EcrLogger::maskCardNumber(pan); }

// Only these types add to the charge counters; other approved types are answered without counting
// money.
bool isCharge(const QString &type)
{
    return type == QLatin1String("saleRegular") || type == QLatin1String("qrisBri")
           || type == QLatin1String("saleInstallment");
}

} // namespace

WirelessService::WirelessService(QObject *parent) : QObject(parent)
{
    // Lets envelopeReceived carry the envelope through a queued connection.
    qRegisterMetaType<TerminalSim::WirelessEnvelope>();
}

WirelessService::~WirelessService() { stop(); }

// A null configuration means plain ws. A running server is stopped first, so a restart drops its
// links, while pairings, scripts and records carry over.
bool WirelessService::start(const QSslConfiguration *tls, quint16 port, QString *error)
{
    stop();
    m_secure = tls != nullptr;
    m_server = new QWebSocketServer(QStringLiteral("tillora-terminal-sim"),
                                    m_secure ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
    if (tls)
        m_server->setSslConfiguration(*tls);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = m_server->errorString();
        // With the pointer back at null, port() reports 0 after a failed start.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QWebSocketServer::newConnection, this, &WirelessService::onNewConnection);
    // Handshake failures of a client that rejects our certificate are expected in tests.
    connect(m_server, &QWebSocketServer::sslErrors, this, [](const QList<QSslError> &) {});
    return true;
}

void WirelessService::stop()
{
    // The sockets are children of the server, so they are cut off from this object before the
    // server is deleted.
    dropLinks();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

quint16 WirelessService::port() const { return m_server ? m_server->serverPort() : 0; }

QUrl WirelessService::url() const
{
    // A TLS client compares the host name in the URL with the certificate, so the secure form uses
    // a name rather than the address.
    return m_secure ? QUrl(QStringLiteral("wss://localhost:%1").arg(port()))
                    : QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port()));
}

void WirelessService::setApiKey(const QString &apiKey) { m_apiKey = apiKey; }
void WirelessService::setPosPublicKeyPem(const QByteArray &publicKeyPem) { m_publicKeyPem = publicKeyPem; }
void WirelessService::setPairCode(const QString &code) { m_pairCode = code; }
// Marks a device as paired without the message exchange, so a test can go straight from
// registering to a transaction.
void WirelessService::setPaired(const QString &edcId) { m_paired.insert(edcId); }
bool WirelessService::isPaired(const QString &edcId) const { return m_paired.contains(edcId); }
void WirelessService::setDefaultScript(const WirelessScript &script) { m_defaultScript = script; }
void WirelessService::queueScript(const WirelessScript &script) { m_scripts.append(script); }

// Includes refused envelopes, because recording comes before the refusal; look at the refusal
// member to tell them apart.
QList<WirelessEnvelope> WirelessService::received(const QString &type) const
{
    QList<WirelessEnvelope> list;
    for (const WirelessEnvelope &envelope : m_received) {
        if (envelope.type == type)
            list.append(envelope);
    }
    return list;
}

int WirelessService::openLinks() const
{
    int open = 0;
    for (const QPointer<QWebSocket> &socket : m_sockets) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

// Leaves pairings, registrations of open links, scripts and the connection count alone.
void WirelessService::clearRecords()
{
    m_received.clear();
    m_charges = 0;
    m_chargedTotal = 0;
    m_registrations = 0;
}

void WirelessService::dropLinks()
{
    // Works on a copy so the members are already empty while the sockets are taken down.
    // Registrations end with the links but pairings stay, so a client that reconnects only has to
    // register again.
    const QList<QPointer<QWebSocket>> sockets = m_sockets;
    m_sockets.clear();
    m_registered.clear();
    for (const QPointer<QWebSocket> &socket : sockets) {
        if (socket) {
            // Without this, abort would trigger the disconnected handler below, which edits the
            // same lists.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
}

void WirelessService::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        m_sockets.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &frame) { onFrame(socket, frame); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Registration belongs to one link and is forgotten with it.
            m_registered.remove(socket);
            m_sockets.removeAll(socket);
            socket->deleteLater();
        });
    }
}

// Cuts a top-level member's value out of the frame exactly as it was written. The signature covers
// that text, and writing the parsed object out again would sort its keys and change its spacing.
// From {"uid":"u","data":{"b":1, "a":2}} the key data gives {"b":1, "a":2}, order and space
// intact. The result is empty when the member is absent or the text breaks off.
QString WirelessService::rawMember(const QString &objectText, const QString &key)
{
    const QString trimmed = objectText.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')))
        return QString();
    int i = 1;
    while (i < trimmed.size()) {
        while (i < trimmed.size() && (trimmed.at(i).isSpace() || trimmed.at(i) == QLatin1Char(',')))
            ++i;
        // Also the normal way out when the key is absent: the closing brace is not a quote.
        if (i >= trimmed.size() || trimmed.at(i) != QLatin1Char('"'))
            return QString();
        const int keyEnd = valueEnd(trimmed, i);
        if (keyEnd < 0)
            return QString();
        // QJsonDocument takes only an object or array at the top level, so the key is wrapped in
        // brackets. Decoding it resolves escapes before the comparison.
        const QString name = QJsonDocument::fromJson(("[" + trimmed.mid(i, keyEnd - i) + "]").toUtf8())
                                 .array()
                                 .at(0)
                                 .toString();
        i = keyEnd;
        while (i < trimmed.size() && (trimmed.at(i).isSpace() || trimmed.at(i) == QLatin1Char(':')))
            ++i;
        const int end = valueEnd(trimmed, i);
        if (end < 0)
            return QString();
        if (name == key)
            return trimmed.mid(i, end - i);
        // Jumps over the whole value, so a member of the same name nested inside it is not
        // mistaken for this one.
        i = end;
    }
    return QString();
}

bool WirelessService::verifyEs256(const QByteArray &publicKeyPem, const QByteArray &data,
                                  const QByteArray &signatureBase64)
{
    // Strict decoding in the standard alphabet: a stray character, or the URL form's - and _,
    // makes the signature fail instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(signatureBase64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    // Exactly 64 bytes are taken as raw R and S; any other length is passed on as DER.
    const QByteArray der = decoded.decoded.size() == 64 ? rawToDer(decoded.decoded) : decoded.decoded;
    // The BIO reads the PEM in place without copying it, so the array has to outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for an error,
    // so only a comparison with 1 is right.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(der.constData()), size_t(der.size()),
                            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
           == 1;
}

// Returns the reason for refusing, or an empty string to accept. The tests run from shape to uid,
// key and signature, and the first failure is the one reported.
QString WirelessService::check(const WirelessEnvelope &envelope) const
{
    const QJsonObject object = QJsonDocument::fromJson(envelope.frame.toUtf8()).object();
    static const QStringList members = {QStringLiteral("api_key"), QStringLiteral("data"), QStringLiteral("signature"),
                                        QStringLiteral("type"), QStringLiteral("uid")};
    // keys() comes back sorted, so the list above must stay in alphabetical order. Both a missing
    // and an extra member fail here.
    if (object.keys() != members)
        return QStringLiteral("envelope must have exactly api_key, data, signature, type, uid");
    if (!object.value(QLatin1String("api_key")).isString() || !object.value(QLatin1String("data")).isObject()
        || !object.value(QLatin1String("signature")).isString() || !object.value(QLatin1String("type")).isString()
        || !object.value(QLatin1String("uid")).isString())
        return QStringLiteral("envelope member of the wrong type");
    static const QRegularExpression uidForm(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    // Only lower-case hex without braces passes, so a client that writes its uid in capitals is
    // refused.
    if (!uidForm.match(envelope.uid).hasMatch())
        return QStringLiteral("bad uid");
    // Only transactions must carry the key; other messages may leave it empty.
    const bool keyOk = envelope.apiKey == m_apiKey
                       || (envelope.apiKey.isEmpty() && envelope.type != QLatin1String("SEND_TO_EDC"));
    if (!keyOk)
        return QStringLiteral("invalid api_key");
    if (!verifyEs256(m_publicKeyPem, envelope.dataText.toUtf8(),
                     object.value(QLatin1String("signature")).toString().toLatin1()))
        return QStringLiteral("invalid signature");
    return QString();
}

void WirelessService::onFrame(QWebSocket *socket, const QString &frame)
{
    WirelessEnvelope envelope;
    envelope.frame = frame;
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8());
    const QJsonObject object = doc.object();
    envelope.uid = object.value(QLatin1String("uid")).toString();
    envelope.type = object.value(QLatin1String("type")).toString();
    envelope.apiKey = object.value(QLatin1String("api_key")).toString();
    envelope.data = object.value(QLatin1String("data")).toObject();
    envelope.dataText = rawMember(frame, QStringLiteral("data"));
    envelope.refusal = doc.isObject() ? check(envelope) : QStringLiteral("not a JSON object");
    // Stored and announced before any answer, so refused frames show up in the records too.
    m_received.append(envelope);
    emit envelopeReceived(envelope);

    if (!envelope.refusal.isEmpty()) {
        // The error carries the uid as it could be read, which is empty when the frame was not a
        // JSON object.
        send(socket, envelope.uid, QStringLiteral("ERROR"), {{QStringLiteral("message"), envelope.refusal}});
        return;
    }
    const QString edcId = envelope.data.value(QLatin1String("edc_id")).toString();
    if (envelope.type == QLatin1String("REGISTER_POS")) {
        // Registering twice on one link is accepted and raises the counter again.
        m_registered.insert(socket);
        ++m_registrations;
        send(socket, envelope.uid, QStringLiteral("REGISTER_POS_DONE"),
             {{QStringLiteral("pos_id"), envelope.data.value(QLatin1String("pos_id"))},
              {QStringLiteral("status"), QStringLiteral("registered")}});
    } else if (!m_registered.contains(socket)) {
        // Stands ahead of the other types, so an unregistered link gets this error even for an
        // unknown type.
        send(socket, envelope.uid, QStringLiteral("ERROR"), {{QStringLiteral("message"), QStringLiteral("POS not registered")}});
    } else if (envelope.type == QLatin1String("PAIR_EDC")) {
        send(socket, envelope.uid, QStringLiteral("PAIR_EDC_DONE"),
             {{QStringLiteral("pair_code"), m_pairCode}, {QStringLiteral("ttl_seconds"), 60}});
    } else if (envelope.type == QLatin1String("PAIR_POS")) {
        if (envelope.data.value(QLatin1String("pair_code")).toString() != m_pairCode) {
            send(socket, envelope.uid, QStringLiteral("ERROR"),
                 {{QStringLiteral("message"), QStringLiteral("Invalid pair code")}});
        } else {
            // Pairing is kept by device id, not by link, so it holds for other connections as
            // well.
            m_paired.insert(edcId);
            send(socket, envelope.uid, QStringLiteral("PAIR_POS_DONE"),
                 {{QStringLiteral("edc_id"), edcId}, {QStringLiteral("paired"), true}});
        }
    } else if (envelope.type == QLatin1String("SEND_TO_EDC")) {
        if (!m_paired.contains(edcId))
            send(socket, envelope.uid, QStringLiteral("ERROR"),
                 {{QStringLiteral("message"), QStringLiteral("EDC %1 not paired").arg(edcId)}});
        else
            transaction(socket, envelope);
    } else {
        send(socket, envelope.uid, QStringLiteral("ERROR"),
             {{QStringLiteral("message"), QStringLiteral("Unknown type %1").arg(envelope.type)}});
    }
}

void WirelessService::transaction(QWebSocket *socket, const WirelessEnvelope &envelope)
{
    // Reached only by requests that passed the checks and the pairing test, so a refused one does
    // not use up a queued script.
    const WirelessScript script = m_scripts.isEmpty() ? m_defaultScript : m_scripts.takeFirst();
    const QJsonObject request = envelope.data.value(QLatin1String("data_transaction")).toObject();
    const QString type = request.value(QLatin1String("transactionType")).toString();
    const QJsonObject body = request.value(QLatin1String("dataField")).toObject();
    const QString amountText = body.value(QLatin1String("amount")).toString();
    QString transactionId = body.value(QLatin1String("transactionId")).toString();
    // The id is accepted under either spelling, with transactionId preferred.
    if (transactionId.isEmpty())
        transactionId = body.value(QLatin1String("transaction_id")).toString();
    const bool approved = script.responseCode == QLatin1String("00");
    // A charge needs a charging type, response code 00 and an answer of Send or ChargeAndDrop.
    // With ChargeAndDrop the money counts although the client sees only a lost link; None,
    // DropLink and Error charge nothing.
    const bool charge = isCharge(type) && approved
                        && (script.answer == WirelessScript::Answer::Send
                            || script.answer == WirelessScript::Answer::ChargeAndDrop);
    const bool qris = type == QLatin1String("qrisBri");

    QJsonObject field{{QStringLiteral("terminalId"), QStringLiteral("T0001234")},
                      {QStringLiteral("merchantId"), QStringLiteral("000001234567890")},
                      {QStringLiteral("transactionId"), transactionId},
                      {QStringLiteral("traceNumber"), QStringLiteral("000123")},
                      {QStringLiteral("batchNumber"), QStringLiteral("000001")},
                      {QStringLiteral("date"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
                      {QStringLiteral("time"), QTime::currentTime().toString(QStringLiteral("HHmmss"))}};
    // The script may report a total that differs from the request. The charge counter below still
    // adds the requested amount.
    if (!amountText.isEmpty())
        field.insert(QStringLiteral("totalAmount"), script.totalAmount.isUndefined() ? QJsonValue(amountText)
                                                                                      : script.totalAmount);
    if (approved) {
        field.insert(QStringLiteral("approvalCode"), QStringLiteral("A1B2C3"));
        // QRIS answers carry a reference and customer name instead of card fields; approved echo
        // tests and settlements get just the approval code.
        if (qris) {
            field.insert(QStringLiteral("reffNoBRI"), QStringLiteral("2612170000123"));
            field.insert(QStringLiteral("customerName"), QStringLiteral("QRIS CUSTOMER"));
        } else if (type != QLatin1String("echoTest") && type != QLatin1String("settlement")) {
            field.insert(QStringLiteral("cardPan"), script.cardPan);
            field.insert(QStringLiteral("referenceCode"), QStringLiteral("635112345678"));
            field.insert(QStringLiteral("cardScheme"), QStringLiteral("VISA"));
            field.insert(QStringLiteral("bankMember"), QStringLiteral("BRI"));
        }
    }
    // Booked when the request arrives, so the counters already include it while a delayed answer
    // is pending. For an approved sale of "50000" they rise by 1 and 50000.
    if (charge) {
        ++m_charges;
        m_chargedTotal += amountText.toLongLong();
    }
    if (m_logger)
        m_logger(QStringLiteral("BRI wireless %1 Rp%2 id %3 card %4 -> %5%6")
                     .arg(type, amountText.isEmpty() ? QStringLiteral("-") : amountText, transactionId,
                          maskCard(script.cardPan), script.responseCode, charge ? QStringLiteral(" (charged)") : QString()));

    const QString uid = envelope.uid;
    // The answer may run after the link has closed and its socket was deleted; the guarded pointer
    // then reads null and nothing is sent.
    const QPointer<QWebSocket> target(socket);
    auto answer = [this, target, uid, type, script, field] {
        if (!target)
            return;
        switch (script.answer) {
        case WirelessScript::Answer::None:
            return;
        case WirelessScript::Answer::DropLink:
        case WirelessScript::Answer::ChargeAndDrop:
            target->abort();
            return;
        case WirelessScript::Answer::Error:
            send(target, uid, QStringLiteral("ERROR"), {{QStringLiteral("message"), script.errorMessage}});
            return;
        case WirelessScript::Answer::Send:
            break;
        }
        // Sent as it stands, outside send(), so it raises no answerSent signal.
        if (!script.malformedBefore.isEmpty())
            target->sendTextMessage(script.malformedBefore);
        const QJsonObject data{{QStringLiteral("data_transaction"),
                                QJsonObject{{QStringLiteral("transactionType"), type},
                                            {QStringLiteral("responseCode"), script.responseCode},
                                            {QStringLiteral("responseMessage"), script.responseMessage},
                                            {QStringLiteral("dataField"), field}}}};
        // Same content under a fresh uid and ahead of the real answer, so a client that matches by
        // content instead of uid would take the wrong one.
        if (script.strayBefore)
            send(target, QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("SEND_TO_POS"), data);
        send(target, uid, QStringLiteral("SEND_TO_POS"), data);
        // Checked again because a slot on answerSent could have removed the link in the meantime.
        if (script.repeatAfter && target)
            send(target, uid, QStringLiteral("SEND_TO_POS"), data);
    };
    // Without a delay, drops, errors and silence are handled within this call, while a result goes
    // through the event loop even at 0 ms. Each answer has its own timer, so a request scripted
    // with 0 ms overtakes an earlier one waiting 500 ms.
    if (script.delayMs <= 0 && script.answer != WirelessScript::Answer::Send)
        answer();
    else
        QTimer::singleShot(qMax(0, script.delayMs), this, answer);
}

// Builds the service's side of the envelope, with the key and signature left empty. A null socket
// is skipped without a signal, which lets callers pass guarded pointers unchecked. answerSent
// means the text was handed to the socket, not that the client has it.
void WirelessService::send(QWebSocket *socket, const QString &uid, const QString &type, const QJsonObject &data)
{
    if (!socket)
        return;
    const QJsonObject envelope{{QStringLiteral("uid"), uid},
                               {QStringLiteral("type"), type},
                               {QStringLiteral("api_key"), QString()},
                               {QStringLiteral("data"), data},
                               {QStringLiteral("signature"), QString()}};
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
    emit answerSent(uid, type);
}

// Goes to each link that still exists, registered or not, and the text need not be valid JSON.
void WirelessService::sendRaw(const QString &frame)
{
    for (const QPointer<QWebSocket> &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->sendTextMessage(frame);
    }
}

// Emits answerSent once for each link reached, so two links give two signals for one uid.
void WirelessService::sendError(const QString &uid, const QString &message)
{
    for (const QPointer<QWebSocket> &socket : std::as_const(m_sockets))
        send(socket, uid, QStringLiteral("ERROR"), {{QStringLiteral("message"), message}});
}

// Sends a result nobody has to ask for: no script is used and no charge is counted, so a late or
// unexpected answer can be played without changing the totals.
void WirelessService::sendResult(const QString &uid, const QString &transactionType, const QString &responseCode,
                                 const QJsonObject &dataField)
{
    const QJsonObject data{{QStringLiteral("data_transaction"),
                            QJsonObject{{QStringLiteral("transactionType"), transactionType},
                                        {QStringLiteral("responseCode"), responseCode},
                                        {QStringLiteral("responseMessage"), QStringLiteral("APPROVED")},
                                        {QStringLiteral("dataField"), dataField}}}};
    for (const QPointer<QWebSocket> &socket : std::as_const(m_sockets))
        send(socket, uid, QStringLiteral("SEND_TO_POS"), data);
}

} // namespace TerminalSim
