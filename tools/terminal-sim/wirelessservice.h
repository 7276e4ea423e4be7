#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>

class QWebSocket;
class QWebSocketServer;

namespace TerminalSim {

// How the wireless service answers one "SEND_TO_EDC". Scripts are used in
// the order queued; when none is queued the default script serves.
struct WirelessScript
{
    enum class Answer {
        Send, // "SEND_TO_POS" after delayMs
        None, // never answers
        Error, // "ERROR" with errorMessage for the request's uid
        DropLink, // closes the link instead of answering
        ChargeAndDrop, // approves (a charge is counted) and closes the link before the answer
    };
    Answer answer = Answer::Send;
    int delayMs = 0;
    QString responseCode = QStringLiteral("00");
    QString responseMessage = QStringLiteral("APPROVED");
    // "totalAmount" as sent; undefined: the request's amount as plain digits.
    QJsonValue totalAmount = QJsonValue(QJsonValue::Undefined);
    QString errorMessage = QStringLiteral("EDC busy");
    bool strayBefore = false; // an answer for another uid goes first
    bool repeatAfter = false; // the same answer is sent twice
    QString malformedBefore; // a text frame sent before the answer, when not empty
    QString cardPan = QStringLiteral("4556737586899855");

    static WirelessScript approve(int delayMs = 0)
    {
        WirelessScript s;
        s.delayMs = delayMs;
        return s;
    }
    static WirelessScript decline(const QString &code, const QString &message)
    {
        WirelessScript s;
        s.responseCode = code;
        s.responseMessage = message;
        return s;
    }
    static WirelessScript silent()
    {
        WirelessScript s;
        s.answer = Answer::None;
        return s;
    }
    static WirelessScript error(const QString &message)
    {
        WirelessScript s;
        s.answer = Answer::Error;
        s.errorMessage = message;
        return s;
    }
};

// One envelope as the service received it.
struct WirelessEnvelope
{
    QString frame; // the text frame
    QString uid;
    QString type;
    QString apiKey;
    QJsonObject data;
    QString dataText; // the exact text of "data" in the frame
    QString refusal; // why it was answered with ERROR; empty when accepted
};

// A stand-in for BRI's wireless terminal service: a WebSocket server on
// 127.0.0.1 (ws, or wss with the TLS configuration given to start). It
// checks every envelope (its five members, the API key, the uid form and the
// ES256 signature, DER or raw, over the exact "data" text of the frame
// against the POS public key) and answers ERROR otherwise; registers POSes,
// pairs terminals with a code ("123456" unless set), passes transactions to
// the simulated terminal and answers them by script. Counts approved charges
// so a double charge shows. Lives on the thread that made it.
class WirelessService final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *DefaultPairCode = "123456";

    explicit WirelessService(QObject *parent = nullptr);
    ~WirelessService() override;

    // Plain ws without `tls`, wss with it; port 0 picks a free one.
    bool start(const QSslConfiguration *tls = nullptr, quint16 port = 0, QString *error = nullptr);
    void stop();
    quint16 port() const;
    // ws://127.0.0.1:port or wss://localhost:port
    QUrl url() const;

    void setApiKey(const QString &apiKey);
    void setPosPublicKeyPem(const QByteArray &publicKeyPem);
    void setPairCode(const QString &code);
    void setPaired(const QString &edcId); // as if paired earlier
    bool isPaired(const QString &edcId) const;

    void setDefaultScript(const WirelessScript &script);
    void queueScript(const WirelessScript &script);

    // To every connected POS: a text frame as given, an ERROR or a SEND_TO_POS.
    void sendRaw(const QString &frame);
    void sendError(const QString &uid, const QString &message);
    void sendResult(const QString &uid, const QString &transactionType, const QString &responseCode,
                    const QJsonObject &dataField);
    // Closes every link.
    void dropLinks();

    QList<WirelessEnvelope> received() const { return m_received; }
    QList<WirelessEnvelope> received(const QString &type) const;
    int connectionCount() const { return m_connections; }
    int openLinks() const;
    int registrations() const { return m_registrations; }
    int chargeCount() const { return m_charges; }
    qint64 chargedTotal() const { return m_chargedTotal; }
    void clearRecords();

    // One line per transaction request, card masked (for the program's log).
    void setRequestLogger(std::function<void(const QString &)> logger) { m_logger = std::move(logger); }

    // ES256 check of a Base64 signature (DER, or 64 raw bytes R then S).
    static bool verifyEs256(const QByteArray &publicKeyPem, const QByteArray &data, const QByteArray &signatureBase64);
    // The exact text of a top-level member's value in a JSON object text; empty when absent.
    static QString rawMember(const QString &objectText, const QString &key);

signals:
    void envelopeReceived(const TerminalSim::WirelessEnvelope &envelope);
    void answerSent(const QString &uid, const QString &type);

private:
    void onNewConnection();
    void onFrame(QWebSocket *socket, const QString &frame);
    void transaction(QWebSocket *socket, const WirelessEnvelope &envelope);
    void send(QWebSocket *socket, const QString &uid, const QString &type, const QJsonObject &data);
    QString check(const WirelessEnvelope &envelope) const;

    QWebSocketServer *m_server = nullptr;
    QList<QPointer<QWebSocket>> m_sockets;
    QSet<QWebSocket *> m_registered;
    QString m_apiKey;
    QByteArray m_publicKeyPem;
    QString m_pairCode = QString::fromLatin1(DefaultPairCode);
    QSet<QString> m_paired;
    WirelessScript m_defaultScript;
    QList<WirelessScript> m_scripts;
    QList<WirelessEnvelope> m_received;
    int m_connections = 0;
    int m_registrations = 0;
    int m_charges = 0;
    qint64 m_chargedTotal = 0;
    bool m_secure = false;
    std::function<void(const QString &)> m_logger;
};

} // namespace TerminalSim

Q_DECLARE_METATYPE(TerminalSim::WirelessEnvelope)
