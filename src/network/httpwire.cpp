/*
 * Sends an HTTP/1.1 request over a plain or TLS socket and turns the bytes that come back into a
 * WireReply. exchange() picks an idle or new socket, runs once() for one attempt, then keeps or
 * discards the socket and decides on a retry or redirect. once() writes what serialize() built and
 * feeds the answer to a ReplyReader, a state machine that goes from Head through Body to Done or
 * Failed and knows nothing of sockets. decodeContent() undoes compression for both the reader and
 * once(). Idle sockets and TLS sessions are stored per origin, with originOf() as the key.
 */
#include "network/httpwire.h"

#include "network/httprequest.h"
#include "utils/logger.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <zlib.h>

namespace Tillora::Network::Http {

using Utils::Logger;

namespace {

// Bounds a chunk size line with its extensions, so that a line without a newline cannot make
// m_line grow without end.
constexpr qsizetype MaxChunkLineBytes = 1024;
constexpr qint64 ReadPieceBytes = 64 * 1024;

// Joins repeated headers in the order received: two Content-Length lines of 5 give "5, 5", which
// parseHead() splits again. An absent header and one with an empty value both give an empty array.
QByteArray headerValue(const HeaderList &headers, const QByteArray &name)
{
    QByteArray joined;
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!joined.isEmpty())
            joined += ", ";
        joined += header.second;
    }
    return joined;
}

