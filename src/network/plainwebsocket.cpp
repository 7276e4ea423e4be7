/*
 * Runs a WebSocket connection as a state machine over one TCP socket: open() leads from Closed to
 * Connecting, the TCP connection starts the Handshake, a valid reply makes it Open, and an ending
 * comes back to Closed through onStateChanged(). Incoming bytes gather in m_buffer, from which
 * readHandshake() and then readFrames() cut whole pieces, while the fragments of a message gather
 * in m_message. Callbacks run in the middle of this work and may call close(), so both readers
 * look at the state again afterwards.
 */
#include "network/plainwebsocket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

#include <utility>

namespace Tillora::Network::WebSocket {

namespace {

// These are the low four bits of a frame's first byte. The numeric order matters: readFrames()
// recognises control frames by opcode >= Close.
enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

// The name must be given in lower case, as only the received name is lowered. The first match
// wins, an absent header gives an empty array, and trimming also removes the '\r' left by
// splitting at '\n'.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

PlainWebSocket::PlainWebSocket(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::connected, this, &PlainWebSocket::onSocketConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &PlainWebSocket::onReadyRead);
    connect(m_socket, &QTcpSocket::stateChanged, this, &PlainWebSocket::onStateChanged);
    // While Closing, an error is an expected part of the ending, such as the peer dropping the TCP
    // connection, so it is not reported.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_state != State::Closed && m_state != State::Closing)
            reportError(error);
    });
}

PlainWebSocket::~PlainWebSocket()
{
    // Otherwise abort() would report its state change to this object and run onDisconnected during
    // destruction.
    m_socket->disconnect(this);
    m_socket->abort();
}

