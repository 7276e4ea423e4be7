// The backend configuration dialog: what it refuses, the address its test
// calls, how it reads the middleware's answer, and the save.
#include "config/configmanager.h"
#include "config/settings.h"
#include "devmiddleware/devmiddleware.h"
#include "support/closedport.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"
#include "support/testkeys.h"
#include "support/tlsserver.h"
#include "ui/dialogs/configdialog.h"
#include "ui/widgets/configwidget.h"

#include <QtTest>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::Server;
using Tillora::UI::Dialogs::ConfigDialog;
using Tillora::UI::Widgets::ConfigWidget;

namespace {
// Used to pick the key tests out of the server's journal. The request counts below refer to this
// path.
const QString TestPath = QStringLiteral("/api/v1/api-keys/test");
const QString DemoKey = QStringLiteral("tillora-demo-api-key");
// The middleware does not know this key by itself; initTestCase() adds it as an inactive one.
const QString InactiveKey = QStringLiteral("retired-key-0001");
const QString Unreachable = QStringLiteral(
    "Connection failed: Cannot reach server. Please check:\n\u2022 URL and port are correct\n\u2022 Server is running\n"
    "\u2022 Firewall is not blocking the connection");

// Clicks the real button, found by its object name, so the wiring from button to test is covered
// as well. Renaming the button in the dialog breaks this helper.
void clickTest(ConfigDialog &dialog)
{
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("testButton")), Qt::LeftButton);
}
} // namespace

