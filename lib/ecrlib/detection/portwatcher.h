#pragma once

#include "ecrlib/detection/serialportlist.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

namespace EcrLib::Detection {

// Polls the serial-port list and reports, for the names it watches, when one
// appears or disappears. Names compare exactly as listed ("ttyUSB0"). A port
// that comes and goes between two polls is never reported; ports present at
// start() are not reported by the polls, only by watchPort().
class PortWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultPollIntervalMs = 2000;

    explicit PortWatcher(QObject *parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_pollTimer.isActive(); }
    int pollIntervalMs() const { return m_pollIntervalMs; }
    void setPollIntervalMs(int ms);

    // A name already present is reported once, from the event loop, if it is
    // still watched and present then.
    void watchPort(const QString &portName);
    void stopWatching(const QString &portName);
    bool isPortAvailable(const QString &portName) const { return m_presentPorts.contains(portName); }

    // The names listed now, unfiltered.
    QSet<QString> enumerate() const;
    // Where the names come from (the system's list when empty).
    void setPortLister(PortLister lister) { m_lister = std::move(lister); }

public slots:
    void tick();

signals:
    void portAppeared(const QString &portName);
    void portDisappeared(const QString &portName);

private:
    QTimer m_pollTimer;
    int m_pollIntervalMs = DefaultPollIntervalMs;
    QSet<QString> m_watchedPorts;
    QSet<QString> m_presentPorts;
    PortLister m_lister;
};

} // namespace EcrLib::Detection
