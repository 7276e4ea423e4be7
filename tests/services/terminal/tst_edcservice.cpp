/*
 * Drives EdcService against a simulated terminal and checks what it sends, what it signals and
 * what it remembers. Most cases call startRig(), which starts a BCA simulator, stores profiles
 * pointing at it and creates a service whose links are wrapped in FaultyLink; the case then makes
 * a request and compares the service's signals with the simulator's counters. Some failures are
 * emitted before the call returns and are read from the spy at once, while answers from the
 * terminal need the event loop and a wait. Settings are reset before each case and the service is
 * torn down before the simulator.
 */
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/terminal/edcservice.h"
#include "ecrlib/tcptransport.h"
#include "services/terminal/edcprofile.h"
#include "support/closedport.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"

#include <QProcess>

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcProfile;
using Tillora::Services::Cashier::EdcService;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;
namespace Keys = Tillora::Config::Keys;

namespace {

// Must not show up in a log or in the bytes of a result. The masked form keeps the first six and
// last four digits: 455673******9855.
const QString CardInClear = QStringLiteral("4556737586899855");
// Follows the failure text when the terminal may have charged the card although no answer came
// back.
const QString UnknownSuffix =
    QStringLiteral(" — outcome unknown: check the EDC's last transaction before charging again");

// Without a name the profile is called "EDC " plus its bank, so a BRI profile appears as "EDC BRI"
// in the failure texts expected below.
EdcProfile tcpProfile(const QString &id, const QString &bank, quint16 port, const QString &name = QString())
{
    EdcProfile p;
    p.id = id;
    p.name = name.isEmpty() ? QStringLiteral("EDC ") + bank : name;
    p.bank = bank;
    p.connection = QStringLiteral("tcp");
    p.tcp_host = QStringLiteral("127.0.0.1");
    p.tcp_port = port;
    return p;
}

// A TCP link whose failure the test decides: at once, or when the answer of
// an exchange arrives (the worker's read), as a line dropping mid-exchange would.
class FaultyLink final : public EcrLib::IEcrTransport
{
public:
    // The inner transport is a child of the link, so it follows the link to another thread and is
    // deleted with it.
    FaultyLink() : m_inner(new EcrLib::TcpTransport(this))
    {
        // Signal to signal: genuine errors of the TCP connection pass through, next to those the
        // test provokes.
        connect(m_inner, &EcrLib::IEcrTransport::errorOccurred, this, &EcrLib::IEcrTransport::errorOccurred);
    }
    bool open(const EcrLib::EcrConfig &config) override { return m_inner->open(config); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool sendRaw(const QByteArray &bytes) override { return m_inner->sendRaw(bytes); }
    QByteArray readByte(int timeoutMs) override { return m_inner->readByte(timeoutMs); }
    QByteArray readRaw(int timeoutMs) override
    {
        // The bytes are read before the error is raised and are still returned afterwards, so the
        // caller holds a complete answer from a link that has already reported its loss.
        const QByteArray bytes = m_inner->readRaw(timeoutMs);
        // An empty read leaves the flag armed, because the left side is tested first. exchange()
        // reads and clears it in one step, so one arming gives one error.
        if (!bytes.isEmpty() && failOnAnswer.exchange(false))
            emit errorOccurred(QStringLiteral("Link dropped"));
        return bytes;
    }
    // The link may be deleted while this signal is handled, as statusesAndResultForwarding()
    // shows, so no member may be touched after the emit.
    void failNow(const QString &text) { emit errorOccurred(text); }

    // Atomic because the test sets it on its own thread while the worker reads it.
    std::atomic<bool> failOnAnswer{false};

private:
    EcrLib::TcpTransport *m_inner; // child: moves with the link
};

} // namespace

// Each case gets fresh settings from init() and gives back its rig in cleanup(). ConfigManager
// lives on across cases and is destroyed at the end, apart from the demo case, which replaces it.
class TestEdcService : public QObject
{
    Q_OBJECT

    const QString bcaId = QStringLiteral("11111111-1111-4111-8111-111111111111");
    const QString briId = QStringLiteral("22222222-2222-4222-8222-222222222222");

    // The profiles hold this simulator's port, so it has to outlive the service that connects to
    // it.
    std::unique_ptr<Simulator> m_sim;
    std::unique_ptr<EdcService> m_service;
    // A QPointer turns null when its link is deleted, which is how the cases see that a connection
    // was closed. The length of the list tells how often the service connected.
    QList<QPointer<FaultyLink>> m_links; // every link the service made

