#pragma once

// Another window made the active one while it lives: a dialog shown beside it
// takes keys without being the active window, as under an X server without a
// window manager.
//
//     ActiveElsewhere elsewhere;
//     QVERIFY(elsewhere.isActive());
//     QVERIFY(!dialog->isActiveWindow());

#include <QTest>
#include <QWidget>

namespace Tillora::Test {

class ActiveElsewhere
{
public:
    ActiveElsewhere()
    {
        m_window.show();
        m_window.activateWindow();
    }
    // Waits until the window manager (or the platform) made it active.
    bool isActive() { return QTest::qWaitForWindowActive(&m_window); }

private:
    QWidget m_window;
};

} // namespace Tillora::Test
