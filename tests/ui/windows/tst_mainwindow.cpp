#include "config/configmanager.h"
#include "core/application.h"
#include "services/auth/authmanager.h"
#include "support/closedport.h"
#include "support/testenvironment.h"
#include "ui/windows/mainwindow.h"

#include <QtTest>

#include <QLabel>

using Tillora::Core::Application;
using Tillora::UI::Windows::MainWindow;

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void cleanup() { Application::shutdown(); }

    void waitingScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("loggedInText");
        QTest::newRow("English") << "en" << "Waiting for the cashier to log in" << "Logged in as %1";
        QTest::newRow("Indonesian") << "id" << "Menunggu kasir untuk masuk" << "Masuk sebagai %1";
    }
    void waitingScreen()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, loggedInText);
        Tillora::Test::pointBackendAtClosedPort();
        Application::instance()->loadTranslation(language);
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Tillora"));
        auto *label = window.findChild<QLabel *>(QStringLiteral("waitingLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *auth = Tillora::Services::Auth::AuthManager::instance();
        emit auth->authenticated();
        QCOMPARE(label->text(), loggedInText.arg(auth->currentUser().name));
        emit auth->loggedOut();
        QCOMPARE(label->text(), text);
    }

    // main destroys the window after the quit clean-up: it must need none of the singletons.
    void outlivesTheSingletons()
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        Application::instance();
        Tillora::Config::ConfigManager::instance();
        Application::shutdown();
        window.reset();
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