// Accepts the characters HTTP allows in a header name. A space, a colon or a byte above 127 fails,
// so a name that passes cannot end early or break the line in serialize().
bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// Digits only, no sign, no blanks inside; false on overflow.
bool parseDecimal(const QByteArray &text, qint64 *value)
{
    // Eighteen digits are at most 999999999999999999, below the qint64 maximum of about 9.2e18, so
    // the loop needs no overflow test. Leading zeros count as digits too.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

// Expects the scheme in lower case; the callers convert it first.
int defaultPort(const QString &scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

// abort() drops the connection without waiting for unsent data. The deletion is left to the event
// loop, so a signal of this socket that is still on the call stack does not return into a freed
// object.
void discard(QAbstractSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

// The certificate fault a user can act on, the first that applies.
WireReply::TlsRefusal refusalOf(const QList<QSslError> &errors)
{
    using R = WireReply::TlsRefusal;
    // The order of the reported errors does not matter, only the order of the tests below: a
    // self-signed certificate that has also expired is UnknownIssuer.
    const auto has = [&errors](std::initializer_list<QSslError::SslError> kinds) {
        return std::any_of(errors.cbegin(), errors.cend(), [&kinds](const QSslError &e) {
            return std::find(kinds.begin(), kinds.end(), e.error()) != kinds.end();
        });
    };
    if (errors.isEmpty())
        return R::Handshake;
    if (has({QSslError::UnableToGetIssuerCertificate, QSslError::UnableToGetLocalIssuerCertificate,
             QSslError::UnableToVerifyFirstCertificate, QSslError::SelfSignedCertificate,
             QSslError::SelfSignedCertificateInChain, QSslError::CertificateUntrusted}))
        return R::UnknownIssuer;
    if (has({QSslError::CertificateExpired}))
        return R::Expired;
    if (has({QSslError::CertificateNotYetValid}))
        return R::NotYetValid;
    if (has({QSslError::HostNameMismatch}))
        return R::NameMismatch;
    return R::Certificate;
}

// Handshake and None share the text after the switch. Without a default label the compiler can
// warn when an enumerator is added and not handled here.
QString refusalName(WireReply::TlsRefusal refusal)
{
    using R = WireReply::TlsRefusal;
    switch (refusal) {
    case R::UnknownIssuer:
        return QStringLiteral("certificate from an unknown issuer");
    case R::NameMismatch:
        return QStringLiteral("certificate for another host name");
    case R::Expired:
        return QStringLiteral("certificate expired");
    case R::NotYetValid:
        return QStringLiteral("certificate not valid yet");
    case R::Certificate:
        return QStringLiteral("certificate not valid");
    case R::Handshake:
    case R::None:
        break;
    }
    return QStringLiteral("handshake failed");
}

// Qt reads a reset as an orderly close. The kernel still tells them apart
// when the socket turns readable, before Qt reads the end: after a reset the
// connection is closed, after a FIN it waits for our own close.
class ResetWatch final : public QObject
{
public:
    // Never cleared. once() makes a new watch for each attempt, so a reset seen on one connection
    // does not colour the next.
    bool reset = false;

    // Finds only notifiers that exist already, so it has to be called once the connection is up.
    // Qt removes a filter when the filter object is destroyed, so a kept socket carries none over
    // to its next request.
    void watch(QAbstractSocket *socket)
    {
        // A TLS socket reads through a plain socket of its own: every read notifier below it.
        for (QSocketNotifier *notifier : socket->findChildren<QSocketNotifier *>()) {
            if (notifier->type() == QSocketNotifier::Read)
                notifier->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::SockAct && !reset) {
            tcp_info info{};
            socklen_t size = sizeof info;
            const int fd = int(static_cast<QSocketNotifier *>(watched)->socket());
            // When getsockopt() fails, reset stays false and the end counts as an ordinary close.
            if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE)
                reset = true;
        }
        // The event is only observed: returning true would keep it from the notifier, and Qt would
        // not read the data.
        return false;
    }
};

} // namespace

// ---------------------------------------------------------------- ReplyReader

ReplyReader::ReplyReader(qint64 maxReplyBytes, bool replyToHead)
    : m_maxReplyBytes(maxReplyBytes), m_replyToHead(replyToHead)
{
}

QByteArray ReplyReader::header(const QByteArray &name) const { return headerValue(m_headers, name); }

// Empties the reader, so a second call gives an empty body. Several pieces are joined once here,
// which spares copying the earlier bytes again each time data arrives.
QByteArray ReplyReader::takeBody()
{
    QByteArray body = m_body.size() == 1 ? m_body.constFirst() : m_body.join();
    m_body.clear();
    return body;
}

// A body that runs to the close uses the connection up, and an HTTP/1.0 reply is not reused
// whatever its headers say. once() adds conditions of its own: no surplus bytes and a socket still
// connected.
bool ReplyReader::reusable() const
{
    return m_state == State::Done && m_http11 && !m_close && m_framing != Framing::UntilClose;
}

// Final, since feed() takes nothing more in this state. The collected bytes are freed, but a
// status and headers already parsed stay, so once() can still report the status of a reply whose
// body failed.
void ReplyReader::fail(Failure failure, const QString &why)
{
    m_state = State::Failed;
    m_failure = failure;
    m_why = why;
    m_body.clear();
    m_head.clear();
}

// Returns how many bytes belonged to the reply. With a Content-Length of 5 and nine bytes offered
// in the body, the result is 5, and once() takes the smaller count as a sign of surplus data.
qsizetype ReplyReader::feed(const char *data, qsizetype size)
{
    qsizetype used = 0;
    while (used < size && (m_state == State::Head || m_state == State::Body)) {
        const qsizetype step = m_state == State::Head ? feedHead(data + used, size - used)
                                                      : feedBody(data + used, size - used);
        // A step that uses nothing ends the loop, which would otherwise spin on the same bytes.
        used += step;
        if (step == 0)
            break;
    }
    // Skipped blank lines and interim replies count too, so endOfStream() says "without a reply"
    // only if nothing came at all.
    m_seenBytes += used;
    return used;
}

// Must follow the last feed(). In Done or Failed it changes nothing, so once() may call it twice
// for one connection, from the error signal and again from disconnected.
void ReplyReader::endOfStream(End end)
{
    if (m_state == State::Body && m_framing == Framing::UntilClose) {
        // Only an orderly close ends such a body; a reset may have cut it anywhere.
        if (end == End::Reset) {
            fail(Failure::Broken, QStringLiteral("connection reset before the end of the reply"));
            return;
        }
        finish();
        return;
    }
    if (m_state == State::Head || m_state == State::Body)
        fail(Failure::Broken, m_seenBytes == 0 ? QStringLiteral("connection closed without a reply")
                                               : QStringLiteral("connection closed in the middle of the reply"));
}

// Undoes the transfer codings in the reverse of the order applied: for "deflate, gzip" gzip goes
// first. Done is set before that, so that fail() can still replace it. A body with a
// Content-Length becomes Done without this method, as it has no transfer codings.
void ReplyReader::finish()
{
    m_state = State::Done;
    if (m_transferCodings.isEmpty())
        return;
    QByteArray body = takeBody();
    for (auto it = m_transferCodings.crbegin(); it != m_transferCodings.crend(); ++it) {
        QByteArray decoded;
        bool tooLarge = false;
        // The limit holds for the output of each layer, so a small compressed body cannot expand
        // past it.
        if (!decodeContent(*it, body, m_maxReplyBytes, &decoded, &tooLarge)) {
            if (tooLarge)
                fail(Failure::TooLarge, QStringLiteral("decoded body passed %1 bytes").arg(m_maxReplyBytes));
            else
                fail(Failure::Broken, QStringLiteral("transfer coding could not be undone"));
            return;
        }
        body = decoded;
    }
    m_body = QByteArrayList{body};
}

// Collects bytes up to the empty line and hands the block to parseHead(). After an interim reply
// the state is still Head and this runs again for the next block, while m_headBytes goes on
// counting: all blocks of one exchange share the limit.
qsizetype ReplyReader::feedHead(const char *data, qsizetype size)
{
    qsizetype used = 0;
    // Blank lines before a status line (left over from a previous reply) are skipped, but counted.
    while (m_head.isEmpty() && used < size && (data[used] == '\r' || data[used] == '\n')) {
        ++used;
        if (++m_headBytes > MaxHeaderBytes) {
            fail(Failure::HeadTooLarge, QStringLiteral("more than %1 bytes before the header block ended")
                                            .arg(MaxHeaderBytes));
            return used;
        }
    }
    // The block ends at an empty line ("\r\n\r\n", or bare "\n" line ends).
    // Only the head's own bytes are copied: the reply may follow at once.
    const qsizetype room = MaxHeaderBytes - m_headBytes - m_head.size();
    const qsizetype limit = qMin(size - used, room);
    qsizetype end = -1;
    // m_lineEnd outlives the call, so an ending split over two reads is found. In "\r\n\r\n" the
    // first '\r' leaves None, '\n' gives Newline, '\r' gives NewlineReturn and the last '\n' ends
    // the block.
    for (qsizetype i = 0; i < limit && end < 0; ++i) {
        const char c = data[used + i];
        if (c == '\n') {
            if (m_lineEnd != LineEnd::None)
                end = i + 1;
            else
                m_lineEnd = LineEnd::Newline;
        } else if (c == '\r' && m_lineEnd == LineEnd::Newline) {
            m_lineEnd = LineEnd::NewlineReturn;
        } else if (c != '\r' || m_lineEnd != LineEnd::None) {
            // Another character, or a second '\r' in a row, means that the line is not empty, and
            // the search starts over.
            m_lineEnd = LineEnd::None;
        }
    }
    if (end < 0) {
        m_head.append(data + used, limit);
        // A block that fills the limit exactly fails as well, because the newline it still lacks
        // would go beyond it.
        if (limit < size - used || m_headBytes + m_head.size() >= MaxHeaderBytes) {
            fail(Failure::HeadTooLarge, QStringLiteral("more than %1 bytes before the header block ended")
                                            .arg(MaxHeaderBytes));
        }
        return used + limit;
    }
    m_head.append(data + used, end);
    // The members are reset before parsing, so that after an interim reply the next block starts
    // empty and blank lines before it are skipped again.
    const QByteArray head = m_head;
    m_head.clear();
    m_lineEnd = LineEnd::None;
    m_headBytes += head.size();
    parseHead(head);
    return used + end;
}

// Decides how the rest is read and leaves the decision in m_state, which is what feedHead() and
// feed() go by. The order of the tests matters: replies without a body first, then
// Transfer-Encoding, which wins over Content-Length, then Content-Length, and the close of the
// connection as the last resort.
bool ReplyReader::parseHead(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QByteArray &statusLine = lines.constFirst();
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine.at(8) != ' '
        || (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
        fail(Failure::Broken, QStringLiteral("no HTTP/1.x status line"));
        return false;
    }
    qint64 status = 0;
    if (!parseDecimal(statusLine.mid(9, 3), &status) || status < 100 || status > 599) {
        fail(Failure::Broken, QStringLiteral("unreadable status"));
        return false;
    }
    HeaderList headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        // The line that ends the block and the empty piece split() gives after the last newline
        // both land here.
        if (line.isEmpty())
            continue;
        // A line "a" continued by " b" becomes "a b". A blank at the start of the first header
        // line has nothing to continue, so that line is read like the others.
        if ((line.at(0) == ' ' || line.at(0) == '\t') && !headers.isEmpty()) {
            headers.last().second += ' ' + line.trimmed(); // a folded value
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with nothing before it, is passed over and does not fail the
        // reply.
        if (colon <= 0)
            continue;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    // Nothing has been stored in the members yet, so an interim reply such as 100 leaves neither
    // status nor headers behind for the real one.
    if (status < 200) {
        if (status == 101) {
            fail(Failure::Broken, QStringLiteral("the server switched protocols"));
            return false;
        }
        return true; // an interim reply: the real one follows
    }

    m_status = int(status);
    m_http11 = statusLine.at(7) == '1';
    m_headers = headers;
    // Connection is a list, so "Keep-Alive, Close" counts as close too and keeps the socket from
    // being reused.
    for (const QByteArray &token : header("Connection").split(',')) {
        if (token.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            m_close = true;
    }

    // These replies have no body even if they declare a length. A HEAD reply with a Content-Length
    // of 500 would otherwise be waited for until the time-out.
    if (m_replyToHead || status == 204 || status == 304) {
        m_framing = Framing::None;
        m_state = State::Done;
        return true;
    }
    const QByteArray transfer = header("Transfer-Encoding").trimmed();
    if (!transfer.isEmpty()) {
        // Codings in the order applied; chunked, when used, is the last.
        QByteArrayList codings;
        for (const QByteArray &item : transfer.split(',')) {
            const QByteArray coding = item.trimmed().toLower();
            if (!coding.isEmpty())
                codings.append(coding);
        }
        // For "gzip, chunked" the chunks are read first and gzip is left for finish(). A chunked
        // that is not last stays in the list and fails the check below.
        const bool chunked = !codings.isEmpty() && codings.constLast() == "chunked";
        if (chunked)
            codings.removeLast();
        for (const QByteArray &coding : std::as_const(codings)) {
            if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") {
                fail(Failure::Broken, QStringLiteral("unsupported transfer coding"));
                return false;
            }
        }
        m_transferCodings = codings;
        // Without chunked last, the body runs to the close.
        m_framing = chunked ? Framing::Chunked : Framing::UntilClose;
        m_chunkStep = ChunkStep::Size;
        m_state = State::Body;
        return true;
    }
    // Equal repeats are accepted, so "5, 5" is 5. "5, 6", "-5" and "5," fail, because the end of
    // the body could not be told from them.
    const QByteArray lengths = header("Content-Length");
    if (!lengths.isEmpty()) {
        qint64 length = -1;
        for (const QByteArray &item : lengths.split(',')) {
            qint64 value = 0;
            if (!parseDecimal(item.trimmed(), &value) || (length >= 0 && value != length)) {
                fail(Failure::Broken, QStringLiteral("unreadable or conflicting Content-Length"));
                return false;
            }
            length = value;
        }
        // Refused before any body byte is read, and the head counts as well: with a limit of 1000
        // and a head of 200 a length of 800 passes and 801 does not.
        if (m_headBytes + length > m_maxReplyBytes) {
            fail(Failure::TooLarge, QStringLiteral("declared length %1").arg(length));
            return false;
        }
        m_framing = Framing::Length;
        m_remaining = length;
        // A length of 0 has to be completed here, since no further byte would come to make
        // feedBody() notice.
        m_state = length == 0 ? State::Done : State::Body;
        return true;
    }
    // With neither header the body lasts until the server closes, and endOfStream() completes it.
    m_framing = Framing::UntilClose;
    m_state = State::Body;
    return true;
}

// Stores a copy, because the caller's buffer does not outlive the call. The limit covers head and
// body together; chunk size lines are not counted. On false the reader has failed already and the
// caller only has to return.
bool ReplyReader::addBody(const char *data, qsizetype size)
{
    if (size <= 0)
        return true;
    if (m_headBytes + m_bodyBytes + size > m_maxReplyBytes) {
        fail(Failure::TooLarge, QStringLiteral("body passed %1 bytes").arg(m_maxReplyBytes));
        return false;
    }
    m_body.append(QByteArray(data, size));
    m_bodyBytes += size;
    return true;
}

qsizetype ReplyReader::feedBody(const char *data, qsizetype size)
{
    switch (m_framing) {
    case Framing::Length: {
        // Bytes past the declared length are left unused. The smaller value fits qsizetype even
        // where that type has 32 bits and the remaining length does not.
        const qsizetype take = qsizetype(qMin<qint64>(size, m_remaining));
        if (!addBody(data, take))
            return take;
        m_remaining -= take;
        if (m_remaining == 0)
            m_state = State::Done;
        return take;
    }
    case Framing::UntilClose:
        // The result can be ignored: a failure changes the state, and that stops feed().
        addBody(data, size);
        return size;
    case Framing::Chunked:
        return feedChunked(data, size);
    case Framing::None:
        break;
    }
    m_state = State::Done;
    return 0;
}

// Gathers one line over as many calls as it takes. On More the part seen so far waits in m_line.
// The used count is set on each way out, TooLong included, while the line is filled only once its
// newline has come.
ReplyReader::Line ReplyReader::takeLine(const char *data, qsizetype size, qsizetype *used, QByteArray *line,
                                         qsizetype limit)
{
    const char *newline = static_cast<const char *>(memchr(data, '\n', size_t(size)));
    const qsizetype take = newline ? qsizetype(newline - data) + 1 : size;
    *used = take;
    // Counted without its line end: a bare "\n" is taken as well as "\r\n".
    const qsizetype content = m_line.size() + take - (newline ? 1 : 0);
    // One byte over the limit is let through for a '\r' that is cut off later, and the exact test
    // comes at the end. With limit 0, "\r\n" gives an empty line and is Whole, while "x\n" passes
    // here and is TooLong below.
    if (content > limit + 1)
        return Line::TooLong;
    m_line.append(data, take);
    if (!newline)
        return Line::More;
    *line = m_line;
    m_line.clear();
    line->chop(1);
    if (line->endsWith('\r'))
        line->chop(1);
    return line->size() > limit ? Line::TooLong : Line::Whole;
}

// Goes round Size, Data and DataEnd for each chunk until a size of 0 leads to Trailers. In
// "3\r\nabc\r\n0\r\n\r\n" that is one round, then the 0 and the empty line that calls finish().
// The step and the partial line are members, so the data may break off at any byte.
qsizetype ReplyReader::feedChunked(const char *data, qsizetype size)
{
    qsizetype used = 0;
    while (used < size && m_state == State::Body) {
        const char *at = data + used;
        const qsizetype left = size - used;
        qsizetype step = 0;
        QByteArray line;
        switch (m_chunkStep) {
        case ChunkStep::Size: {
            const Line got = takeLine(at, left, &step, &line, MaxChunkLineBytes);
            used += step;
            if (got == Line::TooLong)
                fail(Failure::Broken, QStringLiteral("chunk size line too long"));
            if (got != Line::Whole)
                return used;
            // What follows a semicolon is a chunk extension and is ignored: "1a;x=1" is a size of
            // 26.
            const qsizetype semicolon = line.indexOf(';');
            const QByteArray digits = (semicolon >= 0 ? line.left(semicolon) : line).trimmed();
            // Hex digits only: no sign, no "0x" (which the number parser would take).
            bool ok = !digits.isEmpty() && digits.size() <= 15
                      && std::all_of(digits.cbegin(), digits.cend(), [](char c) { return isxdigit(uchar(c)) != 0; });
            // Fifteen hex digits give at most 2^60 - 1, which fits a qint64 and leaves room for
            // the byte counts added below.
            const qint64 chunk = ok ? digits.toLongLong(&ok, 16) : 0;
            if (!ok || chunk < 0) {
                fail(Failure::Broken, QStringLiteral("unreadable chunk size"));
                return used;
            }
            if (chunk == 0) {
                m_chunkStep = ChunkStep::Trailers;
            } else if (m_headBytes + m_bodyBytes + chunk > m_maxReplyBytes) {
                // The announced size is enough to refuse the reply, before any data of the chunk
                // is stored.
                fail(Failure::TooLarge, QStringLiteral("chunk of %1 bytes").arg(chunk));
                return used;
            } else {
                m_remaining = chunk;
                m_chunkStep = ChunkStep::Data;
            }
            break;
        }
        case ChunkStep::Data: {
            const qsizetype take = qsizetype(qMin<qint64>(left, m_remaining));
            used += take;
            if (!addBody(at, take))
                return used;
            m_remaining -= take;
            if (m_remaining == 0)
                m_chunkStep = ChunkStep::DataEnd;
            break;
        }
        case ChunkStep::DataEnd: {
            // With limit 0 nothing but a line end is accepted after the data; other bytes mean
            // that size and data disagree.
            const Line got = takeLine(at, left, &step, &line, 0);
            used += step;
            if (got == Line::TooLong)
                fail(Failure::Broken, QStringLiteral("chunk longer than its size"));
            if (got != Line::Whole)
                return used;
            m_chunkStep = ChunkStep::Size;
            break;
        }
        case ChunkStep::Trailers: {
            // Trailer lines are read to find the end of the reply and then dropped, not added to
            // the headers. They count towards the same MaxHeaderBytes as the header block.
            const Line got = takeLine(at, left, &step, &line, MaxHeaderBytes - m_headBytes);
            used += step;
            m_headBytes += step;
            if (got == Line::TooLong || m_headBytes > MaxHeaderBytes) {
                fail(Failure::HeadTooLarge, QStringLiteral("trailers passed %1 bytes").arg(MaxHeaderBytes));
                return used;
            }
            if (got != Line::Whole)
                return used;
            // When no trailers were sent, this is the line right after the 0. finish() leaves Done
            // or Failed, and either ends the loop.
            if (line.isEmpty())
                finish();
            break;
        }
        }
    }
    return used;
}

// ---------------------------------------------------------------- decoding

bool decodeContent(const QByteArray &coding, const QByteArray &body, qint64 maxBytes, QByteArray *out,
                   bool *tooLarge)
{
    *tooLarge = false;
    // The value is taken as the name of one coding. False with tooLarge unset means an unknown
    // coding or damaged data; with it set, the output passed maxBytes.
    const QByteArray name = coding.trimmed().toLower();
    // An empty body passes whatever the coding, as in the reply to a HEAD request that names gzip:
    // there is no stream to undo, and inflate() would find it cut short.
    if (name.isEmpty() || name == "identity" || body.isEmpty()) {
        *out = body;
        return true;
    }
    // For zlib, 15 is the largest window, and adding 16 makes it expect a gzip wrapper instead of
    // its own header.
    int windowBits = 0;
    if (name == "gzip" || name == "x-gzip")
        windowBits = 15 + 16;
    else if (name == "deflate")
        windowBits = 15; // zlib format, as the name means; raw deflate is tried next
    else
        return false;

    // Decompresses the whole body with one window setting. The output is written on success only,
    // so a failed first try leaves nothing behind for the second.
    const auto inflateAll = [&](int bits) {
        z_stream stream{};
        if (inflateInit2(&stream, bits) != Z_OK)
            return false;
        QByteArrayList pieces;
        qint64 total = 0;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
        stream.avail_in = uInt(body.size());
        int result = Z_OK;
        while (result == Z_OK) {
            QByteArray piece(64 * 1024, Qt::Uninitialized);
            stream.next_out = reinterpret_cast<Bytef *>(piece.data());
            stream.avail_out = uInt(piece.size());
            result = inflate(&stream, Z_NO_FLUSH);
            const qsizetype produced = piece.size() - qsizetype(stream.avail_out);
            if (result != Z_OK && result != Z_STREAM_END)
                break;
            // Counted after each piece of at most 64 KiB, so memory use passes maxBytes by about
            // one piece at most, however dense the input is.
            total += produced;
            if (total > maxBytes) {
                *tooLarge = true;
                break;
            }
            piece.truncate(produced);
            pieces.append(piece);
            if (result == Z_OK && produced == 0 && stream.avail_in == 0)
                break; // the stream ends early
        }
        // The ways out of the loop are breaks so that they all come through here; a return inside
        // it would leak zlib's state.
        inflateEnd(&stream);
        // Only Z_STREAM_END shows that the compressed stream was read to its end. A body cut short
        // leaves the loop without it and is refused.
        if (result != Z_STREAM_END || *tooLarge)
            return false;
        *out = pieces.join();
        return true;
    };
    if (inflateAll(windowBits))
        return true;
    // Some servers send bare deflate data under this name, and a negative window tells zlib to
    // expect no header. Output that grew too large is not tried again.
    return !*tooLarge && name == "deflate" && inflateAll(-15);
}

// ---------------------------------------------------------------- HttpWire

HttpWire::HttpWire(QObject *parent) : QObject(parent) {}

// Sockets are created as children of this object, so the idle ones are deleted with it.
HttpWire::~HttpWire() = default;

// Key of the idle connections and TLS sessions, and the measure for a same-origin redirect. Case
// is folded and the default port written out, so an https URL without a port and one with port 443
// give the same key.
QString HttpWire::originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return QStringLiteral("%1://%2:%3")
        .arg(scheme, url.host(QUrl::FullyEncoded).toLower())
        .arg(url.port(defaultPort(scheme)));
}

// Builds the whole request as one array, so that once() can write it in a single call. exchange()
// counts on that when it takes a 408 on a kept connection for an idle time-out.
QByteArray HttpWire::serialize(const HttpRequest &request)
{
    const QUrl url = request.url();
    // The fully encoded form is plain ASCII, so toLatin1() loses nothing, and a space goes out as
    // %20 instead of splitting the request line. The fragment is not sent.
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without its brackets; left bare, its colons could not be told from
    // the one before the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    const QString scheme = url.scheme().toLower();
    if (url.port(-1) != -1 && url.port() != defaultPort(scheme))
        host += ':' + QByteArray::number(url.port());

    QByteArray out = request.method().toLatin1() + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QMap<QString, QString> headers = request.headers();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray value = it.value().toUtf8();
        // The framing is ours; a line break in a value would start a header (or a request) of its own.
        static const QByteArrayList ours{"host", "content-length", "transfer-encoding", "connection",
                                         "accept-encoding", "expect", "upgrade", "te"};
        if (ours.contains(name.toLower()))
            continue;
        if (!isToken(name) || value.contains('\r') || value.contains('\n') || value.contains('\0')) {
            // Only the name is logged. The value may be a credential such as a bearer token and
            // stays out of the log.
            Logger::instance()->warning(
                QStringLiteral("HttpWire - header dropped: name or value not sendable (%1)")
                    .arg(isToken(name) ? QString::fromLatin1(name) : QStringLiteral("unreadable name")));
            continue;
        }
        out += name + ": " + value + "\r\n";
    }
    // Must name only codings that decodeContent() can undo, or replies would end as Undecodable.
    out += "Accept-Encoding: gzip, deflate\r\n";
    const QByteArray body = request.body();
    // An empty POST states a length of 0, so the server does not have to guess whether a body
    // follows; a GET without a body states none.
    if (!body.isEmpty() || request.method() != QLatin1String("GET"))
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// Hands over the connection kept last that still passes the checks, and discards those that fail
// on the way. The socket is no longer in m_idle then, so the caller has to pass it to keep() or
// discard().
QAbstractSocket *HttpWire::takeIdle(const QString &origin)
{
    auto it = m_idle.find(origin);
    if (it == m_idle.end())
        return nullptr;
    QAbstractSocket *found = nullptr;
    while (!found && !it->isEmpty()) {
        const Idle idle = it->takeLast();
        // A connection the server closed, or one it wrote to unasked, is not
        // used again. A close that came in since the event loop last looked
        // is seen here rather than by the request sent on it.
        if (idle.socket->state() == QAbstractSocket::ConnectedState && idle.socket->bytesAvailable() == 0)
            idle.socket->waitForReadyRead(0);
        // State and buffer are tested again because waitForReadyRead(0) may just have brought in a
        // close or unasked data.
        if (idle.socket->state() == QAbstractSocket::ConnectedState && idle.socket->bytesAvailable() == 0
            && idle.since.elapsed() < KeepIdleMs) {
            found = idle.socket;
        } else {
            discard(idle.socket);
        }
    }
    if (it->isEmpty())
        m_idle.erase(it);
    return found;
}

// Takes over a connection whose reply was read to its end and starts its idle clock. The sweep
// covers all origins, so sockets of a host that is not called again are cleared as well.
void HttpWire::keep(const QString &origin, QAbstractSocket *socket)
{
    // Connections too old to be used again go now rather than at the next call.
    for (auto it = m_idle.begin(); it != m_idle.end();) {
        // Goes backwards, so that removeAt() does not shift an entry still to be looked at.
        for (qsizetype i = it->size() - 1; i >= 0; --i) {
            if (it->at(i).since.elapsed() >= KeepIdleMs) {
                discard(it->at(i).socket);
                it->removeAt(i);
            }
        }
        // An erased iterator must not be advanced; erase() returns the one after it.
        it = it->isEmpty() ? m_idle.erase(it) : std::next(it);
    }
    Idle idle;
    idle.socket = socket;
    idle.since.start();
    QList<Idle> &list = m_idle[origin];
    list.append(idle);
    // At most four stay per origin. The oldest are at the front, while takeIdle() takes from the
    // back.
    while (list.size() > 4)
        discard(list.takeFirst().socket);
}

// Follows a request to its final answer, with one retry at most and up to MaxRedirects redirects.
// Each pass uses one socket and gives it to keep() or discard() before the next pass starts.
// once() runs an event loop in which this object may be deleted, so no member may be touched after
// that call until self has been tested.
WireReply HttpWire::exchange(const HttpRequest &request, qint64 maxReplyBytes, int timeoutMs, Redirects redirects)
{
    QPointer<HttpWire> self(this);
    QElapsedTimer clock;
    clock.start();
    HttpRequest current = request;
    const bool resendable = request.resendable();
    bool retried = false;
    int hops = 0;
    for (;;) {
        const QUrl url = current.url();
        const QString scheme = url.scheme().toLower();
        // A redirect target comes through here too, since the URL is read anew on each pass.
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
            WireReply refused;
            refused.why = QStringLiteral("not an http or https URL");
            return refused;
        }
        const QString origin = originOf(url);
        // A request that must not be sent twice (a sale) goes on a new
        // connection: a kept one may be closing under it, and then it could
        // neither be sent again nor be known unsent. The retry goes on a new
        // one too: the next kept connection may be as dead as the first.
        QAbstractSocket *socket = resendable && !retried ? takeIdle(origin) : nullptr;
        // Noted before a new socket is made, because afterwards the pointer no longer tells the
        // two cases apart.
        const bool reused = socket != nullptr;
        if (!socket) {
            if (scheme == QLatin1String("https")) {
                // A resumed session spares the full handshake (round trips and the
                // certificate check) on every new connection to the origin.
                auto *tls = new QSslSocket(this);
                QSslConfiguration config = tls->sslConfiguration();
                config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
                const QByteArray session = m_tlsSessions.value(origin);
                if (!session.isEmpty())
                    config.setSessionTicket(session);
                // sslConfiguration() returned a copy, so the changes count only once set back, and
                // that has to happen before the handshake.
                tls->setSslConfiguration(config);
                socket = tls;
            } else {
                socket = new QTcpSocket(this);
            }
            // When this buffer is full Qt stops reading from the system, so a fast server is held
            // back and does not fill memory.
            socket->setReadBufferSize(SocketBufferBytes);
        }
        // One clock covers the retry and all redirects: with timeoutMs 10000 and 7000 already
        // spent, the next attempt gets 3000. With nothing left the socket is not used and is
        // discarded below.
        const int left = timeoutMs - int(clock.elapsed());
        bool reusable = false;
        bool anyBytes = false;
        WireReply reply;
        if (left > 0) {
            reply = once(socket, reused, current, maxReplyBytes, left, &reusable, &anyBytes);
        } else {
            reply.outcome = WireReply::Outcome::Timeout;
        }
        // Has to come before anything else: with this object its members and child sockets are
        // gone too, so even discarding the socket would touch freed memory.
        if (!self || reply.outcome == WireReply::Outcome::Gone) {
            WireReply gone;
            gone.outcome = WireReply::Outcome::Gone;
            return gone;
        }
        if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
            // The session (or the ticket a TLS 1.3 server sends after the handshake) for the next connection.
            const QByteArray session = tls->sslConfiguration().sessionTicket();
            // After a refused handshake the stored session is dropped, so the next connection
            // starts with a full one.
            if (reply.tls != WireReply::TlsRefusal::None)
                m_tlsSessions.remove(origin);
            else if (!session.isEmpty())
                m_tlsSessions.insert(origin, session);
        }
        // From here on the socket belongs to the idle list or is due for deletion, and must not be
        // used again in this pass.
        if (reusable)
            keep(origin, socket);
        else
            discard(socket);
        // A kept connection the server had closed just then, or one it was
        // dropping at its idle time-out (its 408 answers no request: ours was
        // written whole at once): the request goes once more on a new one.
        const bool idleClose = reply.outcome == WireReply::Outcome::Complete && reply.status == 408;
        // Only a resendable request can get here, as no other is given a kept connection. retried
        // then bars both a second retry and further kept connections, also for later redirects.
        if (reused && !retried && ((!anyBytes && reply.outcome == WireReply::Outcome::Broken) || idleClose)) {
            retried = true;
            continue;
        }
        const int status = reply.status;
        // Other 3xx replies, such as 300 or 304, are answers in themselves and are returned as
        // they are.
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (reply.outcome != WireReply::Outcome::Complete || !redirect)
            return reply;
        const QByteArray location = headerValue(reply.headers, "Location").trimmed();
        if (location.isEmpty())
            return reply;
        // A 307 or 308 says the request was not carried out and is to be sent
        // again there as it is (a sale keeps its number, so it is stored once).
        if (!resendable && status != 307 && status != 308) {
            // A request that records something (a sale) may be recorded already
            // (a 303 is the usual answer after storing): whatever the page it
            // points to says is no verdict on it, so the 3xx is.
            reply.redirectRefused = true;
            return reply;
        }
        // Location may be relative: "/b" keeps scheme, host and port of the URL just requested,
        // not of the first one in the chain. TolerantMode also takes characters that should have
        // been escaped.
        const QUrl target = url.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        const QString targetScheme = target.scheme().toLower();
        // SameOrigin compares with the current hop, and as each hop has to pass, the chain stays
        // on the first origin. The other mode lets http go to http or https, but https only to
        // https, so encryption is not lost on the way.
        const bool allowed = redirects == Redirects::SameOrigin
                                 ? originOf(target) == origin
                                 : targetScheme == QLatin1String("https")
                                       || (targetScheme == QLatin1String("http") && scheme == QLatin1String("http"));
        if (!target.isValid() || !allowed) {
            // Another origin would get the bearer token and the body: the 3xx is the answer.
            reply.redirectRefused = true;
            return reply;
        }
        if (++hops > MaxRedirects)
            return reply;
        current.setUrl(target);
        // A 307 or 308 keeps method and body. Where the method becomes GET the body has to go as
        // well, or serialize() would send it along with its length.
        if (status == 303 || ((status == 301 || status == 302) && current.method() == QLatin1String("POST"))) {
            current.setMethod(QStringLiteral("GET"));
            current.setBody(QByteArray());
        }
    }
}

