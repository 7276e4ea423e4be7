#pragma once

// The real main window against the development middleware, for tests that
// drive it: each test starts from an empty data folder, English texts and no
// one logged in, and leaves no window, session or setting behind.

#include "config/configmanager.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/auth/authmanager.h"
#include "services/session/sessionmanager.h"
#include "support/logindriver.h"
#include "support/modalresponder.h"
#include "support/testenvironment.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/windows/mainwindow.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

#include <memory>

namespace Tillora::Test {

class MainWindowFixture
{
protected:
    std::unique_ptr<DevMiddleware::Server> m_server;
    std::unique_ptr<UI::Windows::MainWindow> m_window;
    // Titles of the tab groups' warnings, in order.
    QStringList m_warnings;

    // From initTestCase.
    void setUpOnce()
    {
        useApplicationIdentity();
        UI::Widgets::TabWidget::setWarningPrompt(
            [this](QWidget *, const QString &title, const QString &) { m_warnings << title; });
    }

    // From init, before the settings a test adds: an empty data folder and the middleware up.
    bool startMiddlewareEnglish()
    {
        m_warnings.clear();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        m_server = std::make_unique<DevMiddleware::Server>();
        if (!startMiddleware(*m_server))
            return false;
        // The texts the tests check are English.
        Config::ConfigManager::instance()->settings()->setValue(QStringLiteral("settings/language"),
                                                                QStringLiteral("en"));
        return true;
    }

    // From init, after the settings: like main, every start needs a login.
    static void startApplication()
    {
        Core::Application::instance()->initialize();
        Services::Auth::AuthManager::instance()->logout();
    }

    // From cleanup.
    void tearDown()
    {
        UI::Dialogs::ManagerApprovalDialog::setApprover({});
        m_window.reset();
        Core::Application::shutdown();
        Services::Session::SessionManager::instance()->clearSession();
        m_server.reset();
        resetSettings();
    }

    // The window built with its login answered as kasir1, shown and active.
    bool logInAsCashier()
    {
        ModalResponder responder;
        answerLoginWith(responder, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        m_window = std::make_unique<UI::Windows::MainWindow>();
        if (responder.shown().size() != 1)
            return false;
        if (!QTest::qWaitFor([this] { return m_window->isVisible(); }, 3000))
            return false;
        m_window->activateWindow();
        return QTest::qWaitForWindowActive(m_window.get());
    }
};

} // namespace Tillora::Test
