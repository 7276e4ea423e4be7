#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;

namespace Tillora::UI {

// Keeps one of the program's windows active where nobody else does: without
// a window manager (kiosk checkouts) the X focus falls back to the root
// window when a dialog or message box closes, no window of ours is active
// and the window's shortcuts (matched against the active window) stop
// working. When an active window of ours closes and, a moment later, still
// none is, the open modal dialog, else the closed window's visible parent,
// else `home` is activated; if none shows yet, `home` is once it does. It
// acts only for a window of ours that was active as it closed, and only
// shortly after, so it never takes the focus from another program.
class ActiveWindowKeeper final : public QObject
{
    Q_OBJECT
public:
    // Watches the whole application; `home` is the main window, also the parent.
    explicit ActiveWindowKeeper(QWidget *home);
    ~ActiveWindowKeeper() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settle();

    QWidget *m_home;
    QPointer<QWidget> m_parentOfClosed; // the closed window's parent window
    QElapsedTimer m_owedSince;          // valid while an activation is owed
    bool m_quitting = false;
};

} // namespace Tillora::UI
