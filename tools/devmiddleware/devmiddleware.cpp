/*
 * Runs an in-process HTTP and WebSocket server that answers from a JSON store held in memory. A
 * connection enters through RequestGate, which bounds its size, then HttpBackend parses it and
 * passes it to Server::dispatch(), where a scripted reply takes precedence over the registered
 * routes. WebSocket upgrades bypass dispatch() and end in PushChannel, which checks the token and
 * broadcasts text to the accepted sockets. Server owns the backend, the held replies and the push
 * channel, and its tokens refer to users in the store by id.
 */
#include "devmiddleware/devmiddleware.h"

#include "devmiddleware/routes/routes.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPasswordDigestor>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketProtocol>

#include <climits>
#include <vector>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any namespace.
// That is why this helper stands at global scope.
static void initDevMiddlewareResources()
{
    Q_INIT_RESOURCE(devmiddleware);
}

namespace Tillora::DevMiddleware {

namespace {

Q_LOGGING_CATEGORY(lcDevMiddleware, "tillora.devmiddleware")

QByteArray findHeader(const HeaderList &headers, const QByteArray &name)
{
    // The first header of that name wins when it is repeated. A missing header and one with an
    // empty value both come back as empty.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QString methodName(QHttpServerRequest::Method m)
{
    // The names are upper case, as route() and script() store theirs, so dispatch can compare them
    // directly. A value outside the list becomes "UNKNOWN".
    switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

// Splits an encoded path at "/" and decodes each segment, so an encoded "/"
// stays inside its segment.
QStringList decodedSegments(const QByteArray &rawPath)
{
    // "/a%2Fb/c" gives "", "a/b" and "c". The empty first segment is expected, since route()
    // splits its patterns the same way, and a trailing slash adds an empty last segment, so "/x/"
    // does not match the pattern "/x".
    QStringList out;
    const QList<QByteArray> parts = rawPath.split('/');
    out.reserve(parts.size());
    for (const QByteArray &p : parts)
        out << QUrl::fromPercentEncoding(p);
    return out;
}

QByteArray formDecode(QByteArray s)
{
    // Plus signs must be replaced before the percent decoding, or an encoded plus would turn into
    // a space as well: "a+b%2Bc" becomes "a b+c".
    s.replace('+', ' ');
    return QByteArray::fromPercentEncoding(s);
}

QByteArray toHex(const QByteArray &b) { return b.toHex(); }

} // namespace

// ---------------------------------------------------------------- Request / Reply

QByteArray Request::header(const QByteArray &name) const { return findHeader(headers, name); }

// Takes the token from "Authorization: Bearer abc", with the scheme in any letter case. Without a
// space after the scheme, or with another scheme, the result is empty, which authorize() answers
// with 401.
QString Request::bearerToken() const
{
    const QByteArray value = header("Authorization").trimmed();
    const int space = value.indexOf(' ');
    if (space <= 0)
        return {};
    if (value.left(space).compare("bearer", Qt::CaseInsensitive) != 0)
        return {};
    return QString::fromUtf8(value.mid(space + 1).trimmed());
}

// A body that is malformed, empty or an array gives an empty map, so a handler can't tell it from
// "{}".
QVariantMap Request::json() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

QVariantList Request::jsonArray() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isArray() ? doc.array().toVariantList() : QVariantList();
}

QMap<QString, QString> Request::form() const
{
    // The last value wins when a key is repeated. In "a=1&b&c=x=y" the key b gets an empty value
    // and c gets "x=y", because the pair is cut at its first equals sign.
    QMap<QString, QString> out;
    const QByteArray contentType = header("Content-Type").toLower();
    // A prefix test, so a charset parameter after the media type is accepted.
    if (!contentType.startsWith("application/x-www-form-urlencoded"))
        return out;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.insert(QString::fromUtf8(formDecode(key)), QString::fromUtf8(formDecode(value)));
    }
    return out;
}

Reply Reply::json(const QVariantMap &m, int status)
{
    return json(QJsonObject::fromVariantMap(m), status);
}

Reply Reply::json(const QJsonObject &o, int status)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

Reply Reply::jsonArray(const QVariantList &l, int status)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(QJsonArray::fromVariantList(l)).toJson(QJsonDocument::Compact);
    return r;
}

// Straight from the store's JSON: a round trip through variants costs more
// than the route's own work on a large reply.
Reply Reply::jsonArray(const QJsonArray &a, int status)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(a).toJson(QJsonDocument::Compact);
    return r;
}

