// The real tillora executable on a virtual X display, driven with key events
// only, against the development middleware, a BCA terminal simulator on
// loopback and a receipt printer behind a private CUPS scheduler: a cash sale
// killed with SIGKILL after two scans and finished after the restart, a card
// sale, a card sale killed after the terminal approved while the middleware
// held back its reply, card sales (single and split) killed after the
// approval and before Pay, help and the session close. Everything is checked
// where the cashier (screenshots), the printer (decoded job bytes), the
// middleware and the terminal see it. Skipped where Xvfb, xdotool or cupsd
// is missing.
#include "devmiddleware/devmiddleware.h"
#include "support/escposdecoder.h"
#include "support/receiptqueue.h"
#include "support/testenvironment.h"
#include "support/xsession.h"
#include "terminal-sim/simulator.h"

#include <QtTest>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Test::DecodedReceipt;
using Tillora::Test::EscPosDecoder;
using Tillora::Test::EscPosEvent;
using Tillora::Test::ReceiptQueue;
using Tillora::Test::XSession;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

// Items no demo program touches, so the restored lines are the scanned ones.
const QString kAirMineral = QStringLiteral("8991074100494"); // Rp 4.000
const QString kIsotonik = QStringLiteral("8991074100845"); // Rp 7.500
// A demo program, the flash sale, takes Rp 1.500 off each can.
const QString kKopiSusu = QStringLiteral("8991074100777"); // Rp 8.500
const QString kSolds = QStringLiteral("/api/v1/solds");
const QString kCardNumber = QStringLiteral("4556737586899855"); // the simulator's card
const QStringList kDemoSecrets{QStringLiteral("kasir1-demo"), QStringLiteral("spv1-demo"),
                               QStringLiteral("tillora-demo-api-key")};

QString program()
{
    return QStringLiteral(TILLORA_BINARY_DIR "/src/tillora");
}

// The first cashier tab's pending sale as the program keeps it on disk.
QJsonObject pendingSale()
{
    return Tillora::Test::pendingSaleFile(0);
}

// Barcode and quantity of every line of a pending sale or a stored sale.
QStringList linesOf(const QJsonArray &items, const QString &quantityKey)
{
    QStringList lines;
    for (const QJsonValue &v : items) {
        const QJsonObject line = v.toObject();
        if (line.value(QStringLiteral("is_reward_line")).toBool())
            continue;
        lines << QStringLiteral("%1 x%2").arg(line.value(QStringLiteral("barcode")).toString())
                     .arg(line.value(quantityKey).toDouble());
    }
    return lines;
}

} // namespace

// A checking helper failed: the calling test stops there.
#define TILLORA_RETURN_IF_FAILED()                                                                                     \
do {                                                                                                               \
    if (QTest::currentTestFailed())                                                                                \
        return;                                                                                                    \
} while (false)

