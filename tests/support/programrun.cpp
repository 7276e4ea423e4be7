#include "support/programrun.h"

#include "core/application.h"
#include "core/program.h"
#include "services/auth/authmanager.h"
#include "ui/dialogs/logindialog.h"
#include "ui/windows/mainwindow.h"

#include <QApplication>
#include <QTimer>

namespace Tillora::Test {

UI::Windows::MainWindow *runningMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<UI::Windows::MainWindow *>(w))
            return window;
    }
    return nullptr;
}

int runProgramWith(const std::function<void(UI::Windows::MainWindow *window)> &work, bool *workRan)
{
    bool started = false;
    bool ran = false;
    QTimer exiter;
    exiter.setInterval(20);
    // Only once the program's own loop runs (it takes the window just before):
    // an exit() before that would end every event loop the program opens later.
    QObject::connect(&exiter, &QTimer::timeout, &exiter, [] {
        UI::Windows::MainWindow *window = runningMainWindow();
        if (window && Core::Application::instance()->mainWindow() == window)
            QCoreApplication::exit(0);
    });
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        UI::Windows::MainWindow *window = runningMainWindow();
        if (started || !window || !window->loginDialog() || window->loginDialog()->isVisible()
            || QApplication::activeModalWidget() || !Services::Auth::AuthManager::instance()->isAuthenticated())
            return;
        started = true;
        poll.stop();
        // The login dialog's loop ends on the turn after the login went
        // through; this timer fires on a later one (the window may still be
        // finishing its constructor then, as a cashier may already type).
        QTimer::singleShot(0, &poll, [&work, &ran, &exiter, window] {
            ran = true;
            work(window);
            // After a failure the program is ended here; after a quit it is ending
            // already. exit(), not quit(): quit() would first ask the windows to
            // close, and the main window asks the cashier before it does.
            exiter.start();
        });
    });
    poll.start();
    const int exitCode = Core::runProgram(*qApp);
    if (workRan)
        *workRan = ran;
    return exitCode;
}

} // namespace Tillora::Test