// The common shape of error replies, {"detail": text}. RequestGate::refuse() builds the same shape
// by hand.
Reply Reply::detail(int status, const QString &text)
{
    return json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

Reply Reply::html(int status, const QByteArray &page)
{
    Reply r;
    r.status = status;
    r.body = page;
    r.contentType = "text/html; charset=utf-8";
    return r;
}

Reply Reply::empty(int status)
{
    Reply r;
    r.status = status;
    // With no content type, writeReply() leaves that header out, while Content-Length: 0 is still
    // sent.
    r.contentType.clear();
    return r;
}

QByteArray JournalEntry::header(const QByteArray &name) const { return findHeader(headers, name); }

// ---------------------------------------------------------------- HTTP backend

class HttpBackend final : public QAbstractHttpServer
{
public:
    explicit HttpBackend(Server *server)
        : m_server(server)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // A WebSocket upgrade is answered by the base class after this returns; writing
        // an HTTP reply here would break the handshake.
        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            m_server->noteUpgrade(request);
            return true;
        }
        // The responder is moved into dispatch(), which may keep it beyond this call when a reply
        // is delayed or withheld.
        m_server->dispatch(request, makeResponder(request, socket));
        return true;
    }

    // handleRequest() returns true on both of its paths, so the base class has no unhandled
    // request to report here.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    // Not owned: Server owns this backend and destroys it in its own destructor.
    Server *m_server;
};

// The listening socket of the HTTP backend. It reads along with the backend,
// which buffers a whole request before it parses it, and refuses a request
// whose body is above the bound (by its Content-Length, or by the bytes that
// came when there is none) before that body is in memory: 413, then the rest
// of the upload is read and dropped for a while so that the client sees the
// answer, and the connection closes. Headers above 64 KiB get 431 likewise.
class RequestGate final : public QTcpServer
{
public:
    RequestGate(Server *server, QAbstractHttpServer *backend)
        : QTcpServer(backend), m_server(server), m_backend(backend)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        // A descriptor that can't be adopted is dropped here and never queued, so the backend does
        // not learn of it.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Replies go out at once, as from a production web server: without it
        // a reply written in parts waits for the client's delayed ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Connected before the backend connects its own reader, so this runs first.
        auto state = std::make_shared<State>();
        // The lambda owns the state through the shared pointer, and the connection ends with the
        // socket. Each socket thus has counters of its own that are freed with it.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] { onReadyRead(socket, *state); });
        // Puts the socket in the queue from which the backend takes its connections. An override
        // of incomingConnection() has to do this itself.
        addPendingConnection(socket);
    }

