/*
 * An event filter on the held window swallows its update requests and notes that one came.
 * release(), reached by a call, either timer or the destructor, takes the filter off and posts a
 * single request in their place.
 */
#include "ui/common/painthold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace Tillora::UI::Common {

PaintHold::PaintHold(int maxHoldMs, QObject *parent)
    : QObject(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(maxHoldMs);
    connect(&m_deadline, &QTimer::timeout, this, &PaintHold::release);
    m_release.setSingleShot(true);
    m_release.setInterval(0);
    connect(&m_release, &QTimer::timeout, this, &PaintHold::release);
}

PaintHold::~PaintHold()
{
    release();
}

void PaintHold::hold(QWidget *window)
{
    // Cancels an end queued by releaseSoon(), so back-to-back holds of one window merge into a
    // single hold whose deadline restarts below.
    m_release.stop();
    if (m_window && m_window != window)
        release();
    if (!window)
        return;
    if (!m_window) {
        m_window = window;
        window->installEventFilter(this);
    }
    m_deadline.start();
}

void PaintHold::releaseSoon()
{
    if (m_window)
        m_release.start();
}

void PaintHold::release()
{
    m_deadline.stop();
    m_release.stop();
    QWidget *window = m_window;
    m_window.clear();
    if (!window)
        return;
    window->removeEventFilter(this);
    // Qt posts no further request while it thinks one is on its way: the
    // kept one must arrive, or the window would never be painted again.
    if (std::exchange(m_kept, false))
        QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool PaintHold::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the request from the window; however many arrive, m_kept stands for
    // them all.
    if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        m_kept = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Tillora::UI::Common