// Hashes the Base64 text of the key as sent, not the 16 bytes behind it. The suffix is fixed by
// RFC 6455.
QByteArray PlainWebSocket::acceptFor(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

void PlainWebSocket::open(const QUrl &url)
{
    // abort() reports the unconnected state at once, so the old attempt ends with its own
    // onDisconnected before the fields below are set for the new one.
    if (m_state != State::Closed)
        m_socket->abort();
    m_url = url;
    m_buffer.clear();
    m_message.clear();
    m_inMessage = false;
    m_errorSent = false;
    QByteArray nonce(16, Qt::Uninitialized);
    // Four 32-bit values fill exactly the 16 bytes of the nonce.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
    m_key = nonce.toBase64();
    m_state = State::Connecting;
    m_socket->connectToHost(url.host(), quint16(url.port(80)));
}

void PlainWebSocket::close()
{
    if (m_state == State::Open) {
        m_state = State::Closing;
        QByteArray code(2, Qt::Uninitialized);
        qToBigEndian<quint16>(1000, code.data());
        m_socket->write(clientFrame(Close, code, QRandomGenerator::global()->generate()));
        // Unlike abort(), this lets the queued close frame go out before the connection ends.
        m_socket->disconnectFromHost();
    } else if (m_state != State::Closed) {
        // Before the handshake is done there is no one to send a close frame to. A second close()
        // while Closing also lands here and ends the wait.
        m_state = State::Closing;
        m_socket->abort();
    }
}

void PlainWebSocket::sendText(const QString &text)
{
    if (m_state == State::Open)
        sendFrame(Text, text.toUtf8());
}

QByteArray PlainWebSocket::clientFrame(quint8 opcode, const QByteArray &payload, quint32 mask)
{
    QByteArray frame;
    // 14 is the largest header: 2 fixed bytes, 8 of length and 4 of key.
    frame.reserve(payload.size() + 14);
    frame.append(char(0x80 | opcode));
    const qint64 size = payload.size();
    // The length takes the shortest form: 5 bytes give 0x85, 200 give 0xFE 0x00 0xC8, and 70000
    // give 0xFF and eight length bytes. The 0x80 in each marks the payload as masked.
    if (size < 126) {
        frame.append(char(0x80 | size));
    } else if (size <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        char length[2];
        qToBigEndian<quint16>(quint16(size), length);
        frame.append(length, 2);
    } else {
        frame.append(char(0x80 | 127));
        char length[8];
        qToBigEndian<quint64>(quint64(size), length);
        frame.append(length, 8);
    }
    char key[4];
    qToBigEndian<quint32>(mask, key);
    frame.append(key, 4);
    const int start = int(frame.size());
    frame.append(payload);
    for (qint64 i = 0; i < size; ++i)
        frame[start + i] = char(frame.at(start + i) ^ key[i % 4]);
    return frame;
}

void PlainWebSocket::sendFrame(quint8 opcode, const QByteArray &payload)
{
    m_socket->write(clientFrame(opcode, payload, QRandomGenerator::global()->generate()));
}

void PlainWebSocket::onSocketConnected()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_state = State::Handshake;
    QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    const QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8()
                            + (m_url.port() > 0 ? ':' + QByteArray::number(m_url.port()) : QByteArray());
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host
                    + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key
                    + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

void PlainWebSocket::onReadyRead()
{
    m_buffer += m_socket->readAll();
    // After a good handshake control goes on to the frames, because the server's first ones may
    // have come in the same read.
    if (m_state == State::Handshake && !readHandshake())
        return;
    if ((m_state == State::Open || m_state == State::Closing) && !readFrames())
        fail(QAbstractSocket::UnknownSocketError);
}

bool PlainWebSocket::readHandshake()
{
    const int end = int(m_buffer.indexOf("\r\n\r\n"));
    if (end < 0) {
        if (m_buffer.size() > MaxHandshakeBytes)
            fail(QAbstractSocket::ConnectionRefusedError);
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);
    const QList<QByteArray> status = lines.value(0).simplified().split(' ');
    // "HTTP/1.1 101 Switching Protocols" has "101" at index 1. Connection may be a list such as
    // "keep-alive, Upgrade", hence contains().
    if (status.value(1) != "101" || headerValue(lines, "upgrade").toLower() != "websocket"
        || !headerValue(lines, "connection").toLower().contains("upgrade")
        || headerValue(lines, "sec-websocket-accept") != acceptFor(m_key)) {
        fail(QAbstractSocket::ConnectionRefusedError);
        return false;
    }
    m_state = State::Open;
    if (onConnected)
        onConnected();
    return m_state == State::Open;
}

bool PlainWebSocket::readFrames()
{
    while (m_buffer.size() >= 2 && m_state != State::Closed) {
        // Points into m_buffer and is valid only until the remove() below, so the header fields
        // are copied out first.
        const auto *bytes = reinterpret_cast<const uchar *>(m_buffer.constData());
        const bool fin = bytes[0] & 0x80;
        const quint8 opcode = bytes[0] & 0x0F;
        if ((bytes[0] & 0x70) || (bytes[1] & 0x80))
            return false; // reserved bits, or a masked frame from the server
        quint64 length = bytes[1] & 0x7F;
        int header = 2;
        if (length == 126) {
            if (m_buffer.size() < 4)
                return true;
            length = qFromBigEndian<quint16>(bytes + 2);
            header = 4;
        } else if (length == 127) {
            if (m_buffer.size() < 10)
                return true;
            length = qFromBigEndian<quint64>(bytes + 2);
            header = 10;
        }
        const bool control = opcode >= Close;
        if ((control && (!fin || length > 125)) || length + quint64(m_message.size()) > quint64(MaxMessageBytes))
            return false;
        // Nothing is removed until the whole frame is there, so the next read parses it again from
        // its first byte. A payload of 300 bytes needs 304 in the buffer.
        if (quint64(m_buffer.size()) < header + length)
            return true;
        const QByteArray payload = m_buffer.mid(header, qsizetype(length));
        m_buffer.remove(0, qsizetype(header + length));

        switch (opcode) {
        case Ping:
            sendFrame(Pong, payload);
            break;
        case Pong:
            break;
        case Close:
            // If the state is already Closing, this frame answers our own and gets no reply.
            // Otherwise its two-byte status code is echoed without the reason text.
            if (m_state == State::Open) {
                m_state = State::Closing;
                sendFrame(Close, payload.left(2));
            }
            m_socket->disconnectFromHost();
            return true;
        case Text:
        case Binary:
        case Continuation:
            if ((opcode == Continuation) != m_inMessage)
                return false; // a continuation without a start, or a start inside a message
            if (opcode != Continuation) {
                m_inMessage = true;
                m_inText = opcode == Text;
                m_message.clear();
            }
            m_message += payload;
            if (fin) {
                m_inMessage = false;
                // Decoded only when whole, since a UTF-8 character may be split between fragments:
                // "Hel" and a final "lo" arrive as one "Hello". Binary messages are collected the
                // same way but not delivered.
                const QByteArray message = std::exchange(m_message, QByteArray());
                if (m_inText && onText && m_state == State::Open)
                    onText(QString::fromUtf8(message));
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

void PlainWebSocket::reportError(QAbstractSocket::SocketError error)
{
    if (std::exchange(m_errorSent, true))
        return;
    if (onError)
        onError(error);
}

void PlainWebSocket::fail(QAbstractSocket::SocketError error)
{
    const State was = m_state;
    if (was == State::Closed)
        return;
    if (was != State::Closing)
        reportError(error);
    // Set after the report and before abort(), so the state change that abort() causes brings
    // onDisconnected without another error.
    m_state = State::Closing;
    m_socket->abort();
}

void PlainWebSocket::onStateChanged(QAbstractSocket::SocketState state)
{
    if (state != QAbstractSocket::UnconnectedState || m_state == State::Closed)
        return;
    // Qt may give up on a connection before it reports why.
    if ((m_state == State::Connecting || m_state == State::Handshake) && m_socket->error() != QAbstractSocket::UnknownSocketError)
        reportError(m_socket->error());
    // The state and buffers are reset before the callback, so a handler that calls open() starts
    // from Closed.
    m_state = State::Closed;
    m_buffer.clear();
    m_message.clear();
    m_inMessage = false;
    if (onDisconnected)
        onDisconnected();
}

} // namespace Tillora::Network::WebSocket