private:
    static constexpr qint64 MaxHeadBytes = 64 * 1024;
    // Bounds on reading after a refusal: at most this many further bytes, and at most DrainMs
    // milliseconds, whichever is reached first.
    static constexpr qint64 MaxDrainBytes = 16 * 1024 * 1024;
    static constexpr int DrainMs = 5000;
    // Chunk-size lines of a body sent without a length.
    static constexpr qint64 FramingSlackBytes = 16 * 1024;

    // Progress of the request now arriving on one connection. It starts afresh with each request,
    // except that refused and passThrough, once set, hold until the connection ends, because
    // onReadyRead() returns on them before it reaches the reset.
    struct State {
        QByteArray head;
        qint64 headLength = -1; // up to and including the blank line, -1 until it came
        qint64 contentLength = -1;
        // Head and body together, as received so far.
        qint64 requestBytes = 0;
        bool refused = false;
        qint64 toDrain = 0;
        bool passThrough = false; // a WebSocket upgrade: no HTTP bodies follow
    };

    void onReadyRead(QTcpSocket *socket, State &state)
    {
        // After the upgrade the bytes are WebSocket frames, to which the limits on heads and
        // bodies do not apply.
        if (state.passThrough)
            return;
        if (state.refused) {
            // Once the promised amount has been dropped the connection closes. If the client stops
            // sending earlier, the timer set in refuse() ends it.
            state.toDrain -= socket->skip(socket->bytesAvailable());
            if (state.toDrain <= 0)
                socket->disconnectFromHost();
            return;
        }
        // The backend reads each request inside a socket transaction that it
        // commits once the request is complete: none open means a new request starts here.
        if (!socket->isTransactionStarted())
            state = State{};
        // Bytes that the backend has already read inside its open transaction no longer count as
        // available, so this is just what arrived since the last call. It relies on this slot
        // running ahead of the backend's reader.
        const qint64 fresh = socket->bytesAvailable();
        if (state.headLength < 0) {
            // peek() leaves the bytes in place for the backend. The copy may grow to 65540 bytes,
            // just past the limit, which is what lets the size check below notice a head that is
            // too long.
            state.head += socket->peek(qMin(fresh, MaxHeadBytes + 4 - state.head.size()));
            const qsizetype end = state.head.indexOf("\r\n\r\n");
            if (end >= 0) {
                // The peek may have caught the start of the body too, so the copy is cut after the
                // blank line. With the blank line's marker found at offset 100, the head is 104
                // bytes long.
                state.head.truncate(end + 4);
                state.headLength = end + 4;
                readHead(state);
                if (state.passThrough)
                    return;
                // Checked as soon as the head is complete, so a body declared too large is refused
                // before the backend collects it.
                if (state.contentLength > Server::MaxRequestBodyBytes) {
                    refuse(socket, state, 413, QStringLiteral("Request body too large"));
                    return;
                }
            } else if (state.head.size() > MaxHeadBytes) {
                refuse(socket, state, 431, QStringLiteral("Request headers too large"));
                return;
            }
        }
        // Added after the checks on the head, so refuse() called from those checks sees a count
        // without the current read.
        state.requestBytes += fresh;
        // Catches a body that declares no length, such as a chunked one, by counting what came.
        // The slack is there because chunk-size lines are counted along with the content and must
        // not cause a refusal by themselves.
        if (state.headLength >= 0
            && state.requestBytes - state.headLength > Server::MaxRequestBodyBytes + FramingSlackBytes)
            refuse(socket, state, 413, QStringLiteral("Request body too large"));
    }

    static void readHead(State &state)
    {
        const QList<QByteArray> lines = state.head.split('\n');
        // Starts at 1 to skip the request line. Trimming removes the carriage return, and the
        // blank line at the end has no colon and is passed over.
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // When the header is repeated the largest value counts: 10 and then 500 gives 500.
            // Values such as "abc" or -5 become LLONG_MAX, which the caller refuses with 413.
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                // Unreadable or out of range: as large as it may claim to be.
                state.contentLength = qMax(state.contentLength, ok && length >= 0 ? length : LLONG_MAX);
            } else if (name == "upgrade" && value.toLower() == "websocket") {
                state.passThrough = true;
            }
        }
    }

    // Cuts the backend off, discards what has arrived, writes the error reply by hand and then
    // either closes or keeps draining. The reply is written directly to the socket because the
    // backend has not parsed the request, so there is no responder for it.
    void refuse(QTcpSocket *socket, State &state, int status, const QString &text)
    {
        // The backend never sees the rest of this connection.
        disconnect(socket, &QTcpSocket::readyRead, m_backend, nullptr);
        // Inside a transaction, skipped bytes stay buffered in case of a rollback. Committing
        // first lets skip() release them.
        if (socket->isTransactionStarted())
            socket->commitTransaction();
        // Can be negative when the head has just been found and the current read is not counted
        // yet. The qMax below then uses 0, since subtracting a negative number from a length of
        // LLONG_MAX would overflow.
        const qint64 bodyBytesIn = state.headLength >= 0 ? state.requestBytes - state.headLength : 0;
        state.refused = true;
        state.toDrain = state.contentLength >= 0 ? qMin(MaxDrainBytes, state.contentLength - qMax<qint64>(0, bodyBytesIn))
                                                 : MaxDrainBytes;
        state.toDrain -= socket->skip(socket->bytesAvailable());

        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("detail"), text}}).toJson(QJsonDocument::Compact);
        const QByteArray reason = status == 413 ? "Payload Too Large" : "Request Header Fields Too Large";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                      + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->flush();
        // disconnectFromHost() still sends pending data before it closes. With bytes left to
        // drain, the socket stays open for onReadyRead(), and the timer aborts it after DrainMs;
        // the timer lapses if the socket is deleted earlier.
        if (state.toDrain <= 0)
            socket->disconnectFromHost();
        else
            QTimer::singleShot(DrainMs, socket, [socket] { socket->abort(); });

        // value() gives an empty string for a missing part, so a garbled request line is still
        // reported, with "?" as its method. "POST /api/x?y=1 HTTP/1.1" is reported as POST and
        // /api/x.
        const QList<QByteArray> requestLine = state.head.left(state.head.indexOf('\r')).split(' ');
        const QString method = QString::fromLatin1(requestLine.value(0));
        const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
        // A refused request never reaches record(), so requestFinished is emitted for it without a
        // requestReceived, and the journal has no entry.
        m_server->finishRequest(method.isEmpty() ? QStringLiteral("?") : method, path, status);
    }

    Server *m_server;
    QAbstractHttpServer *m_backend;
};

// Replies that wait (delay) or never come (silent). A responder refers to its
// socket, which goes away when the client gives up: keep a guard next to it.
struct HeldReply {
    std::unique_ptr<QHttpServerResponder> responder;
    // Turns null when the socket is deleted. It must be checked before the responder is used.
    QPointer<QTcpSocket> socket;
};

// Holds the responders of silent replies. Entries are added by dispatch() and stay until the
// Server is destroyed.
struct PendingReplies {
    std::vector<std::shared_ptr<HeldReply>> silent;
};

namespace {

void writeReply(QHttpServerResponder &responder, const Reply &reply, bool truncate = false)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    if (!reply.contentType.isEmpty())
        responder.writeHeader("Content-Type", reply.contentType);
    // Gives the full size even when the body is to be truncated. For a body of 101 bytes the
    // client is promised 101, gets 50 and then sees the connection close. An empty body can't be
    // cut short this way: the reply is complete and only the close remains.
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto &h : reply.headers)
        responder.writeHeader(h.first, h.second);
    if (!truncate) {
        responder.writeBody(reply.body);
        return;
    }
    responder.writeBody(reply.body.left(reply.body.size() / 2));
    if (QTcpSocket *socket = responder.socket())
        socket->disconnectFromHost(); // flushes what was written, then closes
}