class TestCrashRestart : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    std::unique_ptr<Simulator> m_terminal;
    std::unique_ptr<ReceiptQueue> m_printer;
    std::unique_ptr<XSession> m_x;
    std::unique_ptr<QProcess> m_tillora;
    QString m_shots;
    int m_shot = 0;
    QByteArray m_keptSaleFile; // the pending file while it held an approved payment

    void shoot(const QString &name)
    {
        m_x->screenshot(QDir(m_shots).filePath(QStringLiteral("%1-%2.png").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(name)));
    }

    // The jobs printed since `from`, decoded; each one also drawn next to the screenshots.
    QList<DecodedReceipt> jobsFrom(int from, const QString &name)
    {
        QList<DecodedReceipt> decoded;
        const QList<QByteArray> jobs = m_printer->jobs();
        for (int i = from; i < jobs.size(); ++i) {
            decoded << EscPosDecoder::decode(jobs.at(i));
            EscPosDecoder::savePng(decoded.last(), 48,
                                   QDir(m_shots).filePath(QStringLiteral("%1-%2-job%3.png")
                                                              .arg(m_shot, 2, 10, QLatin1Char('0')).arg(name).arg(i + 1)));
        }
        return decoded;
    }

    bool startTillora()
    {
        m_tillora = std::make_unique<QProcess>();
        QProcessEnvironment env = m_printer->environment(m_x->environment());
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
    void logIn(bool shot = true)
    {
        const QString login = m_x->waitForWindow(QStringLiteral("^Login - Tillora$"), 60000);
        QVERIFY2(!login.isEmpty(), "the login dialog did not show");
        QVERIFY(m_x->focus(login));
        if (shot)
            shoot(QStringLiteral("login"));
        QVERIFY(m_x->type(QStringLiteral("kasir1")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY(m_x->type(QStringLiteral("kasir1-demo")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
    }

    // Killed, the middleware's scripts dropped, started again and logged in.
    void restartWithoutScripts()
    {
        killTillora();
        TILLORA_RETURN_IF_FAILED();
        m_server->clearScripts();

        QVERIFY(startTillora());
        logIn(false);
    }

    QString mainWindow()
    {
        return m_x->waitForWindow(QStringLiteral("^Tillora$"), 30000);
    }

    // The main window with the keyboard focus, back from a dialog.
    void focusMainWindow()
    {
        const QString window = mainWindow();
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(m_x->focus(window));
    }

    // The first window with the title, given the keyboard focus; false on time-out.
    bool focusWindow(const QString &titlePattern, int timeoutMs = 30000)
    {
        const QString id = m_x->waitForWindow(titlePattern, timeoutMs);
        return !id.isEmpty() && m_x->focus(id);
    }

    // Types the entry and Enter; unless told otherwise, returns once the tab has evaluated the
    // promotions for it. The line is in the pending file before that lookup, and a key such as F2
    // that comes while the tab still waits for it is ignored.
    void scan(const QString &entry, bool waitForEvaluation = true)
    {
        const int evaluated = evaluationsLogged();
        QVERIFY(m_x->type(entry));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        if (waitForEvaluation)
            QTRY_VERIFY_WITH_TIMEOUT(evaluationsLogged() > evaluated, 20000);
    }

    static int evaluationsLogged()
    {
        return int(Tillora::Test::logText().count("Promotion evaluated (client-side)"));
    }

    // How often the program's log says a payment dialog took a terminal approval.
    static int approvalsLogged()
    {
        return int(Tillora::Test::logText().count("PaymentDialog - Terminal payment approved"));
    }

    // F2, the card method (one Ctrl+Down from cash), Alt+E to the terminal;
    // shot while the terminal works (its answer is scripted to take a while),
    // and once the dialog took the approval (Pay has the focus then).
    void payOnTheTerminal(const QString &shotName)
    {
        const int framesBefore = m_terminal->framesReceived().size();
        const int approvalsBefore = approvalsLogged();
        const int chargesBefore = m_terminal->chargeCount();
        QVERIFY(m_x->key(QStringLiteral("F2")));
        QVERIFY2(focusWindow(QStringLiteral("^Payment$"), 20000), "F2 did not open the payment dialog");
        QVERIFY(m_x->key(QStringLiteral("Tab"))); // from the method to the amount: Ctrl+Down moves the method there
        QVERIFY(m_x->key(QStringLiteral("ctrl+Down")));
        shoot(QStringLiteral("payment-card"));
        QVERIFY(m_x->key(QStringLiteral("alt+e")));
        QTRY_VERIFY_WITH_TIMEOUT(m_terminal->framesReceived().size() > framesBefore, 20000);
        shoot(shotName);
        QTRY_COMPARE_WITH_TIMEOUT(m_terminal->chargeCount(), chargesBefore + 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(approvalsLogged(), approvalsBefore + 1, 20000);
        shoot(shotName + QStringLiteral("-approved"));
    }

    // F1, the member found by name (one found: taken at once; more: the first, with Down and Enter).
    void chooseMember()
    {
        const int searches = m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/members/search")).size();
        QVERIFY(m_x->key(QStringLiteral("F1")));
        QVERIFY2(focusWindow(QStringLiteral("^Search Customer$")), "F1 did not open the member search");
        QVERIFY(m_x->type(QStringLiteral("Siti")));
        shoot(QStringLiteral("member-search"));
        QVERIFY(m_x->key(QStringLiteral("Return"))); // one member found: taken at once
        QTRY_VERIFY_WITH_TIMEOUT(
            m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/members/search")).size() > searches, 20000);
        QTest::qWait(500); // the results reach the list
        if (m_x->windowShown(QStringLiteral("^Search Customer$"))) { // more than one found: the first is taken
            QVERIFY(m_x->key(QStringLiteral("Down")));
            QVERIFY(m_x->key(QStringLiteral("Return")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Search Customer$")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSale().value(QStringLiteral("customer_id")).toInt(), 1, 20000);
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        QTest::qWait(500);
        shoot(QStringLiteral("member-chosen"));
    }

    // A record of a section of the middleware's store by its id.
    QJsonObject storeRecord(const QString &section, int id) const
    {
        for (const QJsonValue &v : m_server->store().value(section).toArray()) {
            if (v.toObject().value(QStringLiteral("id")).toInt() == id)
                return v.toObject();
        }
        return {};
    }

    int storedSales(const QString &number) const { return Tillora::Test::storedSales(*m_server, number); }

    // Closing reports printed so far (a job that holds "Setoran Kasir").
    int closingReports() const
    {
        int reports = 0;
        for (const QByteArray &job : m_printer->jobs())
            reports += EscPosDecoder::decode(job).joined().contains(QStringLiteral("Setoran Kasir"));
        return reports;
    }

    // The program's mark of a close it has not seen through.
    static QString closeMarkPath()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .filePath(QStringLiteral("pending_session_close.json"));
    }

    // From the cashier screen: F12, Alt+T in the confirmation, the counted
    // cash typed, Enter, spv1 approves. Returns once the approval is sent.
    void closeFromF12(const QString &countedCash)
    {
        QVERIFY(m_x->key(QStringLiteral("F12")));
        QVERIFY2(focusWindow(QStringLiteral("^Konfirmasi Tutup Sesi$")), "F12 did not ask to close the session");
        QVERIFY(m_x->key(QStringLiteral("alt+t")));
        QVERIFY2(focusWindow(QStringLiteral("^Close Session$")), "the session close dialog did not show");
        QVERIFY(m_x->key(QStringLiteral("ctrl+a")));
        QVERIFY(m_x->type(countedCash));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY2(focusWindow(QStringLiteral("^Manager Approval Required$")), "the close asked no manager");
        QVERIFY(m_x->type(QStringLiteral("spv1")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY(m_x->type(QStringLiteral("spv1-demo")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
    }

    // A session of machine 1 open on the middleware, as the store opens one for the next shift.
    void openSession(int id)
    {
        QJsonArray sessions = m_server->store().value(QStringLiteral("sessions")).toArray();
        QJsonObject session = storeRecord(QStringLiteral("sessions"), 101);
        for (int i = 0; i < sessions.size(); ++i) { // the machine's earlier shift is over
            QJsonObject earlier = sessions.at(i).toObject();
            if (earlier.value(QStringLiteral("machine_id")).toInt() == 1 && earlier.value(QStringLiteral("status")).toInt() == 0) {
                earlier.insert(QStringLiteral("status"), 1);
                sessions[i] = earlier;
            }
        }
        for (const char *key : {"closed_at", "closing_balance", "transaction_count", "transaction_total",
                                "total_rounding", "theoretical_revenue", "payment_summaries", "sales_breakdown"})
            session.remove(QLatin1String(key));
        session.insert(QStringLiteral("id"), id);
        session.insert(QStringLiteral("status"), 0);
        session.insert(QStringLiteral("opening_balance"), 100000.0);
        session.insert(QStringLiteral("opened_at"), QDateTime::currentDateTime().toOffsetFromUtc(25200).toString(Qt::ISODate));
        sessions.append(session);
        m_server->store().insert(QStringLiteral("sessions"), sessions);
    }

private slots:
    void initTestCase()
    {
        if (!XSession::toolsPresent())
            QSKIP("Xvfb or xdotool is not installed");
        if (!ReceiptQueue::toolsPresent())
            QSKIP("cupsd or lp is not installed (scripts/setup installs them)");
        if (!QFile::exists(program()))
            QSKIP("the tillora executable is not built");
        Tillora::Test::useApplicationIdentity();
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen(0));

        m_terminal = std::make_unique<Simulator>(Simulator::Bank::Bca);
        QVERIFY(m_terminal->start(Simulator::Link::Tcp));
        // The card wait stays on the screen long enough to be seen.
        m_terminal->setDefaultScript(RequestScript::approve(1500));

        m_printer = std::make_unique<ReceiptQueue>();
        QVERIFY2(m_printer->start(), m_printer->errorLog().constData());

        // The profile the program starts with, as the store's IT person sets it up.
        {
            QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
            settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
            settings.setValue(QStringLiteral("backend/port"), m_server->port());
            settings.setValue(QStringLiteral("settings/printer_name"), m_printer->queue());
            settings.setValue(QStringLiteral("settings/chunked_print_enabled"), false);
            settings.setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
        }
        Tillora::Test::storeTcpTerminals({{QStringLiteral("BCA"), m_terminal->tcpPort()}});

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
        m_printer.reset();
        m_terminal.reset();
        m_server.reset();
    }

    void killedAfterTwoScansRestoresAndPaysOnce()
    {
        QVERIFY(startTillora());
        logIn();
        TILLORA_RETURN_IF_FAILED();
        QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Login - Tillora$")), 30000);
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        scan(QStringLiteral("2*") + kAirMineral);
        TILLORA_RETURN_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().size(), 1, 20000);
        scan(kIsotonik);
        TILLORA_RETURN_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().size(), 2, 20000);
        const QJsonObject before = pendingSale();
        const QString number = before.value(QStringLiteral("pos_reference")).toString();
        QVERIFY(number.startsWith(QStringLiteral("POS")));
        shoot(QStringLiteral("cart"));
        killTillora();
        TILLORA_RETURN_IF_FAILED();
        QCOMPARE(storedSales(number), 0);

        QVERIFY(startTillora());
        logIn(false);
        TILLORA_RETURN_IF_FAILED();
        QVERIFY2(focusWindow(QStringLiteral("^Restore Cart\\?$")), "no restore question after the restart");
        shoot(QStringLiteral("restore-question"));
        QVERIFY(m_x->key(QStringLiteral("Return"))); // "Restore" is the default
        QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Restore Cart\\?$")), 20000);

        focusMainWindow();

        TILLORA_RETURN_IF_FAILED();
        // The same lines under the same number, and the sale goes on: a can the flash sale discounts.
        QCOMPARE(pendingSale().value(QStringLiteral("pos_reference")).toString(), number);
        QCOMPARE(Tillora::Test::scannedLines(pendingSale()), Tillora::Test::scannedLines(before));
        scan(QStringLiteral("3*") + kKopiSusu);
        TILLORA_RETURN_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(Tillora::Test::scannedLines(pendingSale()).size(), 3, 20000);
        shoot(QStringLiteral("restored-cart-and-promotion"));
        chooseMember();
        TILLORA_RETURN_IF_FAILED();
        const int jobsBefore = m_printer->jobs().size();
        QVERIFY(m_x->key(QStringLiteral("F2")));
        QVERIFY2(focusWindow(QStringLiteral("^Payment$"), 20000), "F2 did not open the payment dialog");
        QVERIFY(m_x->key(QStringLiteral("Tab"))); // from the method to the amount
        QVERIFY(m_x->key(QStringLiteral("ctrl+a")));
        QVERIFY(m_x->type(QStringLiteral("50000")));
        shoot(QStringLiteral("payment-cash"));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY2(focusWindow(QStringLiteral("^Success$")), "no success box");
        shoot(QStringLiteral("success-cash"));
        QVERIFY(m_x->key(QStringLiteral("Return")));

        // Recorded once, under the number of the sale before the crash, with its lines.
        QCOMPARE(storedSales(number), 1);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), kSolds).size(), 1);
        const QJsonObject sale = Tillora::Test::storedSale(*m_server, number);
        QCOMPARE(linesOf(sale.value(QStringLiteral("items")).toArray(), QStringLiteral("count")),
                 (QStringList{kAirMineral + QStringLiteral(" x2"), kIsotonik + QStringLiteral(" x1"),
                              kKopiSusu + QStringLiteral(" x3")}));
        // 15.500 + 3 x 8.500 - 3 x 1.500
        QCOMPARE(sale.value(QStringLiteral("total")).toDouble(), 36500.0);
        QCOMPARE(sale.value(QStringLiteral("payment")).toDouble(), 50000.0);
        QCOMPARE(sale.value(QStringLiteral("customer_id")).toInt(), 1);
        // The member earned the sale's points.
        QCOMPARE(sale.value(QStringLiteral("loyalty_points_earned")).toObject().value(QStringLiteral("points")).toInt(), 41);
        QCOMPARE(storeRecord(QStringLiteral("members"), 1).value(QStringLiteral("loyalty_points")).toInt(), 1250 + 41);
        QTRY_VERIFY_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().isEmpty(), 10000);

        // The printer: the drawer opens first, then the receipt of the restored sale.
        QTRY_VERIFY_WITH_TIMEOUT(m_printer->jobs().size() >= jobsBefore + 2, 20000);
        const QList<DecodedReceipt> jobs = jobsFrom(jobsBefore, QStringLiteral("cash"));
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(0).eventsOf(EscPosEvent::Drawer).size(), 1);
        QVERIFY(jobs.at(0).nonBlankTexts().isEmpty());
        const DecodedReceipt &receipt = jobs.at(1);
        QVERIFY2(receipt.problems.isEmpty(), qPrintable(receipt.problems.join(QLatin1Char('\n'))));
        const QString text = receipt.joined();
        for (const QString &expected : {number, QStringLiteral("Air Mineral 600 ml"), QStringLiteral("Minuman Isotonik 500 ml"),
                                        QStringLiteral("36.500"), QStringLiteral("50.000"), QStringLiteral("13.500"),
                                        QStringLiteral("Tunai")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
        // The flash sale's saving and the member block.
        for (const QString &expected : {QStringLiteral("M0001"), QStringLiteral("Siti Rahmawati")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
        const int saving = receipt.indexOf(QStringLiteral("HEMAT"));
        QVERIFY2(saving >= 0 && receipt.texts().at(saving).trimmed().endsWith(QStringLiteral("(4.500)")), qPrintable(text));
        const int earned = receipt.indexOf(QStringLiteral("Point Transaksi"));
        QVERIFY2(earned >= 0 && receipt.texts().at(earned).trimmed().endsWith(QStringLiteral("+41")), qPrintable(text));
        const int balance = receipt.indexOf(QStringLiteral("Total Point"));
        QVERIFY2(balance >= 0 && receipt.texts().at(balance).trimmed().endsWith(QStringLiteral("1291")), qPrintable(text));
        QVERIFY2(receipt.indexOf(QStringLiteral("2 x")) >= 0 || receipt.indexOf(QStringLiteral("2x")) >= 0, qPrintable(text));
        QVERIFY(!receipt.eventsOf(EscPosEvent::Cut).isEmpty() || !receipt.eventsOf(EscPosEvent::PartialCut).isEmpty());
    }

    void cardSaleOnTheTerminal()
    {
        QVERIFY(m_tillora && m_tillora->state() == QProcess::Running);
        const int chargesBefore = m_terminal->chargeCount();
        const int jobsBefore = m_printer->jobs().size();
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        scan(kIsotonik);
        TILLORA_RETURN_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().size(), 1, 20000);
        const QString number = pendingSale().value(QStringLiteral("pos_reference")).toString();
        QVERIFY(number.startsWith(QStringLiteral("POS")));

        payOnTheTerminal(QStringLiteral("card-wait"));
        TILLORA_RETURN_IF_FAILED();
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY2(focusWindow(QStringLiteral("^Success$")), "no success box after the card payment");
        shoot(QStringLiteral("success-card"));
        QVERIFY(m_x->key(QStringLiteral("Return")));

        QCOMPARE(m_terminal->chargeCount(), chargesBefore + 1);
        QCOMPARE(m_terminal->requests().last().amount, 7500);
        QCOMPARE(storedSales(number), 1);
        const QJsonObject sale = Tillora::Test::storedSale(*m_server, number);
        QCOMPARE(sale.value(QStringLiteral("payment_method_id")).toInt(), 2);
        QCOMPARE(sale.value(QStringLiteral("payment")).toDouble(), 7500.0);
        const QJsonArray lines = sale.value(QStringLiteral("payment_lines")).toArray();
        QCOMPARE(lines.size(), 1);
        const QString approval = lines.first().toObject().value(QStringLiteral("approval_code")).toString();
        QVERIFY(!approval.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(m_printer->jobs().size() > jobsBefore, 20000);
        QTest::qWait(500); // a second job of the same sale would follow at once
        QString text;
        for (const DecodedReceipt &job : jobsFrom(jobsBefore, QStringLiteral("card"))) {
            QVERIFY2(job.problems.isEmpty(), qPrintable(job.problems.join(QLatin1Char('\n'))));
            text += job.joined() + QLatin1Char('\n');
        }
        for (const QString &expected : {number, QStringLiteral("BCA Debit"), QStringLiteral("7.500"),
                                        QStringLiteral("xxxx-") + kCardNumber.right(4)})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
        QVERIFY2(!text.contains(kCardNumber), "the full card number was printed");
    }

    // The terminal approved, the middleware stored the sale but its reply
    // never came; the program is killed while it waits. After the restart the
    // kept payment comes back with the cart locked, and F2 resends it: one
    // charge at the terminal, one sale at the middleware.
    void killedAfterTheTerminalApprovedWhileTheReplyIsHeld()
    {
        QVERIFY(m_tillora && m_tillora->state() == QProcess::Running);
        const int chargesBefore = m_terminal->chargeCount();
        const int postsBefore = m_server->requestsTo(QStringLiteral("POST"), kSolds).size();
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        scan(QStringLiteral("2*") + kIsotonik);
        TILLORA_RETURN_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().size(), 1, 20000);
        const QString number = pendingSale().value(QStringLiteral("pos_reference")).toString();
        QVERIFY(number.startsWith(QStringLiteral("POS")));

        ScriptedReply held;
        held.runRoute = true; // stored at the middleware, the reply never sent
        held.silent = true;
        held.times = 1;
        m_server->script(QStringLiteral("POST"), kSolds, held);
        payOnTheTerminal(QStringLiteral("card-wait-held"));
        TILLORA_RETURN_IF_FAILED();
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo(QStringLiteral("POST"), kSolds).size(), postsBefore + 1, 20000);
        QCOMPARE(storedSales(number), 1);
        // The approved payment was on disk before the request went out.
        QVERIFY(pendingSale().contains(QStringLiteral("held_sale")));
        m_keptSaleFile = QJsonDocument(pendingSale()).toJson();
        shoot(QStringLiteral("waiting-for-middleware"));
        restartWithoutScripts();
        TILLORA_RETURN_IF_FAILED();
        // An approved payment is not the cashier's to drop: no question, the cart comes back locked.
        QVERIFY2(focusWindow(QStringLiteral("^Transaksi Terkunci$")), "the kept payment was not announced");
        QVERIFY(!m_x->windowShown(QStringLiteral("^Restore Cart\\?$")));
        shoot(QStringLiteral("restored-locked"));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        // The cart is locked: a scan is refused with the same notice.
        scan(kAirMineral, false);
        TILLORA_RETURN_IF_FAILED();
        QVERIFY2(focusWindow(QStringLiteral("^Transaksi Terkunci$")), "a scan was taken into the locked cart");
        shoot(QStringLiteral("locked-scan-refused"));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        shoot(QStringLiteral("locked-cart"));

        const int jobsBefore = m_printer->jobs().size();
        QVERIFY(m_x->key(QStringLiteral("F2"))); // resends the kept sale: no payment dialog, no terminal
        QVERIFY2(focusWindow(QStringLiteral("^Success$")), "the resent sale was not recorded");
        shoot(QStringLiteral("success-resent"));
        QVERIFY(m_x->key(QStringLiteral("Return")));

        QCOMPARE(m_terminal->chargeCount(), chargesBefore + 1);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), kSolds).size(), postsBefore + 2);
        QCOMPARE(storedSales(number), 1);
        const QJsonObject sale = Tillora::Test::storedSale(*m_server, number);
        QCOMPARE(linesOf(sale.value(QStringLiteral("items")).toArray(), QStringLiteral("count")),
                 QStringList{kIsotonik + QStringLiteral(" x2")});
        QCOMPARE(sale.value(QStringLiteral("payment")).toDouble(), 15000.0);
        QTRY_VERIFY_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().isEmpty(), 10000);
        QVERIFY(!pendingSale().contains(QStringLiteral("held_sale")));

        QTRY_VERIFY_WITH_TIMEOUT(m_printer->jobs().size() > jobsBefore, 20000);
        QTest::qWait(500);
        QString text;
        for (const DecodedReceipt &job : jobsFrom(jobsBefore, QStringLiteral("resent")))
            text += job.joined() + QLatin1Char('\n');
        QVERIFY2(text.contains(number), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("xxxx-") + kCardNumber.right(4)), qPrintable(text));
    }

    void killedAfterTheApprovalBeforePay_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("cashFirst");
        QTest::newRow("single payment dialog") << false << false;
        QTest::newRow("split row next to a cash row") << true << true;
        QTest::newRow("split card row for part of the total, the rest after the restart") << true << false;
    }
    // The terminal approved and the program dies before Pay: the approval was
    // kept on disk the moment it came, so the restart brings the sale back
    // locked with it and F2 sends it once; the card is not charged again.
    void killedAfterTheApprovalBeforePay()
    {
        QFETCH(bool, split);
        QFETCH(bool, cashFirst);
        const QString name = !split ? QStringLiteral("single") : cashFirst ? QStringLiteral("split") : QStringLiteral("split-short");
        QVERIFY(m_tillora && m_tillora->state() == QProcess::Running);
        const int chargesBefore = m_terminal->chargeCount();
        const int keptBefore = int(Tillora::Test::logText().count("Terminal approval kept for sale"));
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        scan(split ? QStringLiteral("2*") + kIsotonik : kIsotonik);
        TILLORA_RETURN_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(pendingSale().value(QStringLiteral("items")).toArray().size(), 1, 20000);
        const QString number = pendingSale().value(QStringLiteral("pos_reference")).toString();
        QVERIFY(number.startsWith(QStringLiteral("POS")));

        if (split) {
            // F2, Ctrl+S to the split dialog; "1" adds the cash row (10.000 typed over its
            // amount), F8 and Down pick the card method, Enter adds its row with the rest, Alt+E.
            QVERIFY(m_x->key(QStringLiteral("F2")));
            QVERIFY2(focusWindow(QStringLiteral("^Payment$"), 20000), "F2 did not open the payment dialog");
            QVERIFY(m_x->key(QStringLiteral("ctrl+s")));
            QTest::qWait(1000); // the single dialog closes, the split dialog opens under the same title
            QVERIFY2(focusWindow(QStringLiteral("^Payment$"), 20000), "Ctrl+S did not open the split dialog");
            if (cashFirst) {
                QVERIFY(m_x->key(QStringLiteral("1")));
                QVERIFY(m_x->type(QStringLiteral("10000")));
            }
            QVERIFY(m_x->key(QStringLiteral("F8")));
            QTest::qWait(500);
            QVERIFY(m_x->key(QStringLiteral("Down")));
            QVERIFY(m_x->key(QStringLiteral("Return")));
            QTest::qWait(300);
            QVERIFY(m_x->key(QStringLiteral("Return")));
            if (!cashFirst) { // the card pays 5.000 of 15.000; the rest is not added before the kill
                QTest::qWait(300);
                QVERIFY(m_x->type(QStringLiteral("5000")));
            }
            shoot(QStringLiteral("split-rows-") + name);
            QVERIFY(m_x->key(QStringLiteral("alt+e")));
            QTRY_COMPARE_WITH_TIMEOUT(m_terminal->chargeCount(), chargesBefore + 1, 30000);
        } else {
            payOnTheTerminal(QStringLiteral("card-wait-before-pay"));
            TILLORA_RETURN_IF_FAILED();
        }
        QTRY_COMPARE_WITH_TIMEOUT(int(Tillora::Test::logText().count("Terminal approval kept for sale")), keptBefore + 1,
                                  20000);
        shoot(QStringLiteral("approved-before-pay-") + name);
        QVERIFY(pendingSale().contains(QStringLiteral("held_sale")));
        QVERIFY(!QJsonDocument(pendingSale()).toJson().contains(kCardNumber.toUtf8()));
        killTillora(); // Pay never pressed
        TILLORA_RETURN_IF_FAILED();
        QCOMPARE(storedSales(number), 0);
        const int postsBefore = m_server->requestsTo(QStringLiteral("POST"), kSolds).size();

        QVERIFY(startTillora());
        logIn(false);
        TILLORA_RETURN_IF_FAILED();
        QVERIFY2(focusWindow(QStringLiteral("^Transaksi Terkunci$")), "the approval was not kept over the restart");
        QVERIFY(!m_x->windowShown(QStringLiteral("^Restore Cart\\?$")));
        shoot(QStringLiteral("restored-locked-") + name);
        QVERIFY(m_x->key(QStringLiteral("Return")));
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        if (split && !cashFirst) {
            // Paid only in part: F2 opens the split payment with the card row fixed; "1" adds
            // cash for the rest and Enter pays. The terminal is not asked again.
            QVERIFY(m_x->key(QStringLiteral("F2")));
            QVERIFY2(focusWindow(QStringLiteral("^Payment$"), 20000), "F2 did not open the split payment for the rest");
            shoot(QStringLiteral("rest-of-kept-split"));
            QVERIFY(m_x->key(QStringLiteral("1")));
            QTest::qWait(300);
            shoot(QStringLiteral("rest-of-kept-split-cash"));
            QVERIFY(m_x->key(QStringLiteral("Return")));
        } else {
            QVERIFY(m_x->key(QStringLiteral("F2"))); // resends: no payment dialog, no terminal
        }
        QVERIFY2(focusWindow(QStringLiteral("^Success$")), "the kept sale was not recorded");
        shoot(QStringLiteral("success-kept-") + name);
        QVERIFY(m_x->key(QStringLiteral("Return")));

        QCOMPARE(m_terminal->chargeCount(), chargesBefore + 1);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), kSolds).size(), postsBefore + 1);
        QCOMPARE(storedSales(number), 1);
        const QJsonObject sale = Tillora::Test::storedSale(*m_server, number);
        const QJsonArray lines = sale.value(QStringLiteral("payment_lines")).toArray();
        QCOMPARE(lines.size(), split ? 2 : 1);
        QCOMPARE(sale.value(QStringLiteral("payment")).toDouble(), split ? 15000.0 : 7500.0);
        QCOMPARE(m_terminal->requests().last().amount, split ? 5000 : 7500);
        if (split)
            QCOMPARE(lines.at(cashFirst ? 0 : 1).toObject().value(QStringLiteral("amount")).toDouble(), 10000.0);
        const QJsonObject card = lines.at(split && !cashFirst ? 0 : lines.size() - 1).toObject();
        QVERIFY(!card.value(QStringLiteral("approval_code")).toString().isEmpty());
        QCOMPARE(card.value(QStringLiteral("amount")).toDouble(), split ? 5000.0 : 7500.0);
        QTRY_VERIFY_WITH_TIMEOUT(!pendingSale().contains(QStringLiteral("held_sale")), 10000);
    }

    // Killed while a scan's promotion lookup waits on the middleware: after the restart the
    // scanned line is back under its number, and Ctrl+P prints the copy of the sale made before
    // the kill (kept in the profile). The restored cart is then cleared with approval.
    void killedDuringThePromotionLookup()
    {
        QVERIFY(m_tillora && m_tillora->state() == QProcess::Running);
        const QJsonArray solds = m_server->store().value(QStringLiteral("solds")).toArray();
        QVERIFY(!solds.isEmpty());
        const QString lastSold = solds.last().toObject().value(QStringLiteral("number")).toString();
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        const QString forCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");
        const int lookups = m_server->requestsTo(QStringLiteral("POST"), forCart).size();
        ScriptedReply held;
        held.silent = true; // the lookup never answers
        m_server->script(QStringLiteral("POST"), forCart, held);
        scan(QStringLiteral("3*") + kAirMineral, false);
        TILLORA_RETURN_IF_FAILED();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requestsTo(QStringLiteral("POST"), forCart).size() > lookups, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Tillora::Test::scannedLines(pendingSale()).size(), 1, 3000);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), forCart).size(), lookups + 1); // still waiting
        const QJsonObject before = pendingSale();
        const QString number = before.value(QStringLiteral("pos_reference")).toString();
        restartWithoutScripts();
        TILLORA_RETURN_IF_FAILED();
        QVERIFY2(focusWindow(QStringLiteral("^Restore Cart\\?$")), "no restore question after the restart");
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Restore Cart\\?$")), 20000);
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        QTRY_COMPARE_WITH_TIMEOUT(Tillora::Test::scannedLines(pendingSale()), Tillora::Test::scannedLines(before),
                                  20000);
        QCOMPARE(pendingSale().value(QStringLiteral("pos_reference")).toString(), number);
        shoot(QStringLiteral("restored-after-lookup-kill"));

        const int jobsBefore = m_printer->jobs().size();
        QVERIFY(m_x->key(QStringLiteral("ctrl+p")));
        QTRY_VERIFY_WITH_TIMEOUT(m_printer->jobs().size() > jobsBefore, 20000);
        const QList<DecodedReceipt> copies = jobsFrom(jobsBefore, QStringLiteral("copy-after-restart"));
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies.first().joined().contains(QStringLiteral("COPY")), qPrintable(copies.first().joined()));
        QVERIFY2(copies.first().joined().contains(lastSold), qPrintable(copies.first().joined()));

        // F9 with a supervisor's approval empties the restored sale; nothing was sold.
        QVERIFY(m_x->key(QStringLiteral("F9")));
        QVERIFY2(focusWindow(QStringLiteral("^Manager Approval Required$")), "F9 asked no manager");
        QVERIFY(m_x->type(QStringLiteral("spv1")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY(m_x->type(QStringLiteral("spv1-demo")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(pendingSale().isEmpty(), 20000);
        QCOMPARE(storedSales(number), 0);
    }

    void helpAndSessionClose()
    {
        QVERIFY(m_tillora && m_tillora->state() == QProcess::Running);
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        QVERIFY(m_x->key(QStringLiteral("F10")));
        QVERIFY2(focusWindow(QStringLiteral("^Help - Keyboard Shortcuts$")), "F10 did not show the help");
        shoot(QStringLiteral("help"));
        QVERIFY(m_x->key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Help - Keyboard Shortcuts$")), 10000);

        focusMainWindow();

        TILLORA_RETURN_IF_FAILED();
        const int jobsBefore = m_printer->jobs().size();
        QVERIFY(m_x->key(QStringLiteral("F12")));
        QVERIFY2(focusWindow(QStringLiteral("^Konfirmasi Tutup Sesi$")), "F12 did not ask to close the session");
        shoot(QStringLiteral("close-confirm"));
        QVERIFY(m_x->key(QStringLiteral("Tab"))); // from "Batal" to "Ya, Tutup Sesi (Alt+T)"
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY2(focusWindow(QStringLiteral("^Close Session$")), "the session close dialog did not show");
        // The drawer holds the opening balance and the cash sale.
        QVERIFY(m_x->key(QStringLiteral("ctrl+a")));
        QVERIFY(m_x->type(QStringLiteral("556500")));
        shoot(QStringLiteral("close-session"));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY2(focusWindow(QStringLiteral("^Manager Approval Required$")), "the close asked no manager");
        QVERIFY(m_x->type(QStringLiteral("spv1")));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY(m_x->type(QStringLiteral("spv1-demo")));
        shoot(QStringLiteral("close-approval"));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY2(!m_x->waitForWindow(QStringLiteral("^Login - Tillora$"), 30000).isEmpty(),
                 "not back at the login after the session close");
        shoot(QStringLiteral("back-at-login"));

        // The middleware closed the session with the counted balance.
        const QJsonObject session = storeRecord(QStringLiteral("sessions"), 101);
        QCOMPARE(session.value(QStringLiteral("status")).toInt(), 1);
        QCOMPARE(session.value(QStringLiteral("closing_balance")).toDouble(), 556500.0);

        // The closing report came out of the printer.
        QTRY_VERIFY_WITH_TIMEOUT(m_printer->jobs().size() > jobsBefore, 20000);
        QString text;
        for (const DecodedReceipt &job : jobsFrom(jobsBefore, QStringLiteral("closing"))) {
            QVERIFY2(job.problems.isEmpty(), qPrintable(job.problems.join(QLatin1Char('\n'))));
            text += job.joined() + QLatin1Char('\n');
        }
        // Six sales of the day (36.500 + 7.500 + 15.000 + 7.500 + 15.000 + 15.000), the card takings
        // (7.500 + 15.000 + 7.500 + 5.000 + 5.000), the counted cash (the split sales' 10.000 each in it).
        for (const QString &expected : {QStringLiteral("Setoran Kasir"), QStringLiteral("kasir1"),
                                        QStringLiteral("6 | 96.500"), QStringLiteral("BCA Debit"),
                                        QStringLiteral("40.000"), QStringLiteral("556.500")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
        QVERIFY2(!text.contains(kCardNumber), "the full card number was printed");
    }

    // A session close killed at three points: before the close went out (the
    // draft check unanswered), after the middleware closed the session with
    // its answer lost, and after the answer with the printer out of order.
    // Each ends, after the restart and the login, with one closed session and
    // one closing report.
    void closeKilledAtEachPoint_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("sessionId");
        QTest::newRow("before the close is sent") << "before-send" << 301;
        QTest::newRow("closed, the answer lost") << "answer-lost" << 302;
        QTest::newRow("answered, not yet printed") << "before-print" << 303;
    }
    void closeKilledAtEachPoint()
    {
        QFETCH(QString, point);
        QFETCH(int, sessionId);
        const QString closePath = QStringLiteral("/api/v1/sessions/%1/close").arg(sessionId);
        openSession(sessionId);
        if (!m_tillora || m_tillora->state() != QProcess::Running)
            QVERIFY(startTillora());
        logIn(false);
        TILLORA_RETURN_IF_FAILED();
        QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Login - Tillora$")), 30000);
        focusMainWindow();
        TILLORA_RETURN_IF_FAILED();
        const int reportsBefore = closingReports();

        ScriptedReply held;
        held.silent = true;
        if (point == QLatin1String("before-send")) {
            m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/%1/odoo-draft-orders").arg(sessionId),
                             held);
        } else if (point == QLatin1String("answer-lost")) {
            held.runRoute = true;
            m_server->script(QStringLiteral("POST"), closePath, held);
        } else {
            QVERIFY(m_printer->setAccepting(false));
        }
        closeFromF12(QStringLiteral("250000"));
        TILLORA_RETURN_IF_FAILED();
        // The moment of the kill.
        if (point == QLatin1String("before-send")) {
            QTRY_VERIFY_WITH_TIMEOUT(
                !m_server->requestsTo(QStringLiteral("GET"),
                                      QStringLiteral("/api/v1/sessions/%1/odoo-draft-orders").arg(sessionId))
                     .isEmpty(),
                20000);
            QVERIFY(m_server->requestsTo(QStringLiteral("POST"), closePath).isEmpty());
        } else if (point == QLatin1String("answer-lost")) {
            QTRY_COMPARE_WITH_TIMEOUT(storeRecord(QStringLiteral("sessions"), sessionId).value(QStringLiteral("status")).toInt(),
                                      1, 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(Tillora::Test::logText().contains(
                                         QStringLiteral("Session %1 tertutup tapi struk setoran gagal dicetak")
                                             .arg(sessionId)
                                             .toUtf8()),
                                     30000);
        }
        QVERIFY2(QFile::exists(closeMarkPath()), "no close mark on disk at the kill");
        shoot(QStringLiteral("close-killed-") + point);
        QCOMPARE(closingReports(), reportsBefore);
        if (point == QLatin1String("before-print"))
            QVERIFY(m_printer->setAccepting(true));
        restartWithoutScripts();
        TILLORA_RETURN_IF_FAILED();

        if (point == QLatin1String("before-send")) {
            // Still open: the cashier is told, and closes the shift again.
            QVERIFY2(focusWindow(QStringLiteral("^Tutup Sesi Tidak Tercatat$")), "no word that the close did not go through");
            shoot(QStringLiteral("close-not-recorded"));
            QVERIFY(m_x->key(QStringLiteral("Return")));
            QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Login - Tillora$")), 30000);
            focusMainWindow();
            TILLORA_RETURN_IF_FAILED();
            closeFromF12(QStringLiteral("250000"));
            TILLORA_RETURN_IF_FAILED();
            QVERIFY2(!m_x->waitForWindow(QStringLiteral("^Login - Tillora$"), 30000).isEmpty(),
                     "not back at the login after the session close");
        } else {
            // Closed: the report is offered, printing the default answer.
            QVERIFY2(focusWindow(QStringLiteral("^Cetak Struk Setoran$")), "the closing report was not offered");
            shoot(QStringLiteral("close-report-offered-") + point);
            QVERIFY(m_x->key(QStringLiteral("Return")));
            QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Cetak Struk Setoran$")), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!m_x->windowShown(QStringLiteral("^Login - Tillora$")), 30000);
            focusMainWindow();
            TILLORA_RETURN_IF_FAILED();
            QVERIFY(m_x->key(QStringLiteral("ctrl+l"))); // logged out for the next shift
            QVERIFY2(!m_x->waitForWindow(QStringLiteral("^Login - Tillora$"), 30000).isEmpty(), "Ctrl+L did not log out");
        }

        // One closed session with the counted cash, one report of it, nothing left to settle.
        const QJsonObject session = storeRecord(QStringLiteral("sessions"), sessionId);
        QCOMPARE(session.value(QStringLiteral("status")).toInt(), 1);
        QCOMPARE(session.value(QStringLiteral("closing_balance")).toDouble(), 250000.0);
        QTRY_COMPARE_WITH_TIMEOUT(closingReports(), reportsBefore + 1, 20000);
        const QList<QByteArray> jobs = m_printer->jobs();
        const DecodedReceipt report = EscPosDecoder::decode(jobs.last());
        QVERIFY2(report.joined().contains(QStringLiteral("250.000")), qPrintable(report.joined()));
        QVERIFY(!QFile::exists(closeMarkPath()));
    }

    // What the program wrote anywhere in the throwaway profile (the log, the
    // settings, the pending files, the card-terminal logs), the pending file
    // that held the approved payment, and every byte it printed carry no full
    // card number, no password typed in the run, no access token it was
    // given and not the store's API key.
    void noSecretsInAnyOutput()
    {
        QStringList files;
        for (const QString &root : {QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                    QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                    QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)})
            files << Tillora::Test::filesUnder(root);
        files.removeDuplicates();
        QVERIFY(!files.isEmpty());
        QStringList needles = kDemoSecrets;
        needles << kCardNumber;
        // Every access token the program sent to the middleware.
        for (const auto &request : m_server->journal()) {
            const QByteArray authorization = request.header("Authorization");
            if (authorization.startsWith("Bearer ") && authorization.size() > 16)
                needles << QString::fromLatin1(authorization.mid(7));
        }
        needles.removeDuplicates();
        QVERIFY(needles.size() > kDemoSecrets.size() + 1);
        QList<QByteArray> contents = m_printer->jobs();
        QVERIFY(!contents.isEmpty());
        QVERIFY(!m_keptSaleFile.isEmpty());
        contents << m_keptSaleFile;
        for (const QString &path : std::as_const(files)) {
            if (path.endsWith(QStringLiteral(".png")))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                contents << path.toUtf8() + '\n' + file.readAll();
        }
        for (const QByteArray &content : std::as_const(contents)) {
            for (const QString &needle : std::as_const(needles))
                QVERIFY2(!content.contains(needle.toUtf8()),
                         qPrintable(needle.left(4) + QStringLiteral("… found in ") + QString::fromUtf8(content.left(120))));
        }
    }
};

QTEST_MAIN(TestCrashRestart)
#include "tst_crashrestart.moc"