// The tests share one middleware and the program's single configuration object, so a stored value
// can outlive the test that set it. init() therefore empties the journal and points the
// configuration at the server again, and tests that care about other values set them first or
// compare against a snapshot. Some drive the visible dialog with mouse and keys; others call its
// methods directly, where no window is needed.
class TestConfigDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;

    static ConfigManager *config() { return ConfigManager::instance(); }

    // What the store holds for the four keys (absent keys as invalid variants).
    static QVariantList storedBackend()
    {
        // The order is fixed as URL, port, app id, key. The save test compares against a list in
        // this same order.
        QVariantList values;
        for (const char *key : {"backend/url", "backend/port", "backend/app_id", "backend/api_key"})
            values << config()->settings()->getValue(QLatin1String(key));
        return values;
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        // toArray() gives a copy, so appending to it changes nothing in the server until the
        // enlarged array is inserted back.
        QJsonArray keys = m_server->store().value(QStringLiteral("api_keys")).toArray();
        // The store holds a key as the hex text of its SHA-256 hash, not as plain text, so the key
        // is hashed the same way here. Being known but inactive is what earns it a 403 instead of
        // the 401 of an unknown key.
        keys.append(QJsonObject{
            {QStringLiteral("id"), 99},
            {QStringLiteral("name"), QStringLiteral("Retired key")},
            {QStringLiteral("active"), false},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(InactiveKey.toUtf8(), QCryptographicHash::Sha256).toHex())}});
        m_server->store().insert(QStringLiteral("api_keys"), keys);
    }

    void init()
    {
        // Tests that count requests or expect none rely on an empty journal at the start.
        m_server->clearJournal();
        Tillora::Test::pointConfigAt(m_server->port());
    }

    void cleanupTestCase() { m_server.reset(); }

    void formShowsTheStoredValues()
    {
        config()->setBackendAppId(QStringLiteral("app_kasir"));
        config()->setBackendApiKey(DemoKey);
        ConfigDialog dialog;
        ConfigWidget *form = dialog.configWidget();
        QCOMPARE(form->backendUrl(), QStringLiteral("http://127.0.0.1"));
        QCOMPARE(form->backendPort(), int(m_server->port()));
        QCOMPARE(form->appId(), QStringLiteral("app_kasir"));
        QCOMPARE(form->apiKey(), DemoKey);
        // The key is loaded into the field but shown masked.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("apiKeyEdit"))->echoMode(), QLineEdit::Password);
    }

    void refusedValuesAreNeitherTestedNorSaved_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("bare host name") << "localhost" << "Invalid URL format";
        QTest::newRow("empty") << "" << "Invalid URL format";
        QTest::newRow("scheme without host") << "http://" << "Invalid URL format";
        QTest::newRow("port in the url") << "http://127.0.0.1:9000"
                                         << "Enter the port in the Port field, not in the URL";
        QTest::newRow("port in an https url") << "https://pos.example.com:8443/"
                                              << "Enter the port in the Port field, not in the URL";
    }
    void refusedValuesAreNeitherTestedNorSaved()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        // Taken before the dialog exists, so writes made while it opens would show up in the
        // comparison too.
        const QVariantList before = storedBackend();
        ConfigDialog dialog;
        dialog.configWidget()->setBackendUrl(url);
        // Called directly on a dialog that is never shown, since the check of the values is what
        // matters here and not the button.
        dialog.onSave();
        QCOMPARE(dialog.configWidget()->errorText(), error);
        QVERIFY(dialog.configWidget()->isErrorVisible());
        QVERIFY(!dialog.configWidget()->isSuccessVisible());
        QCOMPARE(storedBackend(), before);

        dialog.onTestConnection();
        QCOMPARE(dialog.configWidget()->errorText(), error);
        // Proving that nothing was sent takes waiting: a request started after the dialog's delay
        // would have reached the journal within three times that delay.
        QTest::qWait(ConfigDialog::TestDelayMs * 3);
        QVERIFY(m_server->journal().isEmpty());
    }

    // The test goes where the program's calls will go with these values.
    void testAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("base");
        QTest::newRow("http with a trailing slash") << "http://10.0.0.5/" << 8000 << "http://10.0.0.5:8000";
        // The usual port of the scheme is left out: 80 for http here and 443 for https in the next
        // row. Any other port is written, as in the https row with 8000.
        QTest::newRow("http on port 80") << "http://10.0.0.5" << 80 << "http://10.0.0.5";
        QTest::newRow("https on 443") << "https://pos.example.com" << 443 << "https://pos.example.com";
        QTest::newRow("https on 8000") << "https://pos.example.com" << 8000 << "https://pos.example.com:8000";
        QTest::newRow("http with a path") << "http://10.0.0.5/pos" << 8000 << "http://10.0.0.5/pos:8000";
    }
    void testAddress()
    {
        QFETCH(QString, url);
        QFETCH(int, port);
        QFETCH(QString, base);
        ConfigDialog dialog;
        QCOMPARE(dialog.buildTestUrl(url, port), base);
    }

    void keyTestAgainstTheMiddleware_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::newRow("active key, 200") << DemoKey << false << true
                                         << "[OK] Connection successful! Server is reachable and API key is valid (HTTP 200)";
        QTest::newRow("unknown key, 401")
            << "sk_wrong" << false << false
            << "Authentication failed: Invalid or missing API key. Please check your API key.";
        QTest::newRow("no key, 401")
            << "" << false << false << "Authentication failed: Invalid or missing API key. Please check your API key.";
        QTest::newRow("inactive key, 403") << InactiveKey << false << false
                                           << "Access forbidden: API key may not have required permissions.";
        QTest::newRow("closed port") << DemoKey << true << false << Unreachable;
    }
    void keyTestAgainstTheMiddleware()
    {
        QFETCH(QString, key);
        QFETCH(bool, closedPort);
        QFETCH(bool, success);
        QFETCH(QString, text);
        Tillora::Test::LogCapture log;
        // A login token is put in place so that the checks below can prove it is neither sent
        // along with the key test nor logged.
        config()->setAccessToken(QStringLiteral("a-login-token-that-must-stay-home"));
        const QVariantList before = storedBackend();
        ConfigDialog dialog;
        ConfigWidget *form = dialog.configWidget();
        form->setApiKey(key);
        if (closedPort)
            form->setBackendPort(Tillora::Test::closedLoopbackPort());
        dialog.show();
        clickTest(dialog);
        // Checked right after the click, before the answer can be handled: the form or at least
        // the button must be locked while the test runs.
        QVERIFY(!form->isEnabled() || !dialog.findChild<QPushButton *>(QStringLiteral("testButton"))->isEnabled());
        // Waits for either outcome, so a wrong one fails at once in the comparison below instead
        // of running into the timeout.
        QTRY_VERIFY(form->isErrorVisible() || form->isSuccessVisible());
        QCOMPARE(form->isSuccessVisible(), success);
        QCOMPARE(success ? form->successText() : form->errorText(), text);
        QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("testButton"))->isEnabled());
        QCOMPARE(storedBackend(), before); // a test writes nothing
        // The token lives in the shared configuration and would otherwise still be there for the
        // following tests.
        config()->clearAccessToken();

        // With a closed port the request never reaches this server, so there are no headers to
        // look at.
        if (!closedPort) {
            const auto sent = m_server->requestsTo(QStringLiteral("GET"), TestPath);
            QCOMPARE(sent.size(), 1);
            QCOMPARE(QString::fromUtf8(sent.first().header("X-API-Key")), key);
            // Null means that the header is absent, which is different from a header sent with an
            // empty value. An empty key must lead to the former.
            QCOMPARE(sent.first().header("X-API-Key").isNull(), key.isEmpty()); // no header without a key
            QVERIFY(sent.first().header("Authorization").isEmpty());
        }
        // An empty text is found in any log, so the check makes sense only with a key.
        if (!key.isEmpty())
            QVERIFY(!log.contains(key));
        QVERIFY(!log.contains(QStringLiteral("a-login-token-that-must-stay-home")));
    }

    // A certificate the machine does not trust: the server was reached, and
    // the test says what is wrong instead of "Cannot reach server".
    void refusedCertificateIsNamed()
    {
        const Tillora::Test::TestTls tls = Tillora::Test::makeTestTls(); // its issuer is trusted nowhere
        Tillora::Test::TlsServer server(tls.server);
        ConfigDialog dialog;
        ConfigWidget *form = dialog.configWidget();
        form->setBackendUrl(QStringLiteral("https://localhost"));
        form->setBackendPort(server.port());
        dialog.show();
        clickTest(dialog);
        QTRY_VERIFY(form->isErrorVisible() || form->isSuccessVisible());
        QVERIFY(form->isErrorVisible());
        QCOMPARE(form->errorText(),
                 QStringLiteral("Secure connection refused: the server's certificate is not issued by a trusted "
                                "authority."));
        // The connection ended before any HTTP was sent, so the API key never left for a server
        // whose certificate was refused.
        QVERIFY(server.requestLines().isEmpty());
    }

    // The button says "(F5)": the key runs the same test, from any field, and
    // a second press while the test runs sends nothing more.
    void f5RunsTheTest()
    {
        ConfigDialog dialog;
        ConfigWidget *form = dialog.configWidget();
        form->setApiKey(DemoKey);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const int before = m_server->requestsTo(QStringLiteral("GET"), TestPath).size();
        auto *key = dialog.findChild<QLineEdit *>(QStringLiteral("apiKeyEdit"));
        // A text field has the focus, so this also shows that the field does not swallow F5.
        key->setFocus();
        QTest::keyClick(key, Qt::Key_F5);
        // Follows at once, while the first test is still running. The count below must rise by
        // one, not two.
        QTest::keyClick(key, Qt::Key_F5);
        QTRY_VERIFY(form->isSuccessVisible());
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), TestPath).size(), before + 1);
        QVERIFY(dialog.isVisible()); // a test neither saves nor closes
    }

    void otherStatusesSayTheServerAnswered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::newRow("204") << 204 << true
                             << "[OK] Connection successful! Server is reachable and API key is valid (HTTP 204)";
        // A 404 proves that a server answered but says nothing about the key, so the text leaves
        // out the claim that the key is valid. The rows for 301 and 500 drop "Connection
        // successful" as well.
        QTest::newRow("404") << 404 << true << "[OK] Connection successful! Server is reachable (HTTP 404)";
        QTest::newRow("301") << 301 << true << "[OK] Server is reachable (HTTP 301)";
        QTest::newRow("500") << 500 << true << "[OK] Server is reachable (HTTP 500)";
    }
    void otherStatusesSayTheServerAnswered()
    {
        QFETCH(int, status);
        QFETCH(bool, success);
        QFETCH(QString, text);
        // The mapping from status to result needs no server. The pair holds whether the test
        // counts as passed and the text to show.
        const auto result = ConfigDialog::testResultFor(status);
        QCOMPARE(result.first, success);
        QCOMPARE(result.second, text);
    }

    void saveWritesFourKeysAndClosesAfterHalfASecond_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Save button") << false;
        QTest::newRow("Ctrl+S") << true;
    }
    void saveWritesFourKeysAndClosesAfterHalfASecond()
    {
        QFETCH(bool, byKey);
        Tillora::Test::LogCapture log;
        ConfigDialog dialog;
        ConfigWidget *form = dialog.configWidget();
        form->setBackendUrl(QStringLiteral("https://pos.example.com"));
        form->setBackendPort(443);
        form->setAppId(QStringLiteral("app_kasir2"));
        form->setApiKey(QStringLiteral("sk_secret_value"));
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        // open() returns at once, unlike exec(), so the test can go on and act on the dialog.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QElapsedTimer clock;
        clock.start();
        if (byKey)
            QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        else
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        QCOMPARE(form->successText(), QStringLiteral("Settings saved successfully!"));
        // The values are in the store as soon as the success text shows, before the dialog closes.
        // The port is kept as a number.
        QCOMPARE(storedBackend(), (QVariantList{QStringLiteral("https://pos.example.com"), 443,
                                                QStringLiteral("app_kasir2"), QStringLiteral("sk_secret_value")}));
        // Not closed yet: the success text has to stay readable for a moment.
        QCOMPARE(accepted.count(), 0);
        QVERIFY(accepted.wait(2000));
        // The clock started before the key or click, so the dialog's half second lies within the
        // measured time. The limit of 450 ms leaves 50 ms for timer inaccuracy.
        QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!log.contains(QStringLiteral("sk_secret_value")));
        // The save has to reach the settings file, not just the values held in memory.
        QVERIFY(!Tillora::Test::settingsFileText().isEmpty());
    }

    void escapeRejects()
    {
        ConfigDialog dialog;
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Escape gives the rejected result and hides the dialog, which a caller can tell apart
        // from a save.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
};

// As the class with Q_OBJECT is defined in this .cpp, its moc output must be included after it.
QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
