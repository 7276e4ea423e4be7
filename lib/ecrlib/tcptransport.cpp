#include "ecrlib/tcptransport.h"

#include "ecrlib/iodevicereads.h"

#include <QTcpSocket>

namespace EcrLib {

TcpTransport::TcpTransport(QObject *parent) : IEcrTransport(parent), m_socket(new QTcpSocket(this))
{
}

TcpTransport::~TcpTransport()
{
    close();
}

bool TcpTransport::open(const EcrConfig &config)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        close();
    m_socket->abort();
    m_socket->connectToHost(config.tcpHost, quint16(config.tcpPort), QIODevice::ReadWrite,
                            QAbstractSocket::AnyIPProtocol);
    if (!m_socket->waitForConnected(ConnectTimeoutMs)) {
        emit errorOccurred(QStringLiteral("Failed to connect to %1:%2: %3")
                               .arg(config.tcpHost)
                               .arg(quint16(config.tcpPort))
                               .arg(m_socket->errorString()));
        m_socket->abort();
        return false;
    }
    // Handshake bytes go out alone: never hold one back waiting for an
    // acknowledgement of the previous segment.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void TcpTransport::close()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(DisconnectTimeoutMs);
}

bool TcpTransport::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TcpTransport::sendRaw(const QByteArray &bytes)
{
    return writeTo(m_socket, isOpen(), QStringLiteral("TCP socket not connected"), bytes);
}

QByteArray TcpTransport::readRaw(int timeoutMs)
{
    if (!isOpen())
        return QByteArray();
    return Detail::readBurst(m_socket, timeoutMs);
}

QByteArray TcpTransport::readByte(int timeoutMs)
{
    if (!isOpen())
        return QByteArray();
    return Detail::readOneByte(m_socket, timeoutMs);
}

} // namespace EcrLib
