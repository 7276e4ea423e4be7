/*
 * Turns the coming and going of one serial port into bank detection results. PortWatcher's signals
 * drive it: onPortAppeared() opens a temporary transport, runs BankDetector on it and reports the
 * outcome, and onPortDisappeared() forgets the last bank. Both ignore names other than m_portName,
 * which setPort() keeps in step with the watcher and the stored configuration.
 */
#include "ecrlib/detection/autoconnector.h"

#include "ecrlib/detection/bankdetector.h"
#include "ecrlib/detection/portwatcher.h"
#include "ecrlib/serialtransport.h"

namespace EcrLib::Detection {

AutoConnector::AutoConnector(QObject *parent)
    : QObject(parent), m_watcher(new PortWatcher(this)), m_detector(new BankDetector(this))
{
    m_config.connectionType = EcrConfig::Serial;
    m_config.baudRate = 115200;
    m_config.ackTimeoutMs = 2000;
    m_config.maxRetries = 0;
    m_config.responseTimeoutMs = DefaultProbeTimeoutMs;

    connect(m_watcher, &PortWatcher::portAppeared, this, &AutoConnector::onPortAppeared);
    connect(m_watcher, &PortWatcher::portDisappeared, this, &AutoConnector::onPortDisappeared);
    connect(m_detector, &BankDetector::detectionProgress, this,
            [this](const QString &tryingBank) { emit log(tr("probing %1\u2026").arg(tryingBank)); });
}

void AutoConnector::setPort(const QString &portName)
{
    if (portName == m_portName)
        return;
    if (!m_portName.isEmpty())
        m_watcher->stopWatching(m_portName);
    m_portName = portName;
    m_config.portName = portName;
    if (!portName.isEmpty())
        m_watcher->watchPort(portName);
}

void AutoConnector::setEcrConfig(const EcrConfig &config)
{
    m_config = config;
    // A port chosen through setPort() wins over the one in the new configuration.
    if (!m_portName.isEmpty())
        m_config.portName = m_portName;
}

void AutoConnector::setWatchIntervalMs(int ms) { m_watcher->setPollIntervalMs(ms); }

void AutoConnector::setPortLister(PortLister lister) { m_watcher->setPortLister(std::move(lister)); }

void AutoConnector::start()
{
    m_watcher->start();
    // Watching after the first look reports a port that is already there.
    if (!m_portName.isEmpty())
        m_watcher->watchPort(m_portName);
}

void AutoConnector::stop() { m_watcher->stop(); }

void AutoConnector::onPortAppeared(const QString &portName)
{
    if (portName != m_portName)
        return;
    emit portAppeared(portName);
    emit log(tr("port %1 appeared \u2014 starting bank probe").arg(portName));

    // A copy, so the resolved name and the probe timeout stay out of m_config. Signals and
    // messages keep using the name the caller chose.
    EcrConfig config = m_config;
    config.portName = resolvePort(m_resolver, portName);
    config.responseTimeoutMs = m_probeTimeoutMs;
    SerialTransport transport;
    if (!transport.open(config)) {
        emit probeFailed(portName, tr("failed to open %1").arg(portName));
        return;
    }
    m_detector->setProbeTimeoutMs(m_probeTimeoutMs);
    const BankDetector::Result result = m_detector->detect(&transport);
    // Closed before any result is emitted, so a directly connected slot can open the port itself.
    transport.close();

    if (result.bank.isEmpty()) {
        emit probeFailed(portName, result.log);
        emit log(tr("no bank identified on %1").arg(portName));
        return;
    }
    const QStringList lines = result.log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        emit log(line);
    // Set before the signal, so a slot that asks lastBank() gets the new bank. A failed probe
    // returns earlier and leaves the previous value.
    m_lastBank = result.bank;
    emit bankDetected(portName, result.bank);
    emit log(tr("bank identified on %1: %2").arg(portName, result.bank));
}

void AutoConnector::onPortDisappeared(const QString &portName)
{
    if (portName != m_portName)
        return;
    // Cleared first, so slots of portDisappeared() already see an empty lastBank().
    m_lastBank.clear();
    emit portDisappeared(portName);
    emit log(tr("port %1 disappeared").arg(portName));
}

} // namespace EcrLib::Detection
