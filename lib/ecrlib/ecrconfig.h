#pragma once

#include <QString>

namespace EcrLib {

// Connection record of one terminal: handed to a transport when it opens and
// to a bank transaction object, which passes the time-outs and the retry count
// on to its protocol. Plain value; nothing validates it.
struct EcrConfig
{
    enum ConnectionType { Serial = 0, Tcp = 1, Wireless = 2 };

    int connectionType = Serial;
    QString portName;
    int baudRate = 115200;
    QString tcpHost;
    int tcpPort = 0; // used as an unsigned 16-bit number
    QString wsUrl;
    QString apiKey; // never logged
    QString privateKeyPath;
    QString posId; // merchant id immediately followed by the POS serial
    QString mid;
    QString edcId;
    int ackTimeoutMs = 2000;
    int maxRetries = 3; // re-sends after the first try
    int responseTimeoutMs = 60000; // the whole answer, from the start of the wait
};

} // namespace EcrLib
