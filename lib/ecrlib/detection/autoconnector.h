#pragma once

#include "ecrlib/detection/serialportlist.h"
#include "ecrlib/ecrconfig.h"

#include <QObject>
#include <QString>

namespace EcrLib::Detection {

class BankDetector;
class PortWatcher;

// Follows one serial port: each time it appears, opens it, runs the bank
// detection, closes it again and reports the bank or the failure, with
// readable progress lines through log(). The port is never kept open
// between detections. The detection blocks this object's thread.
class AutoConnector : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultProbeTimeoutMs = 3000;

    explicit AutoConnector(QObject *parent = nullptr);

    QString port() const { return m_portName; }
    void setPort(const QString &portName);
    EcrConfig ecrConfig() const { return m_config; }
    void setEcrConfig(const EcrConfig &config);
    void setWatchIntervalMs(int ms);
    int probeTimeoutMs() const { return m_probeTimeoutMs; }
    void setProbeTimeoutMs(int ms) { m_probeTimeoutMs = ms; }
    // The bank of the last successful detection; empty once the port went.
    QString lastBank() const { return m_lastBank; }

    void start();
    void stop();

    // Where port names come from and what a name opens (tests).
    void setPortLister(PortLister lister);
    void setPortResolver(PortResolver resolver) { m_resolver = std::move(resolver); }

signals:
    void portAppeared(const QString &portName);
    void portDisappeared(const QString &portName);
    void bankDetected(const QString &portName, const QString &bank);
    void probeFailed(const QString &portName, const QString &message);
    void log(const QString &message);

public slots:
    void onPortAppeared(const QString &portName);
    void onPortDisappeared(const QString &portName);

private:
    QString m_portName;
    EcrConfig m_config;
    int m_probeTimeoutMs = DefaultProbeTimeoutMs;
    QString m_lastBank;
    PortWatcher *m_watcher;
    BankDetector *m_detector;
    PortResolver m_resolver;
};

} // namespace EcrLib::Detection