// Writes a scripted reply, or the network fault it asks for.
void writeScripted(QHttpServerResponder &responder, const Reply &reply, const ScriptedReply &scripted)
{
    // Takes precedence over truncateBody: the socket is aborted before even a status line is
    // written.
    if (scripted.dropConnection) {
        if (QTcpSocket *socket = responder.socket())
            socket->abort();
        return;
    }
    writeReply(responder, reply, scripted.truncateBody);
}

} // namespace

// ---------------------------------------------------------------- push channel

class PushChannel final : public QObject
{
public:
    explicit PushChannel(Server *server)
        : m_server(server)
    {
    }

    ~PushChannel() override
    {
        for (QWebSocket *ws : std::as_const(m_sockets)) {
            // abort() can emit disconnected, and the lambda connected in accept() would then
            // change m_sockets during this loop and signal through a Server that is being
            // destroyed. Disconnecting first prevents both.
            ws->disconnect(this);
            ws->abort();
            delete ws;
        }
    }

    // Takes over a socket whose handshake is already complete, so a refusal can't be an HTTP
    // status and is sent as a close frame instead. Only accepted sockets enter m_sockets.
    void accept(std::unique_ptr<QWebSocket> socket)
    {
        QWebSocket *ws = socket.release();
        ws->setParent(this);
        const QUrl url = ws->requestUrl();
        const QString path = url.path();
        // The suffix test lets the endpoint sit under a base path: "/base/ws/events" passes,
        // "/ws/events/1" does not.
        const bool pathOk = path == QLatin1String("/api/v1/ws/events") || path.endsWith(QLatin1String("/ws/events"));
        const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        // The token must belong to an active user and have an empty scope, the same conditions
        // that authorize() sets. They are checked just once, at connect time, so revokeToken() by
        // itself leaves an open socket connected.
        const bool tokenOk = !token.isEmpty() && m_server->userForToken(token).has_value()
            && m_server->tokenScope(token).isEmpty();
        if (m_refuse || !pathOk || !tokenOk) {
            qCInfo(lcDevMiddleware).noquote() << "PushChannel::accept - refused" << path;
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Not allowed"));
            QObject::connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
            // Fallback for a client that never completes the close. If the socket has been deleted
            // by then, the timer goes with it.
            QTimer::singleShot(2000, ws, &QObject::deleteLater);
            return;
        }
        m_sockets.append(ws);
        QObject::connect(ws, &QWebSocket::textMessageReceived, m_server, &Server::webSocketTextReceived);
        // The socket leaves the list before the signal is emitted, so a listener that asks for
        // connectionCount() gets the number without it.
        QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            m_sockets.removeAll(ws);
            ws->deleteLater();
            emit m_server->webSocketDisconnected();
        });
        qCInfo(lcDevMiddleware).noquote() << "PushChannel::accept - connected" << path;
        emit m_server->webSocketConnected();
    }

    void send(const QByteArray &text)
    {
        for (QWebSocket *ws : std::as_const(m_sockets))
            ws->sendTextMessage(QString::fromUtf8(text));
    }

    // The channel's keep-alive is the text "ping" (clients answer "pong"), not a control frame.
    void ping()
    {
        for (QWebSocket *ws : std::as_const(m_sockets))
            ws->sendTextMessage(QStringLiteral("ping"));
    }

    void drop()
    {
        // Loops over a copy because abort() emits disconnected, whose handler removes the socket
        // from m_sockets.
        const QList<QWebSocket *> sockets = m_sockets;
        for (QWebSocket *ws : sockets)
            ws->abort();
    }

    bool m_refuse = false;
    QList<QWebSocket *> m_sockets;

private:
    Server *m_server;
};

// ---------------------------------------------------------------- Server

Server::Server(QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<HttpBackend>(this))
    , m_pending(std::make_unique<PendingReplies>())
    , m_push(std::make_unique<PushChannel>(this))
{
    // Has to run before loadStore(), which reads the demo store from these resources.
    initDevMiddlewareResources();
    if (!loadStore(QStringLiteral(":/devmiddleware/demo-store.json")))
        qCWarning(lcDevMiddleware) << "Server::Server - built-in demo store missing";
    connect(m_backend.get(), &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        // Takes all waiting connections, so none is left in the queue if several are there when
        // the signal is handled.
        while (m_backend->hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> ws = m_backend->nextPendingWebSocketConnection();
            if (ws)
                m_push->accept(std::move(ws));
        }
    });
    // Comes last, when the store, the backend and the push channel are in place for the route code
    // to use.
    registerAllRoutes(*this);
}

Server::~Server()
{
    // The order matters: held responders refer to sockets that live under the backend, so they go
    // first. The push channel then drops its sockets, and the backend goes last, taking its gate
    // and remaining sockets along.
    m_pending.reset();
    m_push.reset();
    m_backend.reset();
}

