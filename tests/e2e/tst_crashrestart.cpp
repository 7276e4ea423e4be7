// The real tillora executable on a virtual X display, driven with key events
// only, killed with SIGKILL in the middle of a sale and started again: the
// sale comes back whole under its receipt number and is recorded once.
// Skipped where Xvfb or xdotool is missing.
#include "devmiddleware/devmiddleware.h"
#include "support/printstandins.h"
#include "support/testenvironment.h"
#include "support/xsession.h"

#include <QtTest>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

using Tillora::DevMiddleware::Server;
using Tillora::Test::PrintStandIns;
using Tillora::Test::XSession;

namespace {

// Items no demo program touches, so the restored lines are the scanned ones.
const QString kAirMineral = QStringLiteral("8991074100494"); // Rp 4.000
const QString kIsotonik = QStringLiteral("8991074100845"); // Rp 7.500
const QString kSolds = QStringLiteral("/api/v1/solds");

QString program()
{
    return QStringLiteral(TILLORA_BINARY_DIR "/src/tillora");
}

// The first cashier tab's pending sale as the program keeps it on disk.
QJsonObject pendingSale()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Corvan/Tillora");
    QFile file(QDir(folder).filePath(QStringLiteral("pending_transaction_tab_0.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Barcode and quantity of every line of a pending sale or a stored sale.
QStringList linesOf(const QJsonArray &items, const QString &quantityKey)
{
    QStringList lines;
    for (const QJsonValue &v : items) {
        const QJsonObject line = v.toObject();
        lines << QStringLiteral("%1 x%2").arg(line.value(QStringLiteral("barcode")).toString())
                     .arg(line.value(quantityKey).toDouble());
    }
    return lines;
}

} // namespace

class TestCrashRestart : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    std::unique_ptr<PrintStandIns> m_printer;
    std::unique_ptr<XSession> m_x;
    std::unique_ptr<QProcess> m_tillora;
    QString m_shots;
    int m_shot = 0;

    void shoot(const QString &name)
    {
        m_x->screenshot(QDir(m_shots).filePath(QStringLiteral("%1-%2.png").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(name)));
    }

    bool startTillora()
    {
        m_tillora = std::make_unique<QProcess>();
        QProcessEnvironment env = m_x->environment();
        // The system's xkbcommon-x11 copies key names with strndup from X
        // replies that are not NUL-terminated: strict string checks would stop
        // every X program there, ours included.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
        m_tillora->setProcessEnvironment(env);
        m_tillora->setProcessChannelMode(QProcess::ForwardedChannels);
        m_tillora->start(program(), {});
        return m_tillora->waitForStarted(10000);
    }

    void killTillora()
    {
        m_tillora->kill(); // SIGKILL: nothing of the program's own shutdown runs
        QTRY_COMPARE_WITH_TIMEOUT(m_tillora->state(), QProcess::NotRunning, 10000);
        QCOMPARE(m_tillora->exitStatus(), QProcess::CrashExit);
    }

    // The login dialog as a cashier uses it: name, Enter, password, Enter.
    void logIn()
    {
        const QString login = m_x->waitForWindow(QStringLiteral("^Login - Tillora$"), 60000);
        QVERIFY2(!login.isEmpty(), "the login dialog did not show");
        QVERIFY(m_x->focus(login));
        shoot(QStringLiteral("login"));
        QVERIFY(m_x->type(QStringLiteral("kasir1")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY(m_x->type(QStringLiteral("kasir1-demo")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
    }

    QString mainWindow()
    {
        return m_x->waitForWindow(QStringLiteral("^Tillora$"), 30000);
    }

    int storedSales(const QString &number) const { return Tillora::Test::storedSales(*m_server, number); }

private slots:
    void initTestCase()
    {
        if (!XSession::toolsPresent())
            QSKIP("Xvfb or xdotool is not installed");
        if (!QFile::exists(program()))
            QSKIP("the tillora executable is not built");
        Tillora::Test::useApplicationIdentity();
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen(0));

        m_printer = std::make_unique<PrintStandIns>();
        m_printer->queues = {QStringLiteral("KasirPrinter")};
        m_printer->defaultQueue = QStringLiteral("KasirPrinter");
        // The program prints only to a queue CUPS knows, so here its receipts
        // go nowhere (the headless run checks them); the stand-in keeps a
        // real "lp" from being reached.
        m_printer->setLp();

        // The profile the program starts with, as the store's IT person sets it up.
        QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
        settings.setValue(QStringLiteral("backend/port"), m_server->port());
        settings.setValue(QStringLiteral("settings/printer_name"), QStringLiteral("KasirPrinter"));
        settings.setValue(QStringLiteral("settings/chunked_print_enabled"), false);
        settings.setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
        settings.sync();

        m_x = std::make_unique<XSession>();
        QVERIFY2(m_x->start(), "Xvfb did not start");
        m_shots = qEnvironmentVariable("TILLORA_E2E_SCREENSHOTS");
        if (m_shots.isEmpty())
            m_shots = QDir::home().filePath(QStringLiteral("screenshots"));
        QDir().mkpath(m_shots);
    }

    void cleanupTestCase()
    {
        if (m_tillora && m_tillora->state() != QProcess::NotRunning) {
            m_tillora->kill();
            m_tillora->waitForFinished(5000);
        }
        m_tillora.reset();
        m_x.reset();
        m_server.reset();
    }

    void killedAfterTwoScansRestoresAndPaysOnce()
    {
        QVERIFY(startTillora());
        logIn();
        QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Login - Tillora$")), 30000);
        const QString window = mainWindow();
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(m_x->focus(window));
        QVERIFY(m_x->type(QStringLiteral("2*") + kAirMineral));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().size(), 1, 20000);
        QVERIFY(m_x->type(kIsotonik));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().size(), 2, 20000);
        const QJsonObject before = pendingSale();
        const QString number = before.value(QStringLiteral("pos_reference")).toString();
        QVERIFY(number.startsWith(QStringLiteral("POS")));
        shoot(QStringLiteral("cart"));
        killTillora();
        QCOMPARE(storedSales(number), 0);

        QVERIFY(startTillora());
        logIn();
        const QString question = m_x->waitForWindow(QStringLiteral("^Restore Cart\\?$"), 30000);
        QVERIFY2(!question.isEmpty(), "no restore question after the restart");
        QVERIFY(m_x->focus(question));
        shoot(QStringLiteral("restore-question"));
        QVERIFY(m_x->key(QStringLiteral("Return"))); // "Restore" is the default
        QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Restore Cart\\?$")), 20000);

        const QString restored = mainWindow();
        QVERIFY(!restored.isEmpty());
        QVERIFY(m_x->focus(restored));
        shoot(QStringLiteral("restored-cart"));
        QVERIFY(m_x->key(QStringLiteral("F2")));
        const QString payment = m_x->waitForWindow(QStringLiteral("^Payment$"), 20000);
        QVERIFY2(!payment.isEmpty(), "F2 did not open the payment dialog");
        QVERIFY(m_x->focus(payment));
        QVERIFY(m_x->key(QStringLiteral("Tab"))); // from the method to the amount
        QVERIFY(m_x->key(QStringLiteral("ctrl+a")));
        QVERIFY(m_x->type(QStringLiteral("20000")));
        shoot(QStringLiteral("payment"));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        const QString success = m_x->waitForWindow(QStringLiteral("^Success$"), 30000);
        QVERIFY2(!success.isEmpty(), "no success box");
        shoot(QStringLiteral("success"));
        QVERIFY(m_x->focus(success));
        QVERIFY(m_x->key(QStringLiteral("Return")));

        // Recorded once, under the number of the sale before the crash, with its lines.
        QCOMPARE(storedSales(number), 1);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), kSolds).size(), 1);
        const QJsonObject sale = Tillora::Test::storedSale(*m_server, number);
        QCOMPARE(linesOf(sale.value(QStringLiteral("items")).toArray(), QStringLiteral("count")),
                 (QStringList{kAirMineral + QStringLiteral(" x2"), kIsotonik + QStringLiteral(" x1")}));
        QCOMPARE(sale.value(QStringLiteral("total")).toDouble(), 15500.0);
        QTRY_VERIFY_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().isEmpty(), 10000);
    }
};

QTEST_MAIN(TestCrashRestart)
#include "tst_crashrestart.moc"
