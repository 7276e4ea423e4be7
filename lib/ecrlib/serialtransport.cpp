#include "ecrlib/serialtransport.h"

#include "ecrlib/iodevicereads.h"

#include <QSerialPort>
#include <QThread>

namespace EcrLib {

SerialTransport::SerialTransport(QObject *parent)
    : IEcrTransport(parent), m_port(new QSerialPort(this))
{
}

SerialTransport::~SerialTransport()
{
    if (m_port->isOpen())
        m_port->close();
}

bool SerialTransport::open(const EcrConfig &config)
{
    if (m_port->isOpen())
        close();
    m_config = config;
    m_port->setPortName(config.portName);
    m_port->setBaudRate(config.baudRate, QSerialPort::AllDirections);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        emit errorOccurred(QStringLiteral("Failed to open serial port %1: %2")
                               .arg(config.portName, m_port->errorString()));
        return false;
    }
    // A pseudo-terminal (and some adapters) has no modem lines: the requests
    // fail there, and the link still works, so that is not a failed open.
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(true);
    m_port->clearError();
    m_port->clear(QSerialPort::AllDirections);
    return true;
}

void SerialTransport::close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool SerialTransport::isOpen() const
{
    return m_port->isOpen();
}

bool SerialTransport::sendRaw(const QByteArray &bytes)
{
    return writeTo(m_port, m_port->isOpen(), QStringLiteral("Serial port not open"), bytes);
}

QByteArray SerialTransport::readRaw(int timeoutMs)
{
    return Detail::readBurst(m_port, timeoutMs);
}

QByteArray SerialTransport::readByte(int timeoutMs)
{
    return Detail::readOneByte(m_port, timeoutMs);
}

bool SerialTransport::resetLine()
{
    if (m_config.portName.isEmpty())
        return false;
    close();
    QThread::msleep(300);
    return open(m_config);
}

bool SerialTransport::setBaudRate(int baud)
{
    if (m_config.portName.isEmpty())
        return false;
    if (baud == m_config.baudRate && m_port->isOpen())
        return true;
    m_config.baudRate = baud;
    close();
    QThread::msleep(200);
    return open(m_config);
}

} // namespace EcrLib
