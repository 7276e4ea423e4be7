#pragma once

#include "ecrlib/iecrtransport.h"

class QSerialPort;

namespace EcrLib {

// A terminal on a serial port (USB-serial adapters, terminals the system shows
// as a serial device): 8N1, no flow control. Keeps a copy of the last
// configuration so resetLine and setBaudRate can reopen it.
class SerialTransport final : public IEcrTransport
{
    Q_OBJECT
public:
    explicit SerialTransport(QObject *parent = nullptr);
    ~SerialTransport() override;

    bool open(const EcrConfig &config) override;
    void close() override;
    bool isOpen() const override;
    bool sendRaw(const QByteArray &bytes) override;
    QByteArray readRaw(int timeoutMs) override;
    QByteArray readByte(int timeoutMs) override;
    // Drops the line (close, 300 ms, reopen); false when never opened.
    bool resetLine() override;
    bool setBaudRate(int baud) override;

private:
    QSerialPort *m_port; // child: moves with the transport
    EcrConfig m_config;
};

} // namespace EcrLib
