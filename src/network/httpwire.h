#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class QAbstractSocket;

namespace Tillora::Network::Http {

class HttpRequest;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP/1.1 reply read from a byte stream, every part of it bounded: the
// status line and header block (with any 1xx before it and the trailers of a
// chunked body) to MaxHeaderBytes, the body as sent to the caller's bound.
// Knows nothing of sockets, so the framing rules can be fed any bytes.
class ReplyReader
{
public:
    static constexpr qsizetype MaxHeaderBytes = 64 * 1024;

    enum class State { Head, Body, Done, Failed };
    enum class Failure { None, Broken, HeadTooLarge, TooLarge };
    enum class End {
        Close, // the peer ended the stream
        Reset, // the connection was reset: a body that runs to the close is cut
    };

    // replyToHead: the reply to a HEAD request, which never has a body.
    explicit ReplyReader(qint64 maxReplyBytes, bool replyToHead = false);

    // Takes what belongs to this reply from the front of the bytes and
    // returns how many it took; bytes after a complete reply are not taken.
    qsizetype feed(const char *data, qsizetype size);
    // The connection ended.
    void endOfStream(End end = End::Close);

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    // Log only: what broke the reply (never a header value or the body).
    QString why() const { return m_why; }
    bool anyBytes() const { return m_seenBytes > 0; }

    int status() const { return m_status; }
    const HeaderList &headers() const { return m_headers; }
    QByteArray header(const QByteArray &name) const; // values of a repeated name joined with ", "
    // The body with its transfer codings undone (still content-coded);
    // complete once state() is Done.
    QByteArray takeBody();
    // The connection may carry the next request (HTTP/1.1, no "close", framed body).
    bool reusable() const;

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailers };

    void fail(Failure failure, const QString &why);
    qsizetype feedHead(const char *data, qsizetype size);
    bool parseHead(const QByteArray &head);
    qsizetype feedBody(const char *data, qsizetype size);
    qsizetype feedChunked(const char *data, qsizetype size);
    enum class Line { Whole, More, TooLong };
    // Collects one line (at most limit bytes before its end) across feeds.
    Line takeLine(const char *data, qsizetype size, qsizetype *used, QByteArray *line, qsizetype limit);
    bool addBody(const char *data, qsizetype size);
    // The body is in: undoes the transfer codings under the chunking.
    void finish();

    qint64 m_maxReplyBytes;
    bool m_replyToHead = false;
    State m_state = State::Head;
    Failure m_failure = Failure::None;
    QString m_why;
    qint64 m_seenBytes = 0;

    // How far the bytes just read went towards the empty line that ends a head.
    enum class LineEnd { None, Newline, NewlineReturn };
    QByteArray m_head; // the head being collected
    LineEnd m_lineEnd = LineEnd::None;
    qsizetype m_headBytes = 0; // every head byte so far, interim replies and trailers included

    int m_status = 0;
    bool m_http11 = false;
    bool m_close = false;
    HeaderList m_headers;

    Framing m_framing = Framing::None;
    QByteArrayList m_transferCodings; // in the order applied, chunked left out
    qint64 m_remaining = 0;
    ChunkStep m_chunkStep = ChunkStep::Size;
    QByteArray m_line;
    QByteArrayList m_body;
    qint64 m_bodyBytes = 0;
};

// Decodes a body by its Content-Encoding (gzip, deflate or none) to at most
// maxBytes. False for an unknown coding or a broken stream; *tooLarge when
// the decoded body would pass the bound.
bool decodeContent(const QByteArray &coding, const QByteArray &body, qint64 maxBytes, QByteArray *out,
                   bool *tooLarge);

struct WireReply
{
    enum class Outcome {
        Complete, // status, headers and body as the server sent them (body decoded)
        Broken, // no reply, or one cut or malformed: nothing to act on
        TooLarge, // the body passed the bound
        HeadTooLarge, // the header block passed ReplyReader::MaxHeaderBytes
        Undecodable, // complete, but its Content-Encoding could not be undone
        Timeout,
        Gone, // the wire was destroyed while waiting
    };
    Outcome outcome = Outcome::Broken;
    int status = 0; // of the last reply read, also when it broke off later
    HeaderList headers;
    QByteArray body;
    QString why; // log only
    bool redirectRefused = false; // the status is a redirect the policy does not follow
    // Why a TLS handshake refused the server (the outcome is then Broken).
    enum class TlsRefusal {
        None,
        UnknownIssuer, // no trusted authority issued the certificate
        NameMismatch, // the certificate names another host
        Expired,
        NotYetValid,
        Certificate, // another fault of the certificate
        Handshake, // no certificate fault: the handshake itself failed
    };
    TlsRefusal tls = TlsRefusal::None;
};

// The connections of an HttpClient: one request out, one bounded reply in,
// in a nested event loop. HTTP and HTTPS (system trust store) over a socket
// of our own, because Qt's manager reads header blocks without limit.
// Redirects are followed within the origin only; a request that is not safe
// to send twice (a sale) follows only a 307 or 308, which keep its method and
// body, and for it any other 3xx is the answer. A connection is kept for
// the next request that is safe to send twice (GET, DELETE, a POST marked
// resendable) to the same origin for a few seconds, below the idle time-out
// of common servers; any other POST opens its own, and so does a call made
// while another waits. A new TLS connection resumes the origin's last session.
class HttpWire final : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 10;
    static constexpr int KeepIdleMs = 4000;
    static constexpr qint64 SocketBufferBytes = 256 * 1024;

    enum class Redirects {
        SameOrigin, // a request with a token or a body: it never goes elsewhere
        NoDowngrade, // a plain download: any http(s) target but https to http
    };

    explicit HttpWire(QObject *parent = nullptr);
    ~HttpWire() override;

    WireReply exchange(const HttpRequest &request, qint64 maxReplyBytes, int timeoutMs,
                       Redirects redirects = Redirects::SameOrigin);

    // The request's bytes as sent: request line, Host, the caller's headers
    // (ones that would break the framing dropped), Content-Length, body.
    static QByteArray serialize(const HttpRequest &request);
    static QString originOf(const QUrl &url);

private:
    struct Idle
    {
        QAbstractSocket *socket = nullptr;
        QElapsedTimer since;
    };

    QAbstractSocket *takeIdle(const QString &origin);
    void keep(const QString &origin, QAbstractSocket *socket);
    WireReply once(QAbstractSocket *socket, bool connected, const HttpRequest &request, qint64 maxReplyBytes,
                   int timeoutMs, bool *reusable, bool *anyBytes);

    QHash<QString, QList<Idle>> m_idle;
    QHash<QString, QByteArray> m_tlsSessions; // origin to its last TLS session, for resumption
};

} // namespace Tillora::Network::Http