    // Writes the list straight into the settings, past the service. It has to run before the
    // service is created, since the list is read at construction.
    void storeProfiles(const QList<EdcProfile> &list)
    {
        QJsonArray array;
        for (const EdcProfile &p : list)
            array.append(QJsonObject::fromVariantMap(p.toVariantMap()));
        QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora"))
            .setValue(Keys::SETTINGS_EDC_PROFILES, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    }

    // A BCA simulator on loopback and a service whose profiles are `list`
    // (BCA on the simulator, then a BRI terminal that cannot be reached, when
    // not given), with short waits.
    bool startRig(QList<EdcProfile> list = {})
    {
        // The simulator comes first because its TCP port is known only once it has started, and
        // the port goes into the default profile.
        m_sim = std::make_unique<Simulator>(Simulator::Bank::Bca);
        if (!m_sim->start(Simulator::Link::Tcp))
            return false;
        if (list.isEmpty())
            list = {tcpProfile(bcaId, QStringLiteral("BCA"), m_sim->tcpPort()),
                    tcpProfile(briId, QStringLiteral("BRI"), Tillora::Test::closedLoopbackPort())};
        storeProfiles(list);
        m_service = std::make_unique<EdcService>(ConfigManager::instance());
        // The default response timeout is 120000 ms, as connectionRecords() checks; with it, a
        // case about a missing answer would outlast its 8000 ms wait.
        m_service->setTimeouts(300, 1500);
        m_service->setTransportFactory([this](const EdcProfile &) {
            auto link = std::make_unique<FaultyLink>();
            // The pointer is noted before ownership moves to the service; after the move the local
            // variable is empty.
            m_links.append(link.get());
            return std::unique_ptr<EcrLib::IEcrTransport>(std::move(link));
        });
        return true;
    }

    // Argument 1 of paymentFailed is the text, argument 0 the profile id. The spy must hold at
    // least one signal, as last() has no result for an empty list.
    static QString lastFailure(const QSignalSpy &spy) { return spy.last().at(1).toString(); }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        // Also removes stored marks of unresolved payments, which would otherwise block the
        // charges of the next case.
        Tillora::Test::resetSettings();
    }

    void cleanup()
    {
        // The service goes first, while its terminal is still there. One case calls this function
        // itself and QtTest calls it again afterwards; a second run finds null pointers and an
        // empty list.
        m_service.reset();
        m_sim.reset();
        m_links.clear();
    }

    void cleanupTestCase() { ConfigManager::destroy(); }

