#pragma once

// The animation clock of the thread (every QAbstractAnimation, and what runs
// on it), moved only by the test: seconds pass at once and in a known order.
// Install it before the animations it should drive start.

#include <QAbstractAnimation>
#include <QCoreApplication>

namespace Tillora::Test {

class SteppedClock final : public QAnimationDriver
{
public:
    qint64 elapsed() const override { return m_now - m_startedAt; }
    qint64 now() const { return m_now; }
    // To the time (ms since the clock was made), then the events that follow.
    void advanceTo(qint64 ms)
    {
        settle(); // animations started meanwhile join this tick
        m_now = ms;
        advance();
        settle();
    }

private:
    // Starting an animation takes a few queued steps of Qt's animation timers.
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
    }

protected:
    void start() override
    {
        m_startedAt = m_now;
        QAnimationDriver::start();
    }

private:
    qint64 m_now = 0;
    qint64 m_startedAt = 0;
};

} // namespace Tillora::Test
