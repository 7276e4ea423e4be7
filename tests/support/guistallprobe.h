#pragma once

// The longest time this thread's event loop went without processing events:
// a precise timer ticks every few milliseconds and the widest gap between two
// ticks is the longest stall (the tick interval included). Starts measuring
// at construction; lives on the thread it measures.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace Tillora::Test {

class GuiStallProbe final
{
public:
    static constexpr int TickMs = 2;

    GuiStallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(TickMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
        reset();
        m_timer.start();
    }

    // Forgets the stalls so far.
    void reset()
    {
        m_longestMs = 0;
        m_last.start();
    }

    // The longest gap so far, the one still open included.
    qint64 longestStallMs() const { return qMax(m_longestMs, m_last.elapsed()); }

private:
    void tick()
    {
        m_longestMs = qMax(m_longestMs, m_last.elapsed());
        m_last.start();
    }

    QTimer m_timer;
    QElapsedTimer m_last;
    qint64 m_longestMs = 0;
};

} // namespace Tillora::Test
