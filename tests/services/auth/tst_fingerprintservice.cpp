/*
 * Exercises a fingerprint service against a local HTTP server and checks what it reports through
 * signals. Before each test a new server starts, receives the hash of one API key, and the stored
 * backend key is cleared; afterwards the server is destroyed. A test sets the key and any scripted
 * reply first, attaches its spies, calls the service, then waits in the event loop for completion.
 * Backend tests also read the requests the server recorded. The configuration is a singleton
 * shared by all tests, so the key in it outlives any one of them.
 */
#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "services/auth/fingerprintservice.h"
#include "support/testenvironment.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Services::Auth::FingerprintService;

class TestFingerprintService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Server> m_server;
    const QString Path = QStringLiteral("/api/v1/fingerprints");
    // The raw key reaches the configuration only in rows that store it; the server gets its
    // SHA-256 in hex, so both sides must derive from this constant.
    const QByteArray Key = QByteArrayLiteral("fp-test-key-4b1c");

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        // Qt Test calls init before every data row too, so each row starts with no recorded
        // requests and no scripted reply left from the row before.
        m_server = std::make_unique<Server>();
        // Port 0 lets the system pick a free port, which is why tests take the address from url().
        // If this check fails, Qt Test does not run the test function.
        QVERIFY(m_server->listen(0));
        // Only the digest of a key is kept by the middleware.
        m_server->store().insert(
            QStringLiteral("api_keys"),
            QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("test")},
                                   {QStringLiteral("sha256"),
                                    QString::fromLatin1(QCryptographicHash::hash(Key, QCryptographicHash::Sha256).toHex())}}});
        // Without this, a key stored by one backendTest row would still be set in the next test.
        ConfigManager::instance()->setBackendApiKey(QString());
    }

    void cleanup()
    {
        m_server.reset();
    }

    void readersAreFixed()
    {
        FingerprintService service;
        QCOMPARE(service.getAvailableDevices(),
                 QStringList({QStringLiteral("DigitalPersona USB Reader"), QStringLiteral("Fingerprint Scanner (USB)")}));
        QVERIFY(service.isDeviceConnected(QStringLiteral("Fingerprint Scanner (USB)")));
        // Differs from a listed reader only in case, so the lookup has to be case-sensitive.
        QVERIFY(!service.isDeviceConnected(QStringLiteral("digitalpersona usb reader")));
        QVERIFY(!service.isDeviceConnected(QString()));
    }

    void deviceTest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("message");
        QTest::newRow("listed reader") << "DigitalPersona USB Reader" << true
                                       << "Device DigitalPersona USB Reader is connected and ready";
        QTest::newRow("unknown reader") << "Acme Finger" << false << "Device Acme Finger is not available";
    }
    void deviceTest()
    {
        QFETCH(QString, name);
        QFETCH(bool, ready);
        QFETCH(QString, message);
        FingerprintService service;
        // The spies must exist before testDevice is called, because the progress signal is emitted
        // before that call returns.
        QSignalSpy progress(&service, &FingerprintService::testProgress);
        QSignalSpy completed(&service, &FingerprintService::deviceTestCompleted);
        QSignalSpy error(&service, &FingerprintService::error);

        service.testDevice(name);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.first().first().toString(), QStringLiteral("Testing device: %1...").arg(name));
        QCOMPARE(completed.count(), 0); // finishes later, from the event loop
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.first().at(0).toBool(), ready);
        QCOMPARE(completed.first().at(1).toString(), message);
        // An unknown reader is reported twice with the same text: "Acme Finger" gives one
        // completion with false and one error, while a listed reader gives no error.
        QCOMPARE(error.count(), ready ? 0 : 1);
        if (!ready)
            QCOMPARE(error.first().first().toString(), message);
    }

    void backendTest_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<int>("scriptStatus"); // 0: the real route answers
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // %1: the URL tested

        QTest::newRow("valid key") << QString::fromLatin1(Key) << 0 << true
                                   << "Backend at %1 is reachable and API key is valid";
        QTest::newRow("no key: no header, 401") << "" << 0 << false << "Authentication failed: Invalid or missing API key";
        QTest::newRow("wrong key") << "fp-wrong" << 0 << false << "Authentication failed: Invalid or missing API key";
        // Of the statuses tried, 401 alone is a failure; 403 and 500 still prove that a server
        // answered, so success is true even though the key was not confirmed.
        QTest::newRow("403 counts as reachable") << QString::fromLatin1(Key) << 403 << true
                                                 << "Backend is reachable (HTTP 403)";
        QTest::newRow("500 counts as reachable") << QString::fromLatin1(Key) << 500 << true
                                                 << "Backend is reachable (HTTP 500)";
    }
    void backendTest()
    {
        QFETCH(QString, storedKey);
        QFETCH(int, scriptStatus);
        QFETCH(bool, success);
        QFETCH(QString, message);
        ConfigManager::instance()->setBackendApiKey(storedKey);
        if (scriptStatus)
            m_server->script(QStringLiteral("GET"), Path, ScriptedReply{scriptStatus, "{}"});

        FingerprintService service;
        QSignalSpy progress(&service, &FingerprintService::testProgress);
        QSignalSpy completed(&service, &FingerprintService::backendTestCompleted);
        service.testBackend(m_server->url());
        QCOMPARE(progress.count(), 1);
        QVERIFY(completed.wait(10000));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().at(0).toBool(), success);
        // The port is unknown when the table is built, so the row holds %1 and the URL is filled
        // in here. Messages without a placeholder skip arg(), which would otherwise print a Qt
        // warning.
        QCOMPARE(completed.first().at(1).toString(), message.contains(QLatin1String("%1")) ? message.arg(m_server->url()) : message);

        const auto sent = m_server->requestsTo(QStringLiteral("GET"), Path);
        // Exactly one request also rules out a silent retry after a 401 or 500.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("X-API-Key"), storedKey.toLatin1());
        // An empty key would also match a header sent with an empty value, so its absence is
        // checked by walking the raw header list, ignoring case as HTTP does.
        if (storedKey.isEmpty()) {
            bool present = false;
            for (const auto &h : sent.first().headers)
                present = present || h.first.compare("X-API-Key", Qt::CaseInsensitive) == 0;
            QVERIFY(!present);
        }
        // The key must not show up in the log. The empty key is left out because every text
        // contains the empty string.
        if (!storedKey.isEmpty())
            QVERIFY(!Tillora::Test::logText().contains(storedKey.toLatin1()));
    }

    void unreachableBackend()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        // Read before close(), since a server that is not listening reports port 0. Closing it
        // then leaves a port number where a connection should be refused.
        const quint16 closedPort = probe.serverPort();
        probe.close();

        FingerprintService service;
        QSignalSpy completed(&service, &FingerprintService::backendTestCompleted);
        service.testBackend(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        QVERIFY(completed.wait(10000));
        QCOMPARE(completed.first().at(0).toBool(), false);
        QCOMPARE(completed.first().at(1).toString(), QStringLiteral("Connection failed: Cannot reach backend server"));
    }

    void serviceGoneBeforeTheRequest()
    {
        // Allocated on the heap so that it can be destroyed while its test is still pending.
        auto *early = new FingerprintService;
        QSignalSpy earlyDone(early, &FingerprintService::backendTestCompleted);
        early->testBackend(m_server->url());
        // No event loop runs between testBackend and this delete, so the request has not gone out
        // yet.
        delete early;

        // A later test runs its own timer past the point where the first would have fired.
        FingerprintService later;
        QSignalSpy laterDone(&later, &FingerprintService::backendTestCompleted);
        later.testBackend(m_server->url());
        QVERIFY(laterDone.wait(10000));
        QCOMPARE(earlyDone.count(), 0);
        // The single request belongs to the later service; had the deleted one still sent its own,
        // this would be 2.
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), Path).size(), 1);
    }
};

// Provides an event loop without a GUI, which the timers and network replies here need.
QTEST_GUILESS_MAIN(TestFingerprintService)
#include "tst_fingerprintservice.moc"
