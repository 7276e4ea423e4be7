/*
 * Numbers search requests in m_asked and runs them in a loop. cancel advances the same counter, so
 * a result in flight no longer matches; slots call shouldApply before showing rows and noteApplied
 * after.
 */
#include "ui/dialogs/searchsequencer.h"

#include <QPointer>

namespace Tillora::UI::Dialogs {

SearchSequencer::SearchSequencer(Run run, QObject *parent) : QObject(parent), m_run(std::move(run)) {}

void SearchSequencer::request(const QString &keyword)
{
    m_latest = keyword;
    ++m_asked;
    if (m_running) {
        // With a running, asking for b then c runs c alone next.
        m_queued = true;
        return;
    }
    QPointer<SearchSequencer> alive(this);
    do {
        m_queued = false;
        m_running = true;
        m_runningSeq = m_asked;
        m_run(m_latest);
        // The dialog may have gone while the service waited.
        if (!alive)
            return;
        m_running = false;
    } while (m_queued);
}

void SearchSequencer::cancel()
{
    ++m_asked;
    m_queued = false;
}

bool SearchSequencer::shouldApply() const
{
    return !m_running || m_runningSeq == m_asked;
}

void SearchSequencer::noteApplied()
{
    m_shown = m_running ? m_runningSeq : m_asked;
}

bool SearchSequencer::showsLatest() const
{
    return !m_queued && m_shown == m_asked;
}

} // namespace Tillora::UI::Dialogs
