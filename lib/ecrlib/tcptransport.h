#pragma once

#include "ecrlib/iecrtransport.h"

class QTcpSocket;

namespace EcrLib {

// A terminal reached over TCP. resetLine and setBaudRate only report whether
// the socket is connected.
class TcpTransport final : public IEcrTransport
{
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int DisconnectTimeoutMs = 2000;

    explicit TcpTransport(QObject *parent = nullptr);
    ~TcpTransport() override;

    bool open(const EcrConfig &config) override;
    void close() override;
    bool isOpen() const override;
    bool sendRaw(const QByteArray &bytes) override;
    QByteArray readRaw(int timeoutMs) override;
    QByteArray readByte(int timeoutMs) override;

private:
    QTcpSocket *m_socket; // child: moves with the transport
};

} // namespace EcrLib
