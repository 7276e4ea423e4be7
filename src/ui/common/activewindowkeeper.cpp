#include "ui/common/activewindowkeeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace Tillora::UI {

namespace {

// Without a window manager the X server takes the focus at once and Qt
// notices its loss within half a second; the main window shows a second
// after the login. Past this, a focus elsewhere is someone else's doing.
constexpr qint64 OwedForMs = 3000;

bool isOwnWindow(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

bool ourWindowIsActive()
{
    const QWidget *active = QApplication::activeWindow();
    // A window that has just closed stays "active" until Qt hears of the loss.
    return active && active->isVisible();
}

} // namespace

ActiveWindowKeeper::ActiveWindowKeeper(QWidget *home)
    : QObject(home)
    , m_home(home)
{
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this]() {
        m_quitting = true;
        m_owedSince.invalidate();
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        if (window)
            m_owedSince.invalidate(); // one of ours is active: nothing owed
        else
            settle();
    });
}

ActiveWindowKeeper::~ActiveWindowKeeper()
{
    qApp->removeEventFilter(this);
}

bool ActiveWindowKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Hide && event->type() != QEvent::Show)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!isOwnWindow(widget))
        return false;
    if (event->type() == QEvent::Hide) {
        // Only a window that had the focus as it closed hands it on. Qt has
        // already dropped it as the active widget window, not yet as the
        // focus window.
        const bool hadFocus = QApplication::activeWindow() == widget
            || (widget->windowHandle() && QGuiApplication::focusWindow() == widget->windowHandle());
        if (widget == m_home || !hadFocus)
            return false;
        m_parentOfClosed = widget->parentWidget() ? widget->parentWidget()->window() : nullptr;
        m_owedSince.start();
    } else if (widget != m_home || !m_owedSince.isValid()) {
        return false;
    }
    QTimer::singleShot(0, this, &ActiveWindowKeeper::settle);
    return false;
}

void ActiveWindowKeeper::settle()
{
    if (!m_owedSince.isValid())
        return;
    if (m_owedSince.hasExpired(OwedForMs) || m_quitting || QCoreApplication::closingDown()) {
        m_owedSince.invalidate();
        return;
    }
    if (ourWindowIsActive()) {
        m_owedSince.invalidate();
        return;
    }
    QWidget *target = QApplication::activeModalWidget();
    if (!target || !target->isVisible())
        target = m_parentOfClosed && m_parentOfClosed->isVisible() ? m_parentOfClosed.data() : nullptr;
    if (!target && m_home->isVisible())
        target = m_home;
    if (!target)
        return; // nothing shows yet: the main window's Show settles it
    m_owedSince.invalidate();
    target->activateWindow();
}

} // namespace Tillora::UI