    void constructionPreparesLogsAndProfiles_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("profiles");
        QTest::newRow("nothing stored") << QVariant() << 0;
        // These objects have no id, and they still count as profiles.
        QTest::newRow("two profiles") << QVariant(R"([{"name":"BCA","bank":"BCA"},{"name":"BRI","bank":"BRI"}])") << 2;
        QTest::newRow("empty array") << QVariant("[]") << 0;
        QTest::newRow("unreadable text") << QVariant("[{") << 0;
        QTest::newRow("object instead of array") << QVariant(R"({"name":"BCA"})") << 0;
    }
    void constructionPreparesLogsAndProfiles()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, profiles);
        if (stored.isValid())
            QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_EDC_PROFILES, stored);
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ecr_logs");
        // Removes what an earlier run left behind, so that finding the folder below proves the
        // constructor created it.
        QDir(folder).removeRecursively();

        EdcService service(ConfigManager::instance());
        QCOMPARE(service.logFolder(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(service.profileCount(), profiles);
        QCOMPARE(service.allProfiles().size(), profiles);
        // Polling runs from construction on, without a separate start call.
        QVERIFY(service.isPolling());
        QCOMPARE(EdcService::PortPollIntervalMs, 2000);
    }

    void routesPaymentMethods_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("qris");
        QTest::addColumn<QString>("type"); // what the terminal received; empty: nothing
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("error");
        QTest::newRow("BCA Debit is a card sale on the BCA profile") << "BCA Debit" << false << "01" << bcaId << "";
        QTest::newRow("QRIS BCA is a QRIS payment there") << "QRIS BCA" << true << "31" << bcaId << "";
        // The name mentions BRI first, but the BCA profile stands first in the stored list, so BCA
        // gets the sale.
        QTest::newRow("both tags: list order decides") << "DEBIT BRI BCA" << false << "01" << bcaId << "";
        QTest::newRow("lower-case name") << "debit bca" << false << "01" << bcaId << "";
        // No profile matches, so the failure carries an empty id and quotes the method instead.
        QTest::newRow("cash serves no terminal")
            << "Tunai" << false << "" << "" << "No EDC terminal configured for payment method: Tunai";
        // Here a profile does match, so the failure names its id even though the connection fails.
        QTest::newRow("BRI terminal that cannot be reached") << "Debit BRI" << false << "" << briId
                                                << "Failed to connect to EDC: EDC BRI";
    }
    void routesPaymentMethods()
    {
        QFETCH(QString, method);
        QFETCH(bool, qris);
        QFETCH(QString, type);
        QFETCH(QString, profile);
        QFETCH(QString, error);
        QVERIFY(startRig());
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);

        m_service->requestPaymentForMethod(method, 47300, qris);
        // An empty type marks the rows in which the terminal must receive no request. They end
        // inside this block and never reach the wait for a completion.
        if (type.isEmpty()) {
            QCOMPARE(failed.size(), 1); // before the call returned
            QCOMPARE(failed.at(0).at(0).toString(), profile);
            QCOMPARE(failed.at(0).at(1).toString(), error);
            QVERIFY(m_sim->requests().isEmpty());
            // A failed connection attempt must not leave a runtime behind.
            QVERIFY(!m_service->hasRuntime(profile));
            if (profile.isEmpty()) {
                QVERIFY(m_links.isEmpty()); // no port opened
                QCOMPARE(status.size(), 0);
            } else {
                // The status comes first, then the request's failure.
                QCOMPARE(status.size(), 1);
                // The status text and the request's failure are worded differently, so each is
                // compared with its own string.
                QCOMPARE(status.at(0).at(1).value<EdcService::Status>(), EdcService::Disconnected);
                QCOMPARE(status.at(0).at(2).toString(), QStringLiteral("Failed to connect to EDC BRI"));
            }
            return;
        }
        // wait() runs the event loop until the next signal and returns false after 5000 ms, so a
        // lost answer fails the case instead of hanging it.
        QVERIFY(completed.wait(5000));
        QCOMPARE(failed.size(), 0);
        const auto result = completed.at(0).at(0).value<EcrLib::EcrTransactionResult>();
        QCOMPARE(result.edcProfileId, profile);
        QCOMPARE(result.amount, qint64(47300));
        QCOMPARE(m_sim->requests().size(), 1);
        // Checks the type at the terminal's side: "01" for a card sale and "31" for a QRIS
        // payment.
        QCOMPARE(m_sim->requests().at(0).type, type);
        QCOMPARE(m_sim->requests().at(0).amount, qint64(47300));
    }

    // A serial profile opens its port by name; here the simulator's pseudo-terminal.
    void serialProfileReachesItsPort()
    {
        Simulator sim(Simulator::Bank::Bca);
        QVERIFY(sim.start(Simulator::Link::Pty));
        EdcProfile serial;
        serial.id = bcaId;
        serial.name = QStringLiteral("EDC BCA serial");
        serial.bank = QStringLiteral("BCA");
        serial.connection = QStringLiteral("serial");
        // The port is the full path of the pseudo-terminal, not a short name such as ttyUSB0.
        serial.port = sim.ptyPath();
        serial.baud = 9600;
        storeProfiles({serial});
        // Created without startRig(), so no transport factory is set and the service opens the
        // port with its own transport.
        EdcService service(ConfigManager::instance());
        QSignalSpy completed(&service, &EdcService::paymentCompleted);
        QSignalSpy trace(&service, &EdcService::protocolLog);
        service.requestPaymentForMethod(QStringLiteral("BCA Debit"), 20000, false);
        QVERIFY(completed.wait(5000));
        QCOMPARE(sim.requests().size(), 1);
        QCOMPARE(sim.requests().at(0).amount, qint64(20000));
        QVERIFY(!trace.isEmpty());
    }

    void resolvingWalksTheConfiguredList()
    {
        // Port 1 is just a filler: the calls below either resolve a profile or are refused before
        // a connection is needed.
        EdcProfile noBank = tcpProfile(QStringLiteral("nobank"), QString(), 1);
        EdcProfile autoMode = tcpProfile(QStringLiteral("auto"), QStringLiteral("AUTO"), 1);
        EdcProfile lower = tcpProfile(bcaId, QStringLiteral("bca"), 1);
        {
            QVERIFY(startRig({autoMode, lower}));
            // The method name contains both "AUTO" and "BCA", and the AUTO profile stands first.
            // The result is still the BCA profile, so a bank of AUTO is passed over and the walk
            // goes on.
            QCOMPARE(m_service->resolveProfileForPaymentMethod(QStringLiteral("AUTO BCA")).id, bcaId);
            // The stored bank is "bca"; the answer comes back in upper case.
            QCOMPARE(m_service->resolvedBankForPaymentMethod(QStringLiteral("Debit bca")), QStringLiteral("BCA"));
            QCOMPARE(m_service->resolvedBankForPaymentMethod(QStringLiteral("Tunai")), QString());
            QCOMPARE(m_service->resolvedBankForPaymentMethod(QString()), QString());
        }
        // startRig() replaces the simulator before the service, so the old rig is taken down here
        // in the right order first.
        cleanup();
        // A first profile without a bank matches every name and ends the walk there.
        QVERIFY(startRig({noBank, lower}));
        QVERIFY(!m_service->resolveProfileForPaymentMethod(QStringLiteral("BCA Debit")).isUsable());
        QCOMPARE(m_service->resolvedBankForPaymentMethod(QStringLiteral("BCA Debit")), QString());
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 1000, false);
        // The second profile would match this name, but the walk has already ended at the first,
        // so the request is answered as if no terminal were configured.
        QCOMPARE(lastFailure(failed), QStringLiteral("No EDC terminal configured for payment method: BCA Debit"));
    }

    void refusalsAnswerAtOnceAndSendNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("error");
        // This profile points at the running simulator, so a connection attempt would succeed. The
        // empty frame list at the end therefore shows that the bank was refused without an
        // exchange.
        const QString cimb = QStringLiteral("cimb");
        // Three spaces count as no reference number; the text is trimmed before it is judged.
        QTest::newRow("inquiry with a blank reference")
            << "inquiry" << bcaId << "   "
            << "Inquiry QRIS membutuhkan Reference Number dari transaksi QRIS sebelumnya";
        QTest::newRow("paper check on BCA") << "paper" << bcaId << ""
                                            << "Check Paper is only supported on Mandiri EDC terminals";
        QTest::newRow("sale on a bank no terminal speaks") << "sale" << cimb << "1000" << "Unknown bank: Cimb";
        QTest::newRow("test on a bank no terminal speaks") << "test" << cimb << "" << "Unknown bank: Cimb";
        QTest::newRow("settlement on a bank no terminal speaks")
            << "settle" << cimb << "" << "Settlement not supported for Cimb";
        // Test and settlement report the connection failure in one wording, inquiry and sale in
        // another with a colon and the profile name. The rows below keep both.
        QTest::newRow("test that cannot connect") << "test" << briId << "" << "Failed to connect to EDC BRI";
        QTest::newRow("settlement that cannot connect") << "settle" << briId << "" << "Failed to connect to EDC BRI";
        QTest::newRow("inquiry that cannot connect") << "inquiry" << briId << "123456"
                                                     << "Failed to connect to EDC: EDC BRI";
        // Test, settlement and paper check leave the unknown id out of the text, while inquiry and
        // sale append it.
        QTest::newRow("test on a missing profile") << "test" << "nope" << "" << "EDC profile not found";
        QTest::newRow("settlement on a missing profile") << "settle" << "nope" << "" << "EDC profile not found";
        QTest::newRow("paper check on a missing profile") << "paper" << "nope" << "" << "EDC profile not found";
        QTest::newRow("inquiry on a missing profile") << "inquiry" << "nope" << "1" << "EDC profile not found: nope";
        QTest::newRow("sale on a missing profile") << "sale" << "nope" << "1000" << "EDC profile not found: nope";
        // Zero and negative amounts are refused on a terminal that can be reached, so the refusal
        // comes from the amount alone.
        QTest::newRow("zero amount") << "sale" << bcaId << "0" << "Invalid amount: 0";
        QTest::newRow("negative QRIS amount") << "qris" << bcaId << "-5" << "Invalid amount: -5";
    }
    void refusalsAnswerAtOnceAndSendNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, profile);
        QFETCH(QString, argument);
        QFETCH(QString, error);
        QVERIFY(startRig());
        QList<EdcProfile> list = m_service->allProfiles();
        list.append(tcpProfile(QStringLiteral("cimb"), QStringLiteral("Cimb"), m_sim->tcpPort()));
        // Adds the third profile to a running service; the saved list must be in force at once for
        // the rows that use it.
        m_service->saveProfiles(list);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        if (operation == QLatin1String("inquiry"))
            m_service->inquiryQrisOnProfile(profile, argument);
        else if (operation == QLatin1String("paper"))
            m_service->checkPaperEdcProfile(profile);
        else if (operation == QLatin1String("test"))
            m_service->testEdcProfile(profile);
        else if (operation == QLatin1String("settle"))
            m_service->settleEdcProfile(profile);
        else
            m_service->requestPaymentWithProfile(profile, argument.toLongLong(), operation == QLatin1String("qris"));
        // Counted before the event loop runs again, so the refusal must have been emitted inside
        // the call.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), profile);
        QCOMPARE(failed.at(0).at(1).toString(), error);
        // The 300 ms also give stray bytes time to reach the simulator before the two checks below
        // look for them.
        QVERIFY(!failed.wait(300)); // and nothing later
        QVERIFY(m_sim->requests().isEmpty());
        QVERIFY(m_sim->framesReceived().isEmpty());
    }

    void testAndSettlementReachTheTerminal()
    {
        QVERIFY(startRig());
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        m_service->testEdcProfile(bcaId);
        QVERIFY(completed.wait(5000));
        m_service->settleEdcProfile(bcaId);
        // Compares the running total instead of waiting for one more signal, so it also passes
        // when the second completion has already arrived.
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 5000);
        for (const auto &args : completed)
            QCOMPARE(args.at(0).value<EcrLib::EcrTransactionResult>().edcProfileId, bcaId);
        QCOMPARE(m_sim->requests().size(), 2);
        // Both requests reached the terminal and neither moved money.
        QCOMPARE(m_sim->chargeCount(), 0);
    }

    // What the payment screens are told before any request: a wired terminal
    // is offered (its request connects it), a wireless one only once its
    // standing link is registered, a method without a terminal never.
    void offeredForPaymentMethods_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("offered");
        QTest::newRow("TCP terminal, never connected yet") << "tcp" << "BCA Debit" << true;
        QTest::newRow("serial terminal, never connected yet") << "serial" << "BCA Debit" << true;
        QTest::newRow("wireless terminal not registered") << "wireless" << "BCA Debit" << false;
        QTest::newRow("no terminal for the method") << "tcp" << "Debit Mandiri" << false;
    }
    void offeredForPaymentMethods()
    {
        QFETCH(QString, connection);
        QFETCH(QString, method);
        QFETCH(bool, offered);
        // No terminal needs to listen on port 9, since the question is answered from the profile
        // without connecting.
        EdcProfile profile = tcpProfile(bcaId, QStringLiteral("BCA"), 9);
        profile.connection = connection;
        storeProfiles({profile});
        EdcService service(ConfigManager::instance());
        QCOMPARE(service.isEdcConnectedForPaymentMethod(method), offered);
    }

    void statusesAndResultForwarding()
    {
        QVERIFY(startRig());
        // Created before the first request, so the card check at the end covers the log of the
        // whole case.
        Tillora::Test::LogCapture capture;
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        // A wired terminal is offered before its first connection: the request connects it.
        QVERIFY(m_service->isEdcConnectedForPaymentMethod(QStringLiteral("BCA Debit")));

        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 25000, false);
        // The Connected status is already there when the call returns: connecting happens inside
        // the request, only the answer comes later.
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toString(), bcaId);
        QCOMPARE(status.at(0).at(1).value<EdcService::Status>(), EdcService::Connected);
        // For a connected terminal the detail is the bank; for a lost one, further down, it is the
        // error text.
        QCOMPARE(status.at(0).at(2).toString(), QStringLiteral("BCA"));
        QVERIFY(m_service->isEdcConnectedForPaymentMethod(QStringLiteral("BCA Debit")));
        QCOMPARE(m_service->connectedBanks(), QSet<QString>{QStringLiteral("BCA")});
        QCOMPARE(m_service->detectedBankFor(bcaId), QString());

        QVERIFY(completed.wait(5000));
        const auto result = completed.at(0).at(0).value<EcrLib::EcrTransactionResult>();
        QVERIFY(result.success);
        QCOMPARE(result.toVariantMap().value(QStringLiteral("edc_profile_id")).toString(), bcaId);
        // The card leaves the service masked: the field and every byte copy.
        QCOMPARE(result.cardNumber, QStringLiteral("455673******9855"));
        QVERIFY(!result.rawResponse.isEmpty() && !result.wireResponse.isEmpty());
        // Covers both directions and both forms of the bytes, since each copy could carry the
        // number by itself.
        for (const QByteArray &bytes : {result.rawRequest, result.rawResponse, result.wireRequest, result.wireResponse})
            QVERIFY(!bytes.contains(CardInClear.toLatin1()));
        // The masked number must be present, so the response was rewritten and not merely emptied.
        QVERIFY(result.rawResponse.contains("455673******9855"));

        // A decline is a failure naming the code and its text, never a completion.
        m_sim->queueScript(RequestScript::decline(QStringLiteral("51")));
        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 25000, false);
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.last().at(0).toString(), bcaId);
        QCOMPARE(lastFailure(failed), QStringLiteral("EDC Declined: 51 - Insufficient Funds"));
        // A decline is a known outcome: no money moved, so the terminal stays open for the next
        // charge.
        QVERIFY(!m_service->hasUnresolvedPayment(bcaId));
        QCOMPARE(completed.size(), 1);

        // A link error with nothing in flight drops the runtime at once.
        QCOMPARE(m_links.size(), 1);
        // The error is emitted on this thread and the checks below follow without an event loop,
        // so the status, the removal of the runtime and the deletion of the link must be finished
        // when this call returns.
        m_links.at(0)->failNow(QStringLiteral("Serial link lost"));
        QCOMPARE(status.last().at(1).value<EdcService::Status>(), EdcService::Disconnected);
        QCOMPARE(status.last().at(2).toString(), QStringLiteral("Serial link lost"));
        QVERIFY(!m_service->hasRuntime(bcaId));
        QVERIFY(m_links.at(0).isNull());
        // Still offered: the next request connects again.
        QVERIFY(m_service->isEdcConnectedForPaymentMethod(QStringLiteral("BCA Debit")));
        QVERIFY(m_service->connectedBanks().isEmpty());

        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 1000, false);
        // A second entry means that the factory was asked again, so the old link was not reused.
        QCOMPARE(m_links.size(), 2); // reconnected
        QCOMPARE(status.last().at(1).value<EdcService::Status>(), EdcService::Connected);
        QVERIFY(completed.wait(5000));
        QVERIFY(!capture.contains(CardInClear));
        QVERIFY(!Tillora::Test::logText().contains(CardInClear.toLatin1()));
    }

    void connectionRecords()
    {
        EdcService service(ConfigManager::instance());
        EdcProfile tcp = tcpProfile(bcaId, QStringLiteral("BCA"), 9100);
        tcp.port = QStringLiteral("ttyUSB3"); // ignored for TCP
        const EcrLib::EcrConfig config = service.buildEcrConfig(tcp);
        // The type numbers checked in this case are 0 for serial, 1 for TCP and 2 for wireless.
        QCOMPARE(config.connectionType, 1);
        QCOMPARE(config.tcpHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(config.tcpPort, 9100);
        QCOMPARE(config.baudRate, 115200);
        QCOMPARE(config.portName, QString());
        // This service never had setTimeouts() called, so these are the waits and the retry count
        // that apply by default.
        QCOMPARE(config.ackTimeoutMs, 2000);
        QCOMPARE(config.maxRetries, 3);
        QCOMPARE(config.responseTimeoutMs, 120000);

        EdcProfile serial;
        // A misspelt or unknown connection falls back to serial and does not give an error.
        serial.connection = QStringLiteral("usb?"); // anything else is serial
        serial.port = QStringLiteral("ttyUSB0");
        serial.baud = 9600;
        serial.tcp_host = QStringLiteral("10.0.0.1");
        const EcrLib::EcrConfig s = service.buildEcrConfig(serial);
        QCOMPARE(s.connectionType, 0);
        QCOMPARE(s.portName, QStringLiteral("ttyUSB0"));
        QCOMPARE(s.baudRate, 9600);
        // The fields of the other connection kind are dropped, just as the TCP record above lost
        // its port name.
        QCOMPARE(s.tcpHost, QString());

        EdcProfile wireless;
        wireless.connection = QStringLiteral("wireless");
        wireless.mid = QStringLiteral("000123");
        wireless.pos_serial = QStringLiteral("POS9");
        // The id is mid followed by pos_serial without a separator: "000123" and "POS9" give
        // "000123POS9". The leading zeros must survive, so mid is treated as text.
        QCOMPARE(service.buildEcrConfig(wireless).posId, QStringLiteral("000123POS9"));
        QCOMPARE(service.buildEcrConfig(wireless).connectionType, 2);
    }

    void secondRequestOnABusyProfileIsRefused()
    {
        QVERIFY(startRig());
        m_sim->queueScript(RequestScript::approve(800));
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 30000, false);
        m_service->requestPaymentForMethod(QStringLiteral("QRIS BCA"), 30000, true);
        m_service->testEdcProfile(bcaId);
        // All three calls were made without running the event loop, so the first request was still
        // open and the other two were refused on the spot.
        QCOMPARE(failed.size(), 2);
        for (const auto &args : failed) {
            QCOMPARE(args.at(0).toString(), bcaId);
            QCOMPARE(args.at(1).toString(), QStringLiteral("EDC is busy with another request"));
        }
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.at(0).at(0).value<EcrLib::EcrTransactionResult>().amount, qint64(30000));
        // Refused requests are not queued: after the first completion no second one may follow,
        // and the terminal has seen a single request.
        QVERIFY(!completed.wait(500));
        QCOMPARE(m_sim->requests().size(), 1);
        QCOMPARE(failed.size(), 2);
        // Reported: the profile takes requests again.
        m_service->testEdcProfile(bcaId);
        QVERIFY(completed.wait(5000));
    }

    void chargesWithAnUnknownOutcomeBlockTheTerminal_data()
    {
        // The script's answer travels through the table as an int and is cast back to
        // RequestScript::Answer in the test.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("qris");
        // The number of charges the simulator has booked after the first payment. The service
        // reports the same failure whether it is 0 or 1, because it cannot tell the two apart.
        QTest::addColumn<int>("charges");
        QTest::addColumn<bool>("settleByInquiry"); // else the cashier clears it
        QTest::newRow("silence after the ACK") << int(RequestScript::Answer::None) << false << 0 << false;
        QTest::newRow("charged, answer lost") << int(RequestScript::Answer::ChargeAndLose) << false << 1 << false;
        QTest::newRow("QRIS charged, answer lost") << int(RequestScript::Answer::ChargeAndLose) << true << 1 << false;
        QTest::newRow("QRIS charged, settled by an approved inquiry")
            << int(RequestScript::Answer::ChargeAndLose) << true << 1 << true;
    }
    void chargesWithAnUnknownOutcomeBlockTheTerminal()
    {
        QFETCH(int, answer);
        QFETCH(bool, qris);
        QFETCH(int, charges);
        QFETCH(bool, settleByInquiry);
        QVERIFY(startRig());
        Tillora::Test::LogCapture capture;
        RequestScript script;
        script.answer = RequestScript::Answer(answer);
        m_sim->queueScript(script);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        // Filled from inside the signal: a listener that asks the service on hearing the failure
        // must already find the terminal marked.
        bool markedWhenTold = false;
        connect(m_service.get(), &EdcService::paymentFailed, this,
                [&](const QString &id) { markedWhenTold = m_service->hasUnresolvedPayment(id); });

        m_service->requestPaymentWithProfile(bcaId, 61500, qris);
        QVERIFY(failed.wait(8000));
        QCOMPARE(failed.last().at(0).toString(), bcaId);
        // The terminal took the request but sent no result, so the text carries the suffix;
        // chargeNeverTakenIsAPlainFailure() shows the wording without it.
        QCOMPARE(lastFailure(failed), QStringLiteral("No response from EDC") + UnknownSuffix);
        QVERIFY(markedWhenTold);
        QVERIFY(m_service->hasUnresolvedPayment(bcaId));
        QVERIFY(capture.contains(QStringLiteral("unknown outcome")));
        QCOMPARE(m_sim->chargeCount(), charges);

        // Further charges are refused with nothing written; tests still run.
        const QByteArray written = m_sim->bytesReceived();
        const QString refused = QStringLiteral(
            "Previous payment on EDC BCA has an unknown outcome: check the EDC before charging again");
        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 61500, false);
        QCOMPARE(lastFailure(failed), refused);
        m_service->requestPaymentForMethod(QStringLiteral("QRIS BCA"), 61500, true);
        QCOMPARE(lastFailure(failed), refused);
        // The byte count was noted before the two refused charges. It has to be compared before
        // the test below, which does write to the terminal.
        QCOMPARE(m_sim->bytesReceived(), written);
        m_service->testEdcProfile(bcaId);
        QVERIFY(completed.wait(5000));
        // The permitted test must not have booked a charge of its own.
        QCOMPARE(m_sim->chargeCount(), charges);

        // A restart keeps the terminal closed.
        m_service.reset();
        // The new service knows of the open payment only through the settings. It also starts
        // without the rig's factory and short waits.
        m_service = std::make_unique<EdcService>(ConfigManager::instance());
        QVERIFY(m_service->hasUnresolvedPayment(bcaId));
        QSignalSpy failedAgain(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 61500, false);
        QCOMPARE(lastFailure(failedAgain), refused);

        // Once the cashier checked the terminal, charges go through again.
        QSignalSpy completedAgain(m_service.get(), &EdcService::paymentCompleted);
        if (settleByInquiry) {
            m_service->setTimeouts(300, 1500);
            // An empty factory makes the service use its own transport, so from here on m_links no
            // longer grows.
            m_service->setTransportFactory({});
            // The blanks around the reference must not stop the inquiry. Its approval lifts the
            // mark, with no call to clearUnresolvedPayment().
            m_service->inquiryQrisOnProfile(bcaId, QStringLiteral(" 123456789012 "));
            QVERIFY(completedAgain.wait(5000));
            QCOMPARE(m_sim->requests().last().type, QStringLiteral("32"));
        } else {
            m_service->clearUnresolvedPayment(bcaId);
        }
        QVERIFY(!m_service->hasUnresolvedPayment(bcaId));
        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 61500, false);
        QVERIFY(completedAgain.wait(5000));
        // One more than before: a lost charge that was booked once gives 2 here, and the silent
        // row, with 0, gives 1.
        QCOMPARE(m_sim->chargeCount(), charges + 1);
        QCOMPARE(m_sim->requests().last().type, QStringLiteral("01"));
        // The service is destroyed before the last one is created, so the final check reads the
        // lifted mark from the settings and not from memory.
        m_service.reset();
        EdcService restarted(ConfigManager::instance());
        QVERIFY(!restarted.hasUnresolvedPayment(bcaId));
    }

    void chargeNeverTakenIsAPlainFailure()
    {
        QVERIFY(startRig());
        // The terminal does not even acknowledge the request, so it cannot have charged. This is
        // the line between a plain failure and an unknown outcome.
        m_sim->queueScript(RequestScript::silent());
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentWithProfile(bcaId, 10000, false);
        QVERIFY(failed.wait(8000));
        QCOMPARE(lastFailure(failed), QStringLiteral("Failed to send request - no ACK from EDC"));
        QVERIFY(!m_service->hasUnresolvedPayment(bcaId));
        // The key itself must be gone; an empty list left in its place would fail here.
        QVERIFY(!QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).contains(Keys::SETTINGS_EDC_UNRESOLVED_PAYMENTS));
    }

    // Written before the request goes out, so a crash mid-payment leaves it.
    void markIsStoredWhileAChargeIsInFlight()
    {
        QVERIFY(startRig());
        m_sim->queueScript(RequestScript::approve(600));
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        // A listener keeps the approval while it hears it: a crash then must still find the mark.
        QString storedWhenTold;
        // Reads the settings while the signal is being delivered, so the mark may be removed only
        // after the listeners have returned.
        connect(m_service.get(), &EdcService::paymentCompleted, this, [&] {
            storedWhenTold = QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora"))
                                 .value(Keys::SETTINGS_EDC_UNRESOLVED_PAYMENTS)
                                 .toString();
        });
        m_service->requestPaymentWithProfile(bcaId, 12000, false);
        const QString stored = QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora"))
                                   .value(Keys::SETTINGS_EDC_UNRESOLVED_PAYMENTS)
                                   .toString();
        // The event loop has not run since the request, so the mark was written inside the call.
        // It names both the profile and the amount of 12000.
        QVERIFY2(stored.contains(bcaId) && stored.contains(QStringLiteral("12000")), qPrintable(stored));
        QVERIFY(!m_service->hasUnresolvedPayment(bcaId)); // in flight, not unknown
        QVERIFY(completed.wait(5000));
        QVERIFY2(storedWhenTold.contains(bcaId), qPrintable(storedWhenTold));
        // By now the listeners have been told and the outcome is known, so the mark has been taken
        // away.
        QVERIFY(!QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).contains(Keys::SETTINGS_EDC_UNRESOLVED_PAYMENTS));
    }

    void linkErrorMidExchangeStillForwardsTheApproval()
    {
        QVERIFY(startRig());
        // Both signals write into one list, because two separate spies could not show which of
        // them came first.
        QStringList events;
        connect(m_service.get(), &EdcService::paymentCompleted, this,
                [&](const EcrLib::EcrTransactionResult &r) { events << QStringLiteral("approved ") + r.edcProfileId; });
        connect(m_service.get(), &EdcService::profileStatusChanged, this,
                [&](const QString &, EdcService::Status s, const QString &detail) {
                    events << QStringLiteral("status %1 %2").arg(int(s)).arg(detail);
                });
        m_service->testEdcProfile(bcaId); // connects
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->requests().size(), 1, 5000);
        QTRY_VERIFY(events.contains(QStringLiteral("approved ") + bcaId));
        // Forgets the connection status and the first approval, so only the events of the failing
        // exchange are compared.
        events.clear();

        // Armed after the test exchange has finished, so the error falls on the answer to the
        // payment below.
        m_links.at(0)->failOnAnswer = true;
        m_service->requestPaymentWithProfile(bcaId, 88000, false);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 5000);
        // The approval has to come before the status. If the link error dropped the runtime first,
        // a charge that went through would be lost to the cashier.
        QCOMPARE(events, (QStringList{QStringLiteral("approved ") + bcaId, QStringLiteral("status 0 Link dropped")}));
        QVERIFY(!m_service->hasUnresolvedPayment(bcaId));
        QVERIFY(!m_service->hasRuntime(bcaId));
        // Retried, because the link may be deleted a little after the status is reported.
        QTRY_VERIFY(m_links.at(0).isNull());
        m_service->testEdcProfile(bcaId);
        QCOMPARE(m_links.size(), 2);
    }

    void savingKeepsOrRebuildsRuntimes()
    {
        Simulator other(Simulator::Bank::Bca);
        QVERIFY(startRig());
        QVERIFY(other.start(Simulator::Link::Tcp));
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        // Keeps the rig's order, with BCA at index 0 and BRI at index 1; the edits below rely on
        // these positions.
        QList<EdcProfile> list = m_service->allProfiles();
        m_service->requestPaymentWithProfile(bcaId, 5000, false);
        QVERIFY(completed.wait(5000));

        // Same fields (a new name only): the runtime and its link stay.
        list[0].name = QStringLiteral("EDC BCA depan");
        m_service->saveProfiles(list);
        QVERIFY(m_service->hasRuntime(bcaId));
        m_service->requestPaymentWithProfile(bcaId, 5000, false);
        QVERIFY(completed.wait(5000));
        // Still one link after two payments and a save, so a change of name does not cost a
        // reconnect.
        QCOMPARE(m_links.size(), 1);

        // A corrected port takes effect at the next request.
        list[0].tcp_port = other.tcpPort();
        m_service->saveProfiles(list);
        // The old runtime is dropped by the save itself; the new connection waits for the next
        // request.
        QVERIFY(!m_service->hasRuntime(bcaId));
        m_service->requestPaymentWithProfile(bcaId, 7000, false);
        QVERIFY(completed.wait(5000));
        QCOMPARE(other.requests().size(), 1);
        QCOMPARE(other.requests().at(0).amount, qint64(7000));
        // The first simulator keeps its two earlier requests, so the third payment went to the new
        // port alone.
        QCOMPARE(m_sim->requests().size(), 2);

        // Changed while a request is in flight: its outcome comes first.
        other.queueScript(RequestScript::approve(600));
        m_service->requestPaymentWithProfile(bcaId, 9000, false);
        list[0].tcp_port = m_sim->tcpPort();
        m_service->saveProfiles(list);
        // The save has changed the port, but the open request holds the old runtime until its
        // result is in.
        QVERIFY(m_service->hasRuntime(bcaId));
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.last().at(0).value<EcrLib::EcrTransactionResult>().amount, qint64(9000));
        // The runtime kept for the open request must be gone once the outcome has been reported,
        // so that the next request uses the new port.
        QVERIFY(!m_service->hasRuntime(bcaId));

        // Dropped from the list: its link closes.
        m_service->requestPaymentWithProfile(bcaId, 1000, false);
        QVERIFY(completed.wait(5000));
        // The two earlier requests plus this one: the postponed port change has brought the
        // profile back to the first simulator.
        QCOMPARE(m_sim->requests().size(), 3);
        // Holds its own weak pointer to the newest link, so the check after the save can see it
        // being deleted.
        const QPointer<FaultyLink> link = m_links.last();
        // Only the BRI profile remains. Unlike the port change above, the profile itself is gone,
        // and its link must be closed within the save.
        m_service->saveProfiles({list.at(1)});
        QVERIFY(!m_service->hasRuntime(bcaId));
        QVERIFY(link.isNull());
    }

    void destructionClosesEveryConnection()
    {
        QVERIFY(startRig());
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        m_service->testEdcProfile(bcaId);
        QVERIFY(completed.wait(5000));
        QCOMPARE(m_links.size(), 1);
        // Shows that the link is open beforehand, so the null pointer after the reset can only
        // come from the destructor.
        QVERIFY(m_links.at(0)->isOpen());
        m_service.reset();
        QVERIFY(m_links.at(0).isNull());
    }

    // The demo writes a BCA profile on the simulator it starts; a payment by
    // "BCA Debit" must reach it.
    void demoSettingsRouteBcaDebitToTheSimulator()
    {
        Simulator sim(Simulator::Bank::Bca);
        QVERIFY(sim.start(Simulator::Link::Tcp));
        // Drops the manager before the script writes the file, so the instance() call below builds
        // a new one that reads the finished settings.
        ConfigManager::destroy();
        const QString file = Tillora::Test::settingsFilePath();
        // The settings folder may not exist yet at this point.
        QDir().mkpath(QFileInfo(file).path());
        QProcess writer;
        // The script gets the settings file, the backend port and the simulator's TCP port, in
        // that order. Both ports are checked below in the settings it wrote.
        writer.start(QStringLiteral("bash"), {QStringLiteral(TILLORA_SOURCE_DIR "/scripts/demo-settings"), file,
                                              QStringLiteral("8123"), QString::number(sim.tcpPort())});
        // Also false when bash cannot be started, so a missing shell fails here and not at the
        // exit code.
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitCode(), 0);

        EdcService service(ConfigManager::instance());
        QVERIFY(service.isEnabled());
        const EdcProfile profile = service.resolveProfileForPaymentMethod(QStringLiteral("BCA Debit"));
        QCOMPARE(profile.name, QStringLiteral("EDC BCA Demo"));
        QCOMPARE(profile.connection, QStringLiteral("tcp"));
        QCOMPARE(profile.tcp_host, QStringLiteral("127.0.0.1"));
        QCOMPARE(profile.tcp_port, int(sim.tcpPort()));
        // One profile serves both names; what differs between card and QRIS is the request, not
        // the terminal.
        QCOMPARE(service.resolveProfileForPaymentMethod(QStringLiteral("QRIS BCA")).id, profile.id);
        QSignalSpy completed(&service, &EdcService::paymentCompleted);
        service.requestPaymentForMethod(QStringLiteral("BCA Debit"), 15000, false);
        QVERIFY(completed.wait(5000));
        // Counted at the simulator, so the written profile leads to a real exchange and is not
        // merely resolved.
        QCOMPARE(sim.chargeCount(), 1);
        QCOMPARE(ConfigManager::instance()->settings()->getValue(QStringLiteral("backend/port")).toString(),
                 QStringLiteral("8123"));
    }
};

QTEST_GUILESS_MAIN(TestEdcService)
#include "tst_edcservice.moc"
