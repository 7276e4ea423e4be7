// The program's start-up, a login, a pushed template change, a logout and the
// quit clean-up, end to end against the development middleware.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "network/endpoints.h"
#include "services/auth/authmanager.h"
#include "services/config/settingsservice.h"
#include "services/print/receipttemplate.h"
#include "services/system/updateservice.h"
#include "services/system/versiongate.h"
#include "services/websocket/websocketservice.h"
#include "support/logcapture.h"
#include "support/logindriver.h"
#include "support/modalresponder.h"
#include "ui/dialogs/updateofferbox.h"
#include "ui/windows/mainwindow.h"
#include "utils/logger.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace Tillora;
using DevMiddleware::Server;
using Services::Auth::AuthManager;
using Test::LogCapture;

namespace {
// The three paths are written without host and port, the form in which requestsTo() matches what
// the server received.
const QString TemplatePath = QStringLiteral("/api/v1/integration/receipt-template");
const QString AppSettingsPath = QStringLiteral("/api/v1/integration/app-settings");
const QString CompanyPath = QStringLiteral("/api/v1/integration/company-branch-settings");
} // namespace

// One slot holds the whole scenario because its phases share the Application, ConfigManager and
// AuthManager singletons and one settings file. Each phase builds on the state the one before
// left, so the order of the blocks matters.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The organisation and application names must equal the pair given to QSettings further
        // down, so that a default-constructed QSettings opens the same file.
        QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
        QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
        qRegisterMetaType<Services::System::VersionInfo>();
    }

    void startLoginPushLogoutQuit()
    {
        // The server picks its port first; the profile below then carries that port to the client,
        // so the two always meet.
        Server server;
        QVERIFY(server.listen());
        {
            // The profile a store's IT person sets up: the middleware's address.
            QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
            // The inner block matters: when it ends, the QSettings destructor writes pending
            // values out before start-up reads them.
            settings.setValue(Config::Keys::BACKEND_URL, QStringLiteral("http://127.0.0.1"));
            settings.setValue(Config::Keys::BACKEND_PORT, server.port());
        }
        // The capture starts before initialize(), since the skip message checked below is logged
        // during start-up.
        LogCapture log;

        // --- start-up, in main's order
        Core::Application *app = Core::Application::instance();
        app->initialize();
        Config::ConfigManager *config = Config::ConfigManager::instance();
        AuthManager *auth = AuthManager::instance();

        // These are plain comparisons without waiting, so the start-up requests must be finished
        // when initialize() returns.
        QCOMPARE(server.requestsTo(QStringLiteral("GET"), AppSettingsPath).size(), 1);
        QCOMPARE(server.requestsTo(QStringLiteral("GET"), CompanyPath).size(), 1);
        QCOMPARE(server.requestsTo(QStringLiteral("GET"), QStringLiteral("/static/logo.png")).size(), 1);
        // The template needs a login, so no request may go out yet. The log line shows that the
        // sync was reached and skipped, not forgotten.
        QVERIFY(server.requestsTo(QStringLiteral("GET"), TemplatePath).isEmpty());
        QVERIFY(log.contains(QStringLiteral("Application::syncReceiptTemplateFromMiddleware - No access token, skipping sync")));

        Config::Settings *store = config->settings();
        // Expected names are read from the server's store instead of being spelled out, so the
        // demo data can change without breaking the test.
        QCOMPARE(store->getValue(QStringLiteral("application/name")).toString(),
                 server.store().value(QStringLiteral("app_settings")).toObject().value(QStringLiteral("app_name")).toString());
        QCOMPARE(store->getValue(QStringLiteral("application/company_name")).toString(),
                 server.store().value(QStringLiteral("company_branch_settings")).toObject().value(QStringLiteral("company_name")).toString());
        const QString logoPath = Services::Config::SettingsService(config).getLogoPath();
        QVERIFY2(QFile::exists(logoPath), qPrintable(logoPath));
        // Nothing is stored under the template key yet, so the template found after the login must
        // come from that login's sync.
        QVERIFY(!store->contains(Config::Keys::SETTINGS_RECEIPT_TEMPLATE));

        int boxesShown = 0;
        Services::System::VersionGate::setUpdateQuestion(&UI::Dialogs::UpdateOfferBox::ask);
        // The runner replaces the box's modal execution, which would otherwise wait for a click.
        // It counts the calls and reports no button.
        UI::Dialogs::UpdateOfferBox::setBoxRunner([&boxesShown](QMessageBox &) -> QAbstractButton * {
            ++boxesShown;
            return nullptr;
        });
        // The zero count matters as much as the result: the gate has to pass by itself, without
        // having asked anybody.
        QVERIFY(Services::System::VersionGate::check(Network::Api::Endpoints::baseUrl(), nullptr));
        QCOMPARE(boxesShown, 0); // the build is not older than the store's minimum
        auth->logout();

        // --- login through the window's dialog: push channel first, then the update check, then the main window's syncs
        QSignalSpy authenticated(auth, &AuthManager::authenticated);
        // The answer is prepared before the window exists because its constructor already shows
        // the login dialog, as the count right after it proves. An unanswered modal dialog would
        // hold the test there.
        Test::ModalResponder responder;
        Test::answerLoginWith(responder, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        QPointer<UI::Windows::MainWindow> window = new UI::Windows::MainWindow;
        QCOMPARE(responder.shown().size(), 1);
        // QPointers turn null when their object is deleted, which is how the last part sees that
        // the quit freed the window and the services.
        QPointer<Services::WebSocket::WebSocketService> channel = app->webSocketService();
        QPointer<Services::System::UpdateService> updates = app->updateService();
        QVERIFY(channel && updates && app->webSocketEventHandler() && app->edcService() && app->awesome());
        QCOMPARE(authenticated.count(), 1);
        // Kept beyond the logout: later checks ask the server about this token and search the
        // files for it.
        const QString token = config->getAccessToken();
        QVERIFY(!token.isEmpty());

        // The channel connects asynchronously; QTRY_VERIFY runs the event loop until it is up or
        // the wait times out.
        QTRY_VERIFY(channel->isConnected());
        QCOMPARE(server.connectionCount(), 1);
        QTRY_VERIFY(updates->isPeriodicCheckActive());
        // Six hours: 6 * 3600 * 1000 = 21600000 ms.
        QCOMPARE(updates->periodicIntervalMs(), 21600000);
        QTRY_COMPARE(server.requestsTo(QStringLiteral("GET"), TemplatePath).size(), 1);
        // The server counts the request before the client has stored the reply, so the log line is
        // awaited before the store is read.
        QTRY_VERIFY(log.contains(QStringLiteral("Application::syncReceiptTemplateFromMiddleware - Template synced")));
        const QJsonDocument stored = QJsonDocument::fromJson(
            store->getValue(Config::Keys::SETTINGS_RECEIPT_TEMPLATE).toString().toUtf8());
        // Compared as JSON objects, so key order and spacing in the stored text do not matter.
        QCOMPARE(stored.object(), server.store().value(QStringLiteral("receipt_template")).toObject());
        const Services::Config::SettingsService settingsService(config);
        QVERIFY(Services::Print::ReceiptTemplateManager::loadTemplate(&settingsService)
                == Services::Print::ReceiptTemplate::fromJson(stored.object()));
        // If the synced template equalled the default, a loader that ignored the store would pass
        // the check above as well.
        QVERIFY(Services::Print::ReceiptTemplateManager::loadTemplate(&settingsService)
                != Services::Print::ReceiptTemplate::getDefault());
        // The pattern has to match a whole line, hence the .* at both ends; the smaller index is
        // the earlier line.
        QVERIFY(log.lines().indexOf(QRegularExpression(QStringLiteral(".*Starting WebSocket after successful login.*")))
                < log.lines().indexOf(QRegularExpression(QStringLiteral(".*Application::syncReceiptTemplateFromMiddleware - Template synced.*"))));

        // --- pushed master-data events: only the receipt template reloads, once,
        // and the next document is laid out by the changed template
        QJsonObject changed = server.store().value(QStringLiteral("receipt_template")).toObject();
        changed.insert(QStringLiteral("charWidth"), 42);
        server.store().insert(QStringLiteral("receipt_template"), changed);
        // Changing the server's store alone must not reach the client; otherwise the 42 seen later
        // would not prove that the push caused the reload.
        QVERIFY(Services::Print::ReceiptTemplateManager::loadTemplate(&settingsService).charWidth != 42);
        QSignalSpy finished(&server, &Server::requestFinished);
        // Of the three events one names another model and two name the receipt template in
        // different case. Together they may raise the request count only from 1 to 2.
        server.pushEvent({{QStringLiteral("type"), QStringLiteral("masterdata.update")},
                          {QStringLiteral("data"), QVariantMap{{QStringLiteral("model"), QStringLiteral("product.template")}}}});
        server.pushEvent({{QStringLiteral("type"), QStringLiteral("masterdata.update")},
                          {QStringLiteral("data"), QVariantMap{{QStringLiteral("model"), QStringLiteral("RECEIPT_TEMPLATE")}}}});
        server.pushEvent({{QStringLiteral("type"), QStringLiteral("masterdata.update")},
                          {QStringLiteral("data"), QVariantMap{{QStringLiteral("model"), QStringLiteral("receipt_template")}}}});
        QTRY_COMPARE(server.requestsTo(QStringLiteral("GET"), TemplatePath).size(), 2);
        QTRY_VERIFY(log.contains(QStringLiteral("Type=RECEIPT_TEMPLATE")));
        // wait() returns false when no request finishes within 300 ms. That gives a surplus reload
        // time to show up before the count is taken again.
        QVERIFY(!finished.wait(300)); // nothing further arrives
        QCOMPARE(server.requestsTo(QStringLiteral("GET"), TemplatePath).size(), 2);
        QCOMPARE(Services::Print::ReceiptTemplateManager::loadTemplate(&settingsService).charWidth, 42);

        // --- logout stops the channel; the login dialog that follows is closed
        responder.reject();
        // The rejection has to be queued before this call, because logging out brings up the login
        // dialog again.
        auth->logout();
        // The count runs from the start of the responder: the first dialog was the login, the
        // second follows the logout.
        QVERIFY(responder.waitForShown(2));
        QTRY_COMPARE(server.connectionCount(), 0);
        QVERIFY(!channel->isConnected());
        QVERIFY(!server.userForToken(token).has_value());

        // --- quit clean-up while logged in again
        auth->login(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        // This login skips the dialog and is complete on return, so the token can be read at once.
        const QString secondToken = config->getAccessToken();
        QVERIFY(!secondToken.isEmpty());
        // The same channel object connects again, so the service outlives a logout and is reused
        // by the next login.
        QTRY_VERIFY(channel->isConnected());
        // Without clearing, the "Stopping WebSocket" line of the earlier logout would be found
        // below and hide a quit that never logged out.
        log.clear();
        // The program's window belongs to Application: the quit takes it down
        // first, so its tabs' timers and its login never run on a freed store.
        app->setMainWindow(window);
        // The window, the services and the login must be gone when this returns; the checks on
        // them do not wait.
        Core::Application::shutdown();
        QVERIFY(window.isNull());
        // Both prepared answers have met their dialog, and none is left for a dialog that never
        // came.
        QCOMPARE(responder.pending(), 0);

        QVERIFY(!server.userForToken(secondToken).has_value()); // the login ended at the middleware
        QVERIFY(channel.isNull());
        QVERIFY(updates.isNull());
        const QStringList lines = log.lines();
        // Gives the index of the first line containing the text, or -1 when there is none.
        const auto at = [&lines](const QString &text) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines.at(i).contains(text))
                    return i;
            return -1;
        };
        const int stopped = at(QStringLiteral("Stopping WebSocket after logout"));
        const int usbReleased = at(QStringLiteral("USB Printer Service destroyed"));
        // The two conditions also cover missing lines: with stopped = 3 and usbReleased = -1 the
        // second one fails. The whole log is printed on failure.
        QVERIFY2(stopped >= 0 && usbReleased > stopped, qPrintable(lines.join(QLatin1Char('\n'))));
        QTRY_COMPARE(server.connectionCount(), 0);

        // Nothing of the login reached the settings file or the log.
        QFile file(QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).fileName());
        // The file must open, because an unread, empty buffer would pass the "does not contain"
        // checks below.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        QVERIFY(!contents.contains(token.toUtf8()) && !contents.contains(secondToken.toUtf8()));
        QVERIFY(!contents.contains("kasir1-demo"));
        QDir logs(Utils::Logger::logFolder());
        const QStringList logFiles = logs.entryList({QStringLiteral("tillora-*.log")}, QDir::Files);
        // With no log file the loop would run zero times and check nothing.
        QVERIFY(!logFiles.isEmpty());
        for (const QString &name : logFiles) {
            QFile logFile(logs.filePath(name));
            QVERIFY(logFile.open(QIODevice::ReadOnly));
            const QByteArray text = logFile.readAll();
            QVERIFY(!text.contains(token.toUtf8()) && !text.contains(secondToken.toUtf8()));
            QVERIFY(!text.contains("kasir1-demo"));
        }
    }
};

// This main creates a QApplication, which the window and the dialogs need.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