// Replaces the whole store, or leaves the old one untouched when the file can't be opened, can't
// be parsed or holds something other than an object. Issued tokens survive a reload, but
// userForToken() then looks for their users in the new store.
bool Server::loadStore(const QString &jsonFile)
{
    QFile f(jsonFile);
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcDevMiddleware).noquote() << "Server::loadStore - cannot open" << jsonFile;
        return false;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (!doc.isObject()) {
        qCWarning(lcDevMiddleware).noquote() << "Server::loadStore - not a JSON object:" << jsonFile << err.errorString();
        return false;
    }
    m_store = doc.object();
    return true;
}

bool Server::listen(quint16 port, const QHostAddress &address)
{
    // The backend is the gate's parent, so a gate that listens successfully needs no further
    // cleanup here.
    auto *gate = new RequestGate(this, m_backend.get());
    if (!gate->listen(address, port)) {
        delete gate;
        return false;
    }
    m_backend->bind(gate);
    // Read back from the gate because port 0 asks the system to choose a free port.
    const quint16 bound = gate->serverPort();
    m_port = bound;
    m_address = address;
    return true;
}

quint16 Server::port() const { return m_port; }

QString Server::url() const
{
    // A wildcard address means every interface and is no usable target for a client, so the URL
    // names the loopback address instead.
    QString host = m_address.isNull() || m_address == QHostAddress::Any || m_address == QHostAddress::AnyIPv4
        ? QStringLiteral("127.0.0.1")
        : m_address.toString();
    if (m_address.protocol() == QAbstractSocket::IPv6Protocol && m_address != QHostAddress::Any)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

void Server::route(const QString &method, const QString &pattern, Handler h)
{
    RouteEntry e;
    e.method = method.toUpper();
    // "/users/{id}" splits into "", "users" and "{id}" and gets a literalCount of 2, as the empty
    // first segment counts as a literal. Every pattern with a leading slash gains that same one,
    // so comparisons are not affected.
    e.segments = pattern.split(QLatin1Char('/'));
    for (const QString &s : std::as_const(e.segments)) {
        if (!(s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}'))))
            ++e.literalCount;
    }
    e.handler = std::move(h);
    // Patterns that differ only in their parameter names match the same paths.
    const auto isParam = [](const QString &s) { return s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}')); };
    const auto sameShape = [&isParam](const QStringList &a, const QStringList &b) {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (isParam(a[i]) != isParam(b[i]) || (!isParam(a[i]) && a[i] != b[i]))
                return false;
        }
        return true;
    };
    for (RouteEntry &existing : m_routes) {
        if (existing.method == e.method && sameShape(existing.segments, e.segments)) {
            // Takes the old entry's place in the list, which matters because routeReply() settles
            // ties by position.
            existing = std::move(e); // a later route for the same pattern replaces the earlier one
            return;
        }
    }
    m_routes.append(std::move(e));
}

// Replaces whatever was scripted for this method and path. A times of 0 only removes, a positive
// count is used up by dispatch(), and a negative one stays in force until it is replaced or
// cleared. The path is compared with the decoded request path, without the query.
void Server::script(const QString &method, const QString &path, const ScriptedReply &r)
{
    const QString m = method.toUpper();
    m_scripts.erase(std::remove_if(m_scripts.begin(), m_scripts.end(),
                                   [&](const ScriptEntry &s) { return s.method == m && s.path == path; }),
                    m_scripts.end());
    if (r.times == 0)
        return;
    m_scripts.append({m, path, r});
}

// Queues replies that are used once each, in order. When they are spent the path falls back to its
// route, and an empty list just clears the path's scripts.
void Server::scriptSequence(const QString &method, const QString &path, const QList<ScriptedReply> &replies)
{
    ScriptedReply none;
    none.times = 0;
    script(method, path, none); // drops what the path had
    for (ScriptedReply r : replies) {
        r.times = 1;
        // Appended directly, because script() would remove the entries added before it.
        m_scripts.append({method.toUpper(), path, r});
    }
}

void Server::clearScripts() { m_scripts.clear(); }

void Server::setJournalEnabled(bool on)
{
    m_journalEnabled = on;
    if (!on)
        m_journal.clear();
}

void Server::record(const QString &method, const QString &path, const QString &query, const HeaderList &headers,
                    const QByteArray &body)
{
    // Emitted whether or not the journal is enabled.
    emit requestReceived(method, path);
    if (!m_journalEnabled)
        return;
    // The journal is bounded: at the limit the oldest entry makes room for the new one.
    if (m_journal.size() >= MaxJournalEntries)
        m_journal.removeFirst();
    // Long bodies are cut for storage, while the last field keeps the full size, so a reader can
    // tell that a body was shortened.
    JournalEntry entry{method, path, query, headers, body.left(MaxJournalBodyBytes), body.size()};
    entry.body.squeeze();
    m_journal.append(std::move(entry));
}

QList<JournalEntry> Server::journal() const { return m_journal; }

void Server::clearJournal() { m_journal.clear(); }

// Matches the decoded path without its query, and returns the entries oldest first.
QList<JournalEntry> Server::requestsTo(const QString &method, const QString &path) const
{
    QList<JournalEntry> out;
    const QString m = method.toUpper();
    for (const JournalEntry &e : m_journal) {
        if (e.method == m && e.path == path)
            out.append(e);
    }
    return out;
}

// Gives direct write access to the live store. QJsonObject::value() returns copies, so a changed
// nested array or object has to be inserted again to take effect.
QJsonObject &Server::store() { return m_store; }

void Server::setRequestLogging(bool on) { m_logRequests = on; }

// A status of 0 means that no reply was sent, either because the connection was dropped or because
// the client left first.
void Server::finishRequest(const QString &method, const QString &path, int status)
{
    if (m_logRequests) {
        qCInfo(lcDevMiddleware).noquote()
            << QStringLiteral("Server::dispatch - %1 %2 %3").arg(method, path, status > 0 ? QString::number(status) : QStringLiteral("(no reply)"));
    }
    emit requestFinished(method, path, status);
}

// Journals an upgrade request, which does not pass through dispatch(). No requestFinished follows,
// and the outcome is decided later in PushChannel::accept().
void Server::noteUpgrade(const QHttpServerRequest &request)
{
    const QUrl url = request.url();
    const QString path = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    record(methodName(request.method()), path, url.query(QUrl::FullyEncoded), request.headers(), request.body());
    if (m_logRequests)
        qCInfo(lcDevMiddleware).noquote() << QStringLiteral("Server::noteUpgrade - %1 %2 websocket upgrade").arg(methodName(request.method()), path);
}

void Server::dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QUrl url = request.url();
    // Kept encoded for routeReply(), which must split before it decodes. Scripts and the journal
    // use the decoded path instead, so "/a%2Fb" is "/a/b" to a script but a single segment "a/b"
    // to a route.
    const QByteArray rawPath = url.path(QUrl::FullyEncoded).toUtf8();

    Request req;
    req.method = methodName(request.method());
    req.path = QUrl::fromPercentEncoding(rawPath);
    req.query = request.query();
    req.headers = request.headers();
    req.body = request.body();

    // Done before a reply is chosen, so requests that are held, delayed or dropped are journaled
    // as well.
    record(req.method, req.path, url.query(QUrl::FullyEncoded), req.headers, req.body);

    // Scripted replies first: they stand in for a route or an unknown path.
    for (int i = 0; i < m_scripts.size(); ++i) {
        if (m_scripts[i].method != req.method || m_scripts[i].path != req.path)
            continue;
        // Copied, because the entry may be removed on the next lines. The count is also taken down
        // before a route runs, so a handler that changes the scripts can't upset it: with times 2
        // the first request leaves 1, and the second removes the entry.
        const ScriptedReply scripted = m_scripts[i].reply;
        if (m_scripts[i].reply.times > 0 && --m_scripts[i].reply.times == 0)
            m_scripts.removeAt(i);
        Reply reply;
        // With runRoute the handler does its work on the store, and replaceRouteAnswer then swaps
        // its answer for the scripted one. This can imitate a request that took effect although
        // the client was told otherwise.
        if (scripted.runRoute)
            reply = routeReply(req, rawPath);
        if (!scripted.runRoute || scripted.replaceRouteAnswer) {
            reply = Reply();
            reply.status = scripted.status;
            reply.body = scripted.body;
            reply.contentType = scripted.contentType;
            reply.headers = scripted.headers;
        }
        auto held = std::make_shared<HeldReply>();
        // Must be read before the responder is moved away on the next line.
        held->socket = responder.socket();
        held->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
        // Silent wins over a delay. Nothing is written and finishRequest() is not called, so
        // listeners get no requestFinished for this request.
        if (scripted.silent) {
            if (m_logRequests)
                qCInfo(lcDevMiddleware).noquote() << QStringLiteral("Server::dispatch - %1 %2 held without reply").arg(req.method, req.path);
            m_pending->silent.push_back(std::move(held));
        } else if (scripted.delayMs > 0) {
            const QString method = req.method;
            const QString path = req.path;
            // Only the reply is delayed: a route with runRoute has already run by now. With the
            // Server as context, the timer does nothing once the Server is gone.
            QTimer::singleShot(scripted.delayMs, this, [this, held, reply, scripted, method, path] {
                if (!held->socket) {
                    finishRequest(method, path, 0); // the client has given up
                    return;
                }
                writeScripted(*held->responder, reply, scripted);
                finishRequest(method, path, scripted.dropConnection ? 0 : reply.status);
            });
        } else {
            writeScripted(*held->responder, reply, scripted);
            finishRequest(req.method, req.path, scripted.dropConnection ? 0 : reply.status);
        }
        // One script answers one request, so further entries for the same path wait for the next
        // one.
        return;
    }

    Reply reply = routeReply(req, rawPath);
    writeReply(responder, reply);
    finishRequest(req.method, req.path, reply.status);
}

