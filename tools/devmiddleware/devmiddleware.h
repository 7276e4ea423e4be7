#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QHttpServerRequest;
class QHttpServerResponder;

namespace Tillora::DevMiddleware {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as a route handler sees it.
struct Request {
    QString method;
    QString path; // percent-decoded, e.g. "/api/v1/items/AB/C"
    QHash<QString, QString> params; // captured {name} segments, percent-decoded
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    QString bearerToken() const;
    QVariantMap json() const;
    QVariantList jsonArray() const;
    QMap<QString, QString> form() const;
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HeaderList headers;

    static Reply json(const QVariantMap &m, int status = 200);
    static Reply json(const QJsonObject &o, int status = 200);
    static Reply jsonArray(const QVariantList &l, int status = 200);
    static Reply jsonArray(const QJsonArray &a, int status = 200);
    static Reply detail(int status, const QString &text); // {"detail": text}
    static Reply html(int status, const QByteArray &page);
    static Reply empty(int status);
};

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HeaderList headers; // sent after the content headers (a redirect's Location)
    int delayMs = 0;
    bool silent = false; // never answer; the connection is held until the server stops
    int times = -1; // -1: until cleared
    // Network faults: the headers announce the whole body but only half of it is sent
    // before the connection closes; or the connection closes with no reply at all.
    bool truncateBody = false;
    bool dropConnection = false;
    // The real route answers (and changes the store) first; its reply then
    // goes out as the fields above say: delayed, dropped, cut or never. The
    // script's status and body are not used then, unless replaceRouteAnswer.
    bool runRoute = false;
    // With runRoute: the script's status and body go out in place of the
    // route's answer (an error reply after the middleware committed).
    bool replaceRouteAnswer = false;
};

struct JournalEntry {
    QString method;
    QString path; // percent-decoded
    QString query; // as sent
    HeaderList headers;
    QByteArray body; // the first MaxJournalBodyBytes of it
    qint64 bodySize = 0; // as received

    QByteArray header(const QByteArray &name) const;
};

class HttpBackend;
class PushChannel;
struct PendingReplies;

class Server : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<Reply(const Request &)>;
    using Clock = std::function<QDateTime()>;

    // A request body above this is refused with 413 before it is read whole.
    static constexpr qint64 MaxRequestBodyBytes = 1024 * 1024;
    // The journal keeps the last MaxJournalEntries requests, each body cut to MaxJournalBodyBytes.
    static constexpr int MaxJournalEntries = 1000;
    static constexpr qint64 MaxJournalBodyBytes = 64 * 1024;

    explicit Server(QObject *parent = nullptr); // loads the built-in demo store
    ~Server() override;

    bool loadStore(const QString &jsonFile);
    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    QString url() const; // "http://127.0.0.1:<port>"

    void route(const QString &method, const QString &pattern, Handler h);
    void script(const QString &method, const QString &path, const ScriptedReply &r);
    // One reply each for the next requests to the path, in order (each one's
    // "times" is taken as 1); after the last the route answers again.
    void scriptSequence(const QString &method, const QString &path, const QList<ScriptedReply> &replies);
    void clearScripts();

    // The request journal is for tests (on by default here); the stand-alone
    // program keeps none unless asked to, since it holds bodies with passwords.
    void setJournalEnabled(bool on);
    QList<JournalEntry> journal() const;
    void clearJournal();
    QList<JournalEntry> requestsTo(const QString &method, const QString &path) const;

    QJsonObject &store();

    // Writes "method path status" of every request to the Qt log (never bodies,
    // headers or query strings). Off by default so tests stay quiet.
    void setRequestLogging(bool on);

    // Accounts and tokens. A token carries a scope: empty for a full login,
    // anything else (e.g. "2fa_verify") for a step that must not reach the API.
    QString issueToken(int userId, const QString &scope = QString());
    void revokeToken(const QString &token);
    std::optional<QJsonObject> userForToken(const QString &token) const; // valid, unrevoked, unexpired
    QString tokenScope(const QString &token) const;
    void setTokenScope(const QString &token, const QString &scope);
    // The user of the request's full-scope bearer token; otherwise *refusal is a 401
    // {"detail": ...} (a 403 for a token of an unfinished two-factor step).
    std::optional<QJsonObject> authorize(const Request &r, Reply *refusal) const;
    void setTokenLifetime(qint64 seconds); // default 8 hours
    void setClock(Clock clock); // test seam for expiry; defaults to the system clock
    QDateTime now() const;

    std::optional<QJsonObject> findUser(int userId) const;
    std::optional<QJsonObject> findUserByName(const QString &username) const;
    static bool checkPassword(const QJsonObject &user, const QString &password);
    static QJsonObject hashPassword(const QString &password, int iterations = 20000);
    static QJsonObject publicUser(const QJsonObject &user); // without secrets

    // Push channel on the same port ("/api/v1/ws/events?token=..." or "<base>/ws/events").
    void pushEvent(const QVariantMap &event);
    void sendPing();
    void sendText(const QString &text); // raw text frame to every push-channel client
    // The development push route ("POST /dev/push") takes no token, so it is
    // served only while this is on (the executable turns it off off loopback).
    void setDevPushEnabled(bool enabled);
    bool devPushEnabled() const;
    void dropConnections();
    void setRefuseConnections(bool refuse);
    int connectionCount() const;

signals:
    // A request arrived, before its route runs (tests look at the program's state at that moment).
    void requestReceived(const QString &method, const QString &path);
    // A reply went out (status), or a delayed one was dropped because its client had gone (0).
    void requestFinished(const QString &method, const QString &path, int status);
    void webSocketConnected();
    void webSocketDisconnected();
    void webSocketTextReceived(const QString &text);

private:
    friend class HttpBackend;
    friend class RequestGate;

    void record(const QString &method, const QString &path, const QString &query, const HeaderList &headers,
                const QByteArray &body);

    struct RouteEntry {
        QString method;
        QStringList segments;
        Handler handler;
        int literalCount = 0;
    };
    struct ScriptEntry {
        QString method;
        QString path;
        ScriptedReply reply;
    };
    struct TokenInfo {
        int userId = 0;
        QString scope;
        QDateTime expiresAt;
        bool revoked = false;
    };

    void noteUpgrade(const QHttpServerRequest &request);
    void dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    Reply routeReply(Request &req, const QByteArray &rawPath);
    void finishRequest(const QString &method, const QString &path, int status);

    std::unique_ptr<HttpBackend> m_backend;
    QList<RouteEntry> m_routes;
    QList<ScriptEntry> m_scripts;
    QList<JournalEntry> m_journal;
    bool m_journalEnabled = true;
    QJsonObject m_store;
    QHash<QString, TokenInfo> m_tokens;
    qint64 m_tokenLifetimeSecs = 8 * 3600;
    Clock m_clock;
    quint16 m_port = 0;
    QHostAddress m_address;
    bool m_logRequests = false;
    bool m_devPushEnabled = true;
    std::unique_ptr<PendingReplies> m_pending;
    std::unique_ptr<PushChannel> m_push;
};

} // namespace Tillora::DevMiddleware
