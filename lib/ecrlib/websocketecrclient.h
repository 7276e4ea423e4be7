#pragma once

#include "ecrlib/ecrsignature.h"
#include "ecrlib/iecrmessageclient.h"

#include <QAbstractSocket>
#include <QList>
#include <QSslError>
#include <QTimer>
#include <QUrl>

class QWebSocket;

namespace EcrLib {

// Signed JSON messages over a WebSocket. Every message is one text frame
// holding the compact, key-sorted envelope {"api_key","data","signature",
// "type","uid"}; the signature (ES256) covers exactly the compact text of
// "data". Lives on the thread that made it and never blocks: signing runs
// inside sendMessage, everything else in the event loop.
//
// - The server certificate is verified as the platform does by default; a
//   handshake with certificate errors fails ("TLS handshake rejected: ...").
//   Plain ws:// is accepted for a loopback host only.
// - Between open() and close() a lost or failed link is retried after 5, 10,
//   20, 30, 30, ... s; a successful connection starts the series again.
// - A ping goes out every 30 s while connected.
// - Inbound frames above 64 KiB are dropped; malformed ones are reported.
// Neither the API key nor the private key is ever logged; rawFrameSent
// carries the envelope with the API key blanked out.
class WebSocketEcrClient : public IEcrMessageClient
{
    Q_OBJECT
public:
    enum ApiKeyMode { Always = 0, SendToEdcOnly = 1 };

    static constexpr int PingIntervalMs = 30000;
    static constexpr int FirstReconnectDelayMs = 5000;
    static constexpr int MaxReconnectDelayMs = 30000;
    static constexpr int MaxInboundFrameBytes = 64 * 1024;

    explicit WebSocketEcrClient(QObject *parent = nullptr);
    ~WebSocketEcrClient() override;

    bool open(const QString &url, const QString &apiKey, const QByteArray &privateKeyPem) override;
    void close() override;
    bool isOpen() const override;
    QString sendMessage(const QString &type, const QJsonObject &data) override;

    // Called for every well-formed inbound envelope; true when consumed (then
    // messageReceived is not emitted).
    virtual bool handleIncoming(const QString &uid, const QString &type, const QJsonObject &data);

    QString generateUid() const;
    QByteArray minifyJson(const QJsonObject &object) const;

    void setSignatureFormat(EcrSignature::Format format) { m_signatureFormat = format; }
    EcrSignature::Format signatureFormat() const { return m_signatureFormat; }
    void setApiKeyMode(int mode) { m_apiKeyMode = mode; }
    int apiKeyMode() const { return m_apiKeyMode; }

    // Tests only: the first reconnection delay and its cap (the program keeps
    // 5000 and 30000 ms).
    void setReconnectDelays(int firstMs, int maxMs);

signals:
    void rawFrameSent(const QString &envelopeJson, const QString &signedData);
    void rawFrameReceived(const QString &frame);
    // A reconnection attempt was scheduled after `delayMs`.
    void reconnectScheduled(int delayMs);

public slots:
    void onConnected();
    void onDisconnected();
    void onTextMessageReceived(const QString &message);
    void onError(const QString &error);
    void attemptReconnect();
    void sendPing();

private:
    void onStateChanged(QAbstractSocket::SocketState state);
    void onSslErrors(const QList<QSslError> &errors);

    QWebSocket *m_socket;
    QUrl m_url;
    QString m_apiKey;
    QByteArray m_privateKeyPem;
    EcrSignature::Format m_signatureFormat = EcrSignature::Der;
    int m_apiKeyMode = Always;
    QTimer m_reconnectTimer;
    QTimer m_pingTimer;
    int m_firstReconnectDelayMs = FirstReconnectDelayMs;
    int m_maxReconnectDelayMs = MaxReconnectDelayMs;
    int m_reconnectDelayMs = FirstReconnectDelayMs;
    bool m_autoReconnect = false;
    // A failed attempt never reports "disconnected" on the socket; the state
    // change does, so the link is counted down once per attempt here.
    bool m_attempting = false;
};

} // namespace EcrLib