// Makes one attempt on one socket, waiting in a local event loop until the reader finishes, the
// connection ends or the timer fires. The caller still owns the socket afterwards. It must preset
// reusable and anyBytes to false, because an early return leaves them unwritten.
WireReply HttpWire::once(QAbstractSocket *socket, bool connected, const HttpRequest &request, qint64 maxReplyBytes,
                         int timeoutMs, bool *reusable, bool *anyBytes)
{
    QPointer<HttpWire> self(this);
    QPointer<QAbstractSocket> guard(socket);
    ReplyReader reader(maxReplyBytes, request.method() == QLatin1String("HEAD"));
    ResetWatch resets;
    // Has to outlive the loop, since send() runs from inside it and holds a reference.
    const QByteArray bytes = serialize(request);
    bool timedOut = false;
    bool extra = false;
    QString socketError;
    bool handshakeFailed = false;
    QList<QSslError> certificateErrors;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    const auto finished = [&reader] {
        return reader.state() == ReplyReader::State::Done || reader.state() == ReplyReader::State::Failed;
    };
    // Feeds the reader until the reply is finished or the socket is empty. Surplus bytes, in the
    // last piece or still in the socket, set extra, which rules out reuse: the next reply would
    // seem to begin with them.
    const auto drain = [&] {
        while (!finished() && socket->bytesAvailable() > 0) {
            const QByteArray piece = socket->read(qMin(socket->bytesAvailable(), ReadPieceBytes));
            if (reader.feed(piece.constData(), piece.size()) < piece.size())
                extra = true;
        }
        if (finished() && socket->bytesAvailable() > 0)
            extra = true;
        if (finished())
            loop.quit();
    };
    // Data that came before the close may still be in the buffer and complete the reply, so it is
    // drained before the reader is told of the end.
    const auto closed = [&] {
        drain();
        reader.endOfStream(resets.reset ? ReplyReader::End::Reset : ReplyReader::End::Close);
        loop.quit();
    };
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // The socket may be deleted while the loop runs, for instance with its parent. This ends the
    // wait, and the guard test after the loop reports Gone.
    connect(socket, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(socket, &QIODevice::readyRead, &loop, drain);
    connect(socket, &QAbstractSocket::disconnected, &loop, closed);
    // A close by the server is no failure in itself; the reader decides whether the reply was
    // complete.
    connect(socket, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        socketError = socket->errorString();
        if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError)
            handshakeFailed = true;
        // The complete reply may already have arrived before the error, so it is read out before
        // giving up.
        drain();
        loop.quit();
    });
    // Runs at once on a kept connection, otherwise on connected or encrypted, so with TLS no
    // request byte is written before the handshake is through.
    const auto send = [socket, &bytes, &resets] {
        resets.watch(socket);
        socket->write(bytes);
    };

    if (connected) {
        send();
    } else {
        const QUrl url = request.url();
        // Gives the ASCII form of an international name, the same as in the Host header.
        const QString host = url.host(QUrl::FullyEncoded);
        const quint16 port = quint16(url.port(defaultPort(url.scheme().toLower())));
        if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
            // The errors are only recorded for the report; ignoreSslErrors() is not called, so
            // they are not waived.
            connect(tls, &QSslSocket::sslErrors, &loop,
                    [&certificateErrors](const QList<QSslError> &errors) { certificateErrors = errors; });
            connect(tls, &QSslSocket::encrypted, &loop, send);
            tls->connectToHostEncrypted(host, port);
        } else {
            connect(socket, &QAbstractSocket::connected, &loop, send);
            socket->connectToHost(host, port);
        }
    }

    timer.start(timeoutMs);
    // The calls above may have failed or finished already. A quit() before exec() has no effect,
    // so the loop would then wait for the timer.
    if (socketError.isEmpty() && !finished())
        loop.exec(QEventLoop::AllEvents);

    WireReply result;
    if (!self || !guard) {
        result.outcome = WireReply::Outcome::Gone;
        return result;
    }
    // The handlers refer to local variables, and the socket lives on after this call, so they are
    // cut off here.
    disconnect(socket, nullptr, &loop, nullptr);
    *anyBytes = reader.anyBytes();
    result.status = reader.status();

    // A refused handshake closes the connection too: the socket's reason is the one that counts.
    if ((handshakeFailed || !certificateErrors.isEmpty()) && !reader.anyBytes()) {
        result.outcome = WireReply::Outcome::Broken;
        // With no certificate errors recorded this gives Handshake, and the socket's own error
        // text fills in the details.
        result.tls = refusalOf(certificateErrors);
        QStringList details;
        for (const QSslError &error : std::as_const(certificateErrors))
            details << error.errorString();
        if (details.isEmpty())
            details << socketError;
        result.why = QStringLiteral("TLS refused: %1 (%2)")
                         .arg(refusalName(result.tls), details.join(QStringLiteral("; ")));
        return result;
    }

    switch (reader.state()) {
    case ReplyReader::State::Done: {
        // Done speaks for the framing only; the content may still be coded. Reuse is settled
        // before decoding, because a body that cannot be decoded says nothing against the
        // connection.
        result.headers = reader.headers();
        *reusable = reader.reusable() && !extra && socket->state() == QAbstractSocket::ConnectedState;
        bool tooLarge = false;
        // Content coding is undone last, after the transfer codings, and its output has to keep
        // within the same limit.
        if (decodeContent(reader.header("Content-Encoding"), reader.takeBody(), maxReplyBytes, &result.body,
                          &tooLarge)) {
            result.outcome = WireReply::Outcome::Complete;
        } else if (tooLarge) {
            result.outcome = WireReply::Outcome::TooLarge;
            result.why = QStringLiteral("decoded body passed %1 bytes").arg(maxReplyBytes);
        } else {
            result.outcome = WireReply::Outcome::Undecodable;
            result.why = QStringLiteral("content coding could not be undone");
        }
        return result;
    }
    case ReplyReader::State::Failed:
        result.why = reader.why();
        switch (reader.failure()) {
        case ReplyReader::Failure::HeadTooLarge:
            result.outcome = WireReply::Outcome::HeadTooLarge;
            break;
        case ReplyReader::Failure::TooLarge:
            result.outcome = WireReply::Outcome::TooLarge;
            break;
        default:
            result.outcome = WireReply::Outcome::Broken;
            break;
        }
        return result;
    // closed() leaves the reader Done or Failed, so these states mean that something else ended
    // the wait, such as the timer or a socket error.
    case ReplyReader::State::Head:
    case ReplyReader::State::Body:
        break;
    }
    // Looked at only after the reader's state, so a reply that was completed just as the timer
    // fired is still delivered.
    if (timedOut) {
        result.outcome = WireReply::Outcome::Timeout;
        result.why = QStringLiteral("no complete reply within %1 ms").arg(timeoutMs);
    } else {
        result.outcome = WireReply::Outcome::Broken;
        result.why = socketError.isEmpty() ? QStringLiteral("connection ended") : socketError;
    }
    return result;
}

} // namespace Tillora::Network::Http
