#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace Tillora::UI::Dialogs {

// Keeps a search dialog to one search at a time against a service that waits
// for the middleware in a nested event loop. A search asked for while one is
// pending runs once, with the latest keyword, when the pending one returns, so
// results can never arrive out of order; a result is applied only when it
// answers the latest keyword asked for. The run function is called
// synchronously and must deliver its result (or failure) before it returns.
// Owned by its dialog as a Qt child.
class SearchSequencer final : public QObject
{
    Q_OBJECT

public:
    using Run = std::function<void(const QString &keyword)>;

    explicit SearchSequencer(Run run, QObject *parent = nullptr);

    // Runs the search now, or after the pending one when one is pending.
    void request(const QString &keyword);
    // Forgets a queued search and outdates the pending one's result.
    void cancel();

    // For the result slots: false while the pending search answers an outdated
    // keyword. A result delivered outside a search (a direct call) is applied.
    bool shouldApply() const;
    // The dialog applied a result (or cleared its rows).
    void noteApplied();
    // The rows shown answer the latest keyword asked for, and nothing is pending.
    bool showsLatest() const;
    bool isRunning() const { return m_running; }

private:
    Run m_run;
    QString m_latest;
    quint64 m_asked = 0;   // number of the latest search asked for (or cancel)
    quint64 m_runningSeq = 0; // number of the search in flight
    quint64 m_shown = 0;   // number of the search whose rows are shown
    bool m_running = false;
    bool m_queued = false;
};

} // namespace Tillora::UI::Dialogs
