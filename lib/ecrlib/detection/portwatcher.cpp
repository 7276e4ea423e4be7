/*
 * Compares the serial-port list with the one from the poll before and signals each watched name
 * whose presence changed. start() takes the first list as the baseline, and each tick replaces it.
 */
#include "ecrlib/detection/portwatcher.h"

namespace EcrLib::Detection {

PortWatcher::PortWatcher(QObject *parent) : QObject(parent), m_pollTimer(this)
{
    m_pollTimer.setInterval(m_pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &PortWatcher::tick);
}

void PortWatcher::start()
{
    // Starting again takes a fresh baseline, so changes made while stopped raise no signal from
    // the polls.
    m_presentPorts = enumerate();
    m_pollTimer.start();
}

void PortWatcher::stop() { m_pollTimer.stop(); }

void PortWatcher::setPollIntervalMs(int ms)
{
    m_pollIntervalMs = ms;
    m_pollTimer.setInterval(ms);
}

void PortWatcher::watchPort(const QString &portName)
{
    if (portName.isEmpty())
        return;
    m_watchedPorts.insert(portName);
    if (!m_presentPorts.contains(portName))
        return;
    // Queued so that the signal does not fire inside watchPort(). Both sets are checked again
    // because either may have changed by the time the call runs.
    QMetaObject::invokeMethod(
        this,
        [this, portName] {
            if (m_watchedPorts.contains(portName) && m_presentPorts.contains(portName))
                emit portAppeared(portName);
        },
        Qt::QueuedConnection);
}

void PortWatcher::stopWatching(const QString &portName) { m_watchedPorts.remove(portName); }

QSet<QString> PortWatcher::enumerate() const
{
    const QStringList names = listPorts(m_lister);
    return QSet<QString>(names.cbegin(), names.cend());
}

void PortWatcher::tick()
{
    const QSet<QString> now = enumerate();
    // Both lists are kept as local copies, so a handler that causes another tick cannot alter this
    // comparison.
    const QSet<QString> before = m_presentPorts;
    // The new list is in place before anyone hears of a change.
    m_presentPorts = now;
    const QSet<QString> watched = m_watchedPorts; // a handler may change what is watched
    for (const QString &name : watched) {
        const bool was = before.contains(name);
        const bool is = now.contains(name);
        if (was && !is)
            emit portDisappeared(name);
        else if (!was && is)
            emit portAppeared(name);
    }
}

} // namespace EcrLib::Detection
