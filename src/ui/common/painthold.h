#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace Tillora::UI::Common {

// Holds back the painting of one window for a short while, so that work
// which waits in nested event loops (a scan's middleware calls) shows its
// changes in one paint instead of one per wait. The window's update requests
// are kept (its dirty regions stay with Qt) and one is sent when the hold
// ends: released, or its time is up, whichever comes first, so a slow answer
// never freezes the screen for longer than that. Owned by its Qt parent.
class PaintHold final : public QObject
{
public:
    explicit PaintHold(int maxHoldMs, QObject *parent = nullptr);
    ~PaintHold() override;

    // Starts holding the window's painting (again); a hold of another window ends first.
    void hold(QWidget *window);
    // Ends the hold once the events already posted (a deferred scroll, a
    // layout) have run, so that they are painted with the rest.
    void releaseSoon();
    // Ends the hold now; a kept update request is sent.
    void release();
    bool isHolding() const { return !m_window.isNull(); }
    void setMaxHoldMs(int ms) { m_deadline.setInterval(ms); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_kept = false;
    QTimer m_deadline;
    QTimer m_release;
};

} // namespace Tillora::UI::Common