// Finds the best matching route, fills req.params and runs its handler. Without a match it answers
// 405 if the path exists for other methods, otherwise 404.
Reply Server::routeReply(Request &req, const QByteArray &rawPath)
{
    const QStringList segments = decodedSegments(rawPath);
    const RouteEntry *best = nullptr;
    QHash<QString, QString> bestParams;
    QStringList allowed;
    for (const RouteEntry &r : std::as_const(m_routes)) {
        // Besides ruling out a match, this keeps the index into r.segments within range below.
        if (r.segments.size() != segments.size())
            continue;
        QHash<QString, QString> params;
        bool match = true;
        for (int i = 0; i < segments.size() && match; ++i) {
            const QString &p = r.segments[i];
            if (p.startsWith(QLatin1Char('{')) && p.endsWith(QLatin1Char('}'))) {
                // A parameter needs some text, so "/sessions/" does not match "/sessions/{id}".
                if (segments[i].isEmpty())
                    match = false;
                else
                    params.insert(p.mid(1, p.size() - 2), segments[i]);
            } else if (p != segments[i]) {
                match = false;
            }
        }
        if (!match)
            continue;
        // The path fits but the method differs. It is remembered for the Allow header in case no
        // route fits both.
        if (r.method != req.method) {
            if (!allowed.contains(r.method))
                allowed << r.method;
            continue;
        }
        // The route with the most literal segments wins ("sessions/current" over "sessions/{id}").
        if (!best || r.literalCount > best->literalCount) {
            // For "/sessions/current" the literal pattern counts 3 and "/sessions/{id}" counts 2.
            // On equal counts the route registered earlier stays, since the comparison is strict.
            best = &r;
            bestParams = params;
        }
    }

    Reply reply;
    if (best) {
        req.params = bestParams;
        const Handler handler = best->handler; // a handler may add routes while it runs
        // Turns a handler's exception into a 500 reply instead of letting it escape into the event
        // loop. Changes the handler made to the store before it threw are kept.
        try {
            reply = handler(req);
        } catch (const std::exception &e) {
            qCWarning(lcDevMiddleware).noquote() << "Server::dispatch - handler failed:" << e.what();
            reply = Reply::detail(500, QStringLiteral("Internal Server Error"));
        }
    } else if (!allowed.isEmpty()) {
        reply = Reply::detail(405, QStringLiteral("Method Not Allowed"));
        reply.headers.append(qMakePair(QByteArray("Allow"), allowed.join(QStringLiteral(", ")).toUtf8()));
    } else {
        reply = Reply::detail(404, QStringLiteral("Not Found"));
    }
    return reply;
}

// ---------------------------------------------------------------- accounts and tokens

QString Server::issueToken(int userId, const QString &scope)
{
    // The generator fills whole 32-bit words, so the size must be a multiple of 4. The 32 bytes
    // become a token of 64 hex characters.
    QByteArray raw(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
                                         reinterpret_cast<quint32 *>(raw.data() + raw.size()));
    const QString token = QString::fromLatin1(toHex(raw));
    TokenInfo info;
    info.userId = userId;
    info.scope = scope;
    // The expiry is fixed at issue, so a later setTokenLifetime() affects new tokens only.
    info.expiresAt = now().addSecs(m_tokenLifetimeSecs);
    m_tokens.insert(token, info);
    return token;
}

void Server::revokeToken(const QString &token)
{
    auto it = m_tokens.find(token);
    // The entry is marked and stays in the table; userForToken() refuses it from then on. An
    // unknown token is ignored.
    if (it != m_tokens.end())
        it->revoked = true;
}

std::optional<QJsonObject> Server::userForToken(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    const auto it = m_tokens.constFind(token);
    // A token is already expired at the exact moment of expiresAt, so a lifetime of 0 gives one
    // that is never valid.
    if (it == m_tokens.constEnd() || it->revoked || now() >= it->expiresAt)
        return std::nullopt;
    // The user is looked up again on each call, so removing or deactivating an account in the
    // store takes effect at once for tokens already issued. A user without an "active" field
    // counts as active.
    const auto user = findUser(it->userId);
    if (!user || !user->value(QStringLiteral("active")).toBool(true))
        return std::nullopt;
    return user;
}

// An unknown token yields the scope of a default TokenInfo, so the answer does not prove that the
// token exists. Callers check userForToken() first, as authorize() does.
QString Server::tokenScope(const QString &token) const { return m_tokens.value(token).scope; }

// Setting an empty scope turns a restricted token into one that authorize() accepts, without
// issuing a new one.
void Server::setTokenScope(const QString &token, const QString &scope)
{
    auto it = m_tokens.find(token);
    if (it != m_tokens.end())
        it->scope = scope;
}

// Returns the user, or nothing after filling in the refusal if the caller passed one. A missing or
// invalid token gives 401 and a valid token with a scope 403. On success the refusal is left
// untouched.
std::optional<QJsonObject> Server::authorize(const Request &r, Reply *refusal) const
{
    const QString token = r.bearerToken();
    auto refuse = [refusal](int status, const QString &text) {
        if (refusal) {
            *refusal = Reply::detail(status, text);
            // A 401 reply names the scheme the client should use, while a 403 does not, as its
            // token was recognised.
            if (status == 401)
                refusal->headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
        }
        return std::nullopt;
    };
    if (token.isEmpty())
        return refuse(401, QStringLiteral("Not authenticated"));
    const auto user = userForToken(token);
    if (!user)
        return refuse(401, QStringLiteral("Could not validate credentials"));
    if (!tokenScope(token).isEmpty())
        return refuse(403, QStringLiteral("Two-factor authentication required"));
    return user;
}

void Server::setTokenLifetime(qint64 seconds) { m_tokenLifetimeSecs = seconds; }

void Server::setClock(Clock clock) { m_clock = std::move(clock); }

// Token expiry is measured with this clock both at issue and at each check, so a clock set through
// setClock() can make tokens expire without waiting. An empty clock goes back to system time in
// UTC.
QDateTime Server::now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

std::optional<QJsonObject> Server::findUser(int userId) const
{
    const QJsonArray users = m_store.value(QStringLiteral("users")).toArray();
    for (const QJsonValue &v : users) {
        const QJsonObject u = v.toObject();
        if (u.value(QStringLiteral("id")).toInt() == userId)
            return u;
    }
    return std::nullopt;
}

// Compares names exactly, including letter case, and returns a copy of the first match.
std::optional<QJsonObject> Server::findUserByName(const QString &username) const
{
    const QJsonArray users = m_store.value(QStringLiteral("users")).toArray();
    for (const QJsonValue &v : users) {
        const QJsonObject u = v.toObject();
        if (u.value(QStringLiteral("username")).toString() == username)
            return u;
    }
    return std::nullopt;
}

// Derives a key from the password with the stored salt and iteration count and compares it with
// the stored hash. An unknown algorithm or an incomplete record counts as a wrong password.
bool Server::checkPassword(const QJsonObject &user, const QString &password)
{
    const QJsonObject p = user.value(QStringLiteral("password")).toObject();
    if (p.value(QStringLiteral("algorithm")).toString() != QLatin1String("pbkdf2_sha256"))
        return false;
    const int iterations = p.value(QStringLiteral("iterations")).toInt();
    const QByteArray salt = QByteArray::fromHex(p.value(QStringLiteral("salt")).toString().toLatin1());
    const QByteArray expected = QByteArray::fromHex(p.value(QStringLiteral("hash")).toString().toLatin1());
    // An empty stored hash has to be refused here: it would ask for a derived key of length 0, and
    // the comparison below would find no difference.
    if (iterations <= 0 || salt.isEmpty() || expected.isEmpty())
        return false;
    const QByteArray derived = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                                  iterations, quint64(expected.size()));
    if (derived.size() != expected.size())
        return false;
    // Constant-time comparison.
    unsigned char diff = 0;
    for (int i = 0; i < derived.size(); ++i)
        diff |= static_cast<unsigned char>(derived[i] ^ expected[i]);
    return diff == 0;
}

// Builds the record that checkPassword() reads: a fresh 16-byte salt and a 32-byte key, both
// stored as hex. The iteration count is stored too, so it can vary from user to user, and it must
// be positive or checkPassword() refuses the record.
QJsonObject Server::hashPassword(const QString &password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                               iterations, 32);
    return QJsonObject{{QStringLiteral("algorithm"), QStringLiteral("pbkdf2_sha256")},
                       {QStringLiteral("iterations"), iterations},
                       {QStringLiteral("salt"), QString::fromLatin1(salt.toHex())},
                       {QStringLiteral("hash"), QString::fromLatin1(hash.toHex())}};
}

// Works on a copy with the password record and the two-factor secret removed. Other fields pass
// through, so a new secret field in the store must be removed here as well.
QJsonObject Server::publicUser(const QJsonObject &user)
{
    QJsonObject out = user;
    out.remove(QStringLiteral("password"));
    out.remove(QStringLiteral("two_factor_secret"));
    return out;
}

// ---------------------------------------------------------------- push channel

void Server::pushEvent(const QVariantMap &event)
{
    m_push->send(QJsonDocument(QJsonObject::fromVariantMap(event)).toJson(QJsonDocument::Compact));
}

void Server::sendPing() { m_push->ping(); }

// Sent as given, without a JSON check, so clients can also be shown text that is not a valid
// event.
void Server::sendText(const QString &text) { m_push->send(text.toUtf8()); }

// Just stores the flag; pushEvent() and sendText() do not consult it.
void Server::setDevPushEnabled(bool enabled) { m_devPushEnabled = enabled; }

bool Server::devPushEnabled() const { return m_devPushEnabled; }

// Aborts without a closing handshake, so clients see a lost connection rather than an orderly
// close.
void Server::dropConnections() { m_push->drop(); }

// Applies to later connections only; those already open stay until dropConnections() or the client
// ends them.
void Server::setRefuseConnections(bool refuse) { m_push->m_refuse = refuse; }

// Counts accepted sockets; a refused one that is still closing is not included.
int Server::connectionCount() const { return m_push->m_sockets.size(); }

} // namespace Tillora::DevMiddleware
