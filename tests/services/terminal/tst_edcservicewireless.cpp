/*
 * Runs EdcService against a simulated WebSocket payment service and follows a wireless profile
 * from connecting through registration to payments, inquiries, lost links and changed settings.
 * The usual path is startRig(), which brings up the simulator, stores a profile that points at it
 * and creates the service, then waitConnected(), then a request whose outcome is read from signal
 * spies and from the envelopes the simulator received. Payments are accepted only after
 * registration, and one with an unknown outcome blocks the next. The key file is made once for all
 * tests, while service, simulator and settings are fresh for each row.
 */
#include "config/configmanager.h"
#include "config/keys.h"
#include "ecrlib/ecrlogger.h"
#include "services/terminal/edcprofile.h"
#include "services/terminal/edcservice.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"
#include "support/testkeys.h"
#include "support/wirelesslink.h"
#include "terminal-sim/wirelessservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcProfile;
using Tillora::Services::Cashier::EdcService;
using TerminalSim::WirelessEnvelope;
using TerminalSim::WirelessScript;
using TerminalSim::WirelessService;
namespace Keys = Tillora::Config::Keys;

namespace {

const QString ProfileId = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString ApiKey = QStringLiteral("K-secret-api-key-7781");
// Closes the failure text of a payment that may have been charged. Tests that expect it also
// expect the profile to be blocked afterwards.
const QString UnknownSuffix =
    QStringLiteral(" — outcome unknown: check the EDC's last transaction before charging again");
// The refusal for a payment on a link that exists but is not registered. It is emitted inside the
// request call, so tests read it straight after without waiting.
const QString NotRegistered = QStringLiteral("EDC BRI wireless belum terhubung — menunggu koneksi vendor");

// One profileStatusChanged report without its profile id, so a whole sequence of reports can be
// compared with a list in a single check.
struct StatusLine
{
    EdcService::Status status;
    QString detail;
    bool operator==(const StatusLine &o) const { return status == o.status && detail == o.detail; }
};

// QCOMPARE finds this overload through the argument's namespace and uses it to print values that
// differ. The returned text is allocated by QTest::toString and released by the test framework.
char *toString(const StatusLine &s) { return QTest::toString(QStringLiteral("%1 %2").arg(int(s.status)).arg(s.detail)); }

} // namespace

class TestEdcServiceWireless : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The POS private key as text. The simulator is given the same key that lies in the file the
    // profile names, so both ends of the link match.
    QByteArray m_key;
    QString m_keyPath;
    std::unique_ptr<WirelessService> m_sim;
    std::unique_ptr<EdcService> m_service;

    // The baseline profile, which tests copy and then alter. Its address is read from the running
    // simulator, so call it after the simulator has started; without a simulator the address is
    // empty and the caller has to fill it in, as the test with another bank does.
    EdcProfile profile() const
    {
        EdcProfile p;
        p.id = ProfileId;
        p.name = QStringLiteral("BRI Wireless Kasir 1");
        p.bank = QStringLiteral("BRI");
        p.connection = QStringLiteral("wireless");
        p.ws_url = m_sim ? m_sim->url().toString() : QString();
        p.api_key = ApiKey;
        p.private_key_path = m_keyPath;
        p.mid = QStringLiteral("M1");
        p.pos_serial = QStringLiteral("S01");
        p.edc_id = QStringLiteral("EDC1");
        return p;
    }

    // Writes the list to the application's settings as compact JSON text, bypassing the service.
    // This has to happen before an EdcService is created, since the tests rely on it finding the
    // profiles there. The temporary QSettings object is destroyed at the end of the statement,
    // which writes the value out.
    static void storeProfiles(const QList<EdcProfile> &list)
    {
        QJsonArray array;
        for (const EdcProfile &p : list)
            array.append(QJsonObject::fromVariantMap(p.toVariantMap()));
        QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora"))
            .setValue(Keys::SETTINGS_EDC_PROFILES, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    }

    // The simulated service on loopback (terminal EDC1 paired earlier) and an
    // EdcService started with `stored` (the profile on it when not given).
    bool startRig(int responseTimeoutMs = 5000, std::optional<EdcProfile> stored = std::nullopt)
    {
        // The order matters: the simulator must be listening before profile() can read its
        // address, and the profile must be stored before the service is created. Setting the
        // timeouts last is early enough, because the connection starts from the event loop, which
        // has not run yet. For the same reason spies attached after startRig() still see the first
        // status.
        m_sim = std::make_unique<WirelessService>();
        m_sim->setPaired(QStringLiteral("EDC1"));
        if (!Tillora::Test::startWirelessService(*m_sim, m_key, ApiKey))
            return false;
        storeProfiles({stored ? *stored : profile()});
        m_service = std::make_unique<EdcService>(ConfigManager::instance());
        m_service->setTimeouts(300, responseTimeoutMs);
        return true;
    }

    // Runs the event loop until the service would accept a card payment, for at most ten seconds.
    // That takes a finished registration and not just an open socket, so tests can send a payment
    // as soon as this returns true.
    bool waitConnected()
    {
        return QTest::qWaitFor([this] { return m_service->isEdcConnectedForPaymentMethod(QStringLiteral("Debit BRI")); },
                               10000);
    }

    // Keeps arguments 1 and 2 of each recorded signal, the status and its detail, in the order of
    // emission. Argument 0, the profile id, is checked separately where it matters.
    static QList<StatusLine> lines(const QSignalSpy &spy)
    {
        QList<StatusLine> list;
        for (const QList<QVariant> &s : spy)
            list.append({s.at(1).value<EdcService::Status>(), s.at(2).toString()});
        return list;
    }

    // Argument 1 of paymentFailed is the message, argument 0 the profile id. The spy must hold at
    // least one signal, because last() on an empty list is not allowed.
    static QString lastFailure(const QSignalSpy &spy) { return spy.last().at(1).toString(); }

private slots:
    void initTestCase()
    {
        // A spy stores signal arguments as QVariant, which needs the envelope type to be known to
        // the meta-type system before a signal carrying it is recorded.
        qRegisterMetaType<TerminalSim::WirelessEnvelope>();
        Tillora::Test::useApplicationIdentity();
        QVERIFY(m_dir.isValid());
        // Generated and written once, because the tests only read it. The encrypted variant used
        // further down goes into a file of its own and leaves this one as it is.
        m_key = Tillora::Test::makeP256Key(Tillora::Test::KeyForm::Sec1);
        m_keyPath = m_dir.filePath(QStringLiteral("pos.pem"));
        QVERIFY(Tillora::Test::writeBytes(m_keyPath, m_key));
    }

    void init() { Tillora::Test::resetSettings(); }

    void cleanup()
    {
        // The service goes first, so it closes its link while the simulator still exists and does
        // not react to a vanished server by trying to reconnect.
        m_service.reset();
        m_sim.reset();
    }

    void cleanupTestCase() { ConfigManager::destroy(); }

    void connectsRegistersAndFollowsTheLink()
    {
        Tillora::Test::LogCapture capture;
        QVERIFY(startRig());
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        QSignalSpy trace(m_service.get(), &EdcService::protocolLog);
        QVERIFY(waitConnected());
        // Connecting and registering are both reported as Detecting and differ only in their
        // detail text. Connected comes last, after the simulator has taken the registration.
        QCOMPARE(lines(status), (QList<StatusLine>{{EdcService::Detecting, QStringLiteral("Menghubungkan…")},
                                                   {EdcService::Detecting, QStringLiteral("Registrasi POS…")},
                                                   {EdcService::Connected, QStringLiteral("BRI")}}));
        QCOMPARE(status.first().at(0).toString(), ProfileId);
        const QList<WirelessEnvelope> registrations = m_sim->received(QStringLiteral("REGISTER_POS"));
        QCOMPARE(registrations.size(), 1);
        // The POS id is the merchant id followed directly by the serial: "M1" and "S01" give
        // "M1S01". The text is compared as a whole, so an added or renamed field would show up
        // here.
        QCOMPARE(registrations.first().dataText, QStringLiteral(R"({"mid":"M1","pos_id":"M1S01"})"));
        QCOMPARE(registrations.first().refusal, QString());
        QCOMPARE(m_service->connectedBanks(), QSet<QString>{QStringLiteral("BRI")});

        // The link drops: reported, and the client comes back and registers again.
        status.clear();
        m_sim->dropLinks();
        QTRY_VERIFY_WITH_TIMEOUT(status.size() >= 1, 5000);
        QCOMPARE(lines(status).first(),
                 (StatusLine{EdcService::Disconnected, QStringLiteral("Koneksi terputus — reconnect otomatis")}));
        QVERIFY(!m_service->isEdcConnectedForPaymentMethod(QStringLiteral("Debit BRI")));
        QVERIFY(m_service->hasRuntime(ProfileId)); // the standing link stays
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        // The runtime still exists but is not registered at this moment, so the payment has to be
        // refused at once and not held back until the link returns. The check for zero SEND_TO_EDC
        // messages after the reconnect proves that it was not sent late.
        m_service->requestPaymentForMethod(QStringLiteral("Debit BRI"), 1000, false);
        QCOMPARE(lastFailure(failed), NotRegistered);
        // Allows 15 seconds, since the pause before reconnecting takes 5 of them. The new attempt
        // does not report "Menghubungkan…" again; its first line is the registration.
        QTRY_COMPARE_WITH_TIMEOUT(int(status.size()), 3, 15000); // reconnects after 5 s
        QCOMPARE(lines(status).mid(1), (QList<StatusLine>{{EdcService::Detecting, QStringLiteral("Registrasi POS…")},
                                                          {EdcService::Connected, QStringLiteral("BRI")}}));
        QCOMPARE(m_sim->registrations(), 2);
        QCOMPARE(m_sim->received(QStringLiteral("SEND_TO_EDC")).size(), 0);

        // Neither the API key nor the key file reaches a log, a status or a trace line.
        const QString everything = capture.text() + lines(status).constFirst().detail;
        QStringList traced;
        for (const QList<QVariant> &t : std::as_const(trace))
            traced.append(t.first().toString());
        // A piece of the key stands for the whole. A SEC1 PEM file opens with a header line of 30
        // characters, so bytes 40 to 79 lie in the first line of encoded key data and contain
        // neither header text nor a line break.
        for (const QString &secret : {ApiKey, QString::fromLatin1(m_key.mid(40, 40))}) {
            QVERIFY(!everything.contains(secret));
            QVERIFY(!traced.join(QLatin1Char('\n')).contains(secret));
            QVERIFY(!QString::fromUtf8(Tillora::Test::logText()).contains(secret));
        }
    }

    void paymentBeforeRegistrationIsRefused()
    {
        QVERIFY(startRig());
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        // The start-up connection has not even begun: the request builds the link.
        m_service->requestPaymentForMethod(QStringLiteral("Debit BRI"), 150000, false);
        // No event loop has run between the request and this check, so the refusal must have been
        // emitted inside the call. As nothing was sent, the profile must not be blocked either.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toString(), ProfileId);
        QCOMPARE(lastFailure(failed), NotRegistered);
        QVERIFY(!m_service->hasUnresolvedPayment(ProfileId));
        QVERIFY(waitConnected());
        // Both the early payment and the start-up call ask for a link to the same profile. A count
        // of 2 would mean that the second had replaced or doubled the first.
        QCOMPARE(m_sim->connectionCount(), 1); // the queued start-up call kept that link
        QCOMPARE(m_sim->received(QStringLiteral("SEND_TO_EDC")).size(), 0);
    }

    void paymentsComplete_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("qris");
        QTest::addColumn<QString>("type");
        QTest::newRow("card sale") << "Debit BRI" << false << "saleRegular";
        QTest::newRow("QRIS payment") << "QRIS BRI" << true << "qrisBri";
    }

    void paymentsComplete()
    {
        QFETCH(QString, method);
        QFETCH(bool, qris);
        QFETCH(QString, type);
        QVERIFY(startRig());
        QVERIFY(waitConnected());
        // The argument is the delay of the answer in milliseconds. The amount is sent as text with
        // a thousands dot, so "150.000" has to be read as 150000 and not as the fraction 150.
        WirelessScript script = WirelessScript::approve(100);
        script.totalAmount = QJsonValue(QStringLiteral("150.000"));
        m_sim->queueScript(script);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(method, 150000, qris);
        QVERIFY(completed.wait(5000));
        QCOMPARE(failed.size(), 0);
        const auto result = completed.first().first().value<EcrLib::EcrTransactionResult>();
        QCOMPARE(result.edcProfileId, ProfileId);
        // The profile id has to survive the conversion to a map as well, under the key
        // edc_profile_id, so users of the map can tell which terminal took the payment.
        QCOMPARE(result.toVariantMap().value(QStringLiteral("edc_profile_id")).toString(), ProfileId);
        QCOMPARE(result.amount, qint64(150000));
        if (!qris)
            QCOMPARE(result.cardNumber, QStringLiteral("455673******9855"));
        QCOMPARE(m_sim->chargeCount(), 1);
        const WirelessEnvelope sent = m_sim->received(QStringLiteral("SEND_TO_EDC")).first();
        // The operation sits two levels down in the envelope, in data_transaction.transactionType.
        // It is the field in which the card sale and the QRIS payment of the two rows must differ.
        QCOMPARE(sent.data.value(QLatin1String("data_transaction")).toObject().value(QLatin1String("transactionType")).toString(), type);
        QCOMPARE(sent.apiKey, ApiKey);
        QVERIFY(!m_service->hasUnresolvedPayment(ProfileId));
    }

    // A "totalAmount" that is there but no amount approves no amount: the
    // outcome is unknown and the terminal stays closed.
    void corruptTotalAmountIsAnUnknownOutcome_data()
    {
        QTest::addColumn<QJsonValue>("total");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits then letters") << QJsonValue(QStringLiteral("150000ABC")) << "150000ABC";
        QTest::newRow("a word") << QJsonValue(QStringLiteral("LUNAS")) << "LUNAS";
        // A JSON value that is not a string has no text to quote, so the message shows the fixed
        // words "(not text)" in its place.
        QTest::newRow("true instead of a number") << QJsonValue(true) << "(not text)";
    }
    void corruptTotalAmountIsAnUnknownOutcome()
    {
        QFETCH(QJsonValue, total);
        QFETCH(QString, shown);
        QVERIFY(startRig());
        QVERIFY(waitConnected());
        WirelessScript script = WirelessScript::approve(50);
        script.totalAmount = total;
        m_sim->queueScript(script);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(QStringLiteral("Debit BRI"), 150000, false);
        // Waits for either signal, so an approval accepted by mistake fails the next check at once
        // and does not run into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(completed.size() + failed.size() > 0, 5000);
        QCOMPARE(completed.size(), 0);
        QCOMPARE(lastFailure(failed),
                 QStringLiteral("BRI wireless: Unreadable amount in EDC response: \"%1\"").arg(shown) + UnknownSuffix);
        QVERIFY(m_service->hasUnresolvedPayment(ProfileId));
        // This refusal is emitted inside the call, so the last failure is already the new one. It
        // names the profile by its display name, and the message count of 1 shows that the second
        // payment did not reach the simulator.
        m_service->requestPaymentForMethod(QStringLiteral("Debit BRI"), 150000, false);
        QVERIFY(lastFailure(failed).startsWith(QStringLiteral("Previous payment on BRI Wireless Kasir 1 has an unknown outcome")));
        QCOMPARE(m_sim->received(QStringLiteral("SEND_TO_EDC")).size(), 1);
    }

    void declineIsAFailureWithItsCode()
    {
        QVERIFY(startRig());
        QVERIFY(waitConnected());
        m_sim->queueScript(WirelessScript::decline(QStringLiteral("51"), QStringLiteral("Insufficient Funds")));
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(QStringLiteral("Debit BRI"), 150000, false);
        QVERIFY(failed.wait(5000));
        QCOMPARE(lastFailure(failed), QStringLiteral("EDC Declined: 51 - Insufficient Funds"));
        QCOMPARE(completed.size(), 0);
        // A decline is a definite answer: nothing was charged, so the next payment must be allowed
        // without anyone checking the terminal first.
        QVERIFY(!m_service->hasUnresolvedPayment(ProfileId));
    }

    void unknownOutcomes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("start");
        // The 0.4 s in the text is the 400 ms response timeout the test passes to startRig(). The
        // expected start stops just before the transaction id, which differs from run to run and
        // is picked out of the message by the test.
        QTest::newRow("no answer within the wait, then a late approval")
            << int(WirelessScript::Answer::Send) << "BRI wireless: no answer from the EDC within 0.4 s — cek status "
                                                     "transaksi dengan transactionId ";
        QTest::newRow("server error") << int(WirelessScript::Answer::Error)
                                      << "BRI wireless server error: EDC busy — cek status transaksi dengan transactionId ";
    }

    void unknownOutcomes()
    {
        QFETCH(int, answer);
        QFETCH(QString, start);
        QVERIFY(startRig(400));
        QVERIFY(waitConnected());
        // A late approval comes after the 400 ms wait; an error within it.
        WirelessScript script = WirelessScript::approve(answer == int(WirelessScript::Answer::Send) ? 1200 : 50);
        // The script begins as an approval and only its kind of answer is replaced, so the delay
        // chosen above holds for the error as well.
        script.answer = WirelessScript::Answer(answer);
        m_sim->queueScript(script);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        QSignalSpy answers(m_sim.get(), &WirelessService::answerSent);
        QSignalSpy trace(m_service.get(), &EdcService::protocolLog);
        m_service->requestPaymentForMethod(QStringLiteral("Debit BRI"), 150000, false);
        QVERIFY(failed.wait(5000));
        const QString text = lastFailure(failed);
        QVERIFY2(text.startsWith(start), qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral(" sebelum mengulang pembayaran") + UnknownSuffix));
        // The message is the expected start, an id of eight characters and the fixed ending. The
        // id taken from between them must equal the transaction_id that was sent, because staff
        // use it to look the payment up.
        const QString id = text.mid(start.size(), 8);
        QCOMPARE(m_sim->received(QStringLiteral("SEND_TO_EDC")).first().data.value(QLatin1String("data_transaction"))
                     .toObject().value(QLatin1String("dataField")).toObject().value(QLatin1String("transaction_id")).toString(),
                 id);
        QVERIFY(m_service->hasUnresolvedPayment(ProfileId));

        // The failure came after about 400 ms and the approval is due at 1200 ms, so it is still
        // on its way here and wait() can catch it.
        if (WirelessScript::Answer(answer) == WirelessScript::Answer::Send) {
            // The approval comes after all: audited as stray, never a completed payment.
            QVERIFY(answers.wait(5000));
            QTRY_VERIFY_WITH_TIMEOUT(!trace.isEmpty()
                                         && trace.last().first().toString().startsWith(QStringLiteral("BRI wireless: stray result")),
                                     5000);
            QCOMPARE(completed.size(), 0);
            // The late approval is kept in the audit history with its card number masked. Whoever
            // clears the terminal can find there that the payment was charged although it was
            // reported as failed.
            const auto audit = EcrLib::EcrLogger::instance()->getAuditHistory(QDate::currentDate());
            QVERIFY(audit.last().description.startsWith(QStringLiteral("Stray answer")));
            QCOMPARE(audit.last().card, QStringLiteral("455673******9855"));
        }
        // The terminal stays closed for charges until someone checked it.
        m_service->requestPaymentForMethod(QStringLiteral("Debit BRI"), 150000, false);
        // The late approval does not reopen the terminal: it was recorded, but the payment still
        // counts as unresolved, so a new charge is refused without a message to the simulator.
        QVERIFY(lastFailure(failed).startsWith(QStringLiteral("Previous payment on BRI Wireless Kasir 1 has an unknown outcome")));
        QCOMPARE(m_sim->received(QStringLiteral("SEND_TO_EDC")).size(), 1);
    }

    void inquiryPicksTheStatusOperation_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("dataField");
        // The reference alone decides the operation. Nine digits or a text with letters is looked
        // up as a transaction id through getAnyStatus, while ten digits are taken as a QRIS
        // reference for checkStatusQR, with an empty transactionId beside it. The ten-digit row
        // has blanks around it, so trimming must come before the digits are counted.
        QTest::newRow("nine digits: a transaction id") << "123456789" << "getAnyStatus" << R"({"transactionId":"123456789"})";
        QTest::newRow("ten digits: a QRIS reference") << " 1234567890 " << "checkStatusQR"
                                                      << R"({"reffNoBRI":"1234567890","transactionId":""})";
        QTest::newRow("letters: a transaction id") << "82V3WABC" << "getAnyStatus" << R"({"transactionId":"82V3WABC"})";
    }

    void inquiryPicksTheStatusOperation()
    {
        QFETCH(QString, reference);
        QFETCH(QString, type);
        QFETCH(QString, dataField);
        QVERIFY(startRig());
        QVERIFY(waitConnected());
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        m_service->inquiryQrisOnProfile(ProfileId, reference);
        QVERIFY(completed.wait(5000));
        // Compares the whole message as text. QJsonObject writes its keys in alphabetical order,
        // which is why dataField stands before transactionType and data_transaction before edc_id,
        // whatever order the code inserted them in.
        QCOMPARE(m_sim->received(QStringLiteral("SEND_TO_EDC")).first().dataText,
                 QStringLiteral(R"({"data_transaction":{"dataField":%1,"transactionType":"%2"},"edc_id":"EDC1"})")
                     .arg(dataField, type));
    }

    void blankInquiryAndTestAndSettlement()
    {
        QVERIFY(startRig());
        QVERIFY(waitConnected());
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        // Three blanks count as no reference. The request is refused inside the call and must
        // leave no trace in the list of sent operations below.
        m_service->inquiryQrisOnProfile(ProfileId, QStringLiteral("   "));
        QCOMPARE(lastFailure(failed),
                 QStringLiteral("Inquiry QRIS membutuhkan Reference Number dari transaksi QRIS sebelumnya"));
        m_service->testEdcProfile(ProfileId);
        QVERIFY(completed.wait(5000));
        // Sent only after the echo test has completed, so the two commands do not overlap and the
        // order of the list checked below is fixed.
        m_service->settleEdcProfile(ProfileId);
        QVERIFY(completed.wait(5000));
        m_service->checkPaperEdcProfile(ProfileId);
        QCOMPARE(lastFailure(failed), QStringLiteral("Check Paper is only supported on Mandiri EDC terminals"));
        // Collects the operations that reached the simulator. Exactly two are expected, which
        // shows that neither the blank inquiry nor the paper check, which is refused for this
        // bank, was sent.
        QStringList types;
        for (const WirelessEnvelope &e : m_sim->received(QStringLiteral("SEND_TO_EDC")))
            types.append(e.data.value(QLatin1String("data_transaction")).toObject().value(QLatin1String("transactionType")).toString());
        QCOMPARE(types, (QStringList{QStringLiteral("echoTest"), QStringLiteral("settlement")}));
        QCOMPARE(m_sim->chargeCount(), 0);
    }

    void linksThatCannotStart_data()
    {
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("detail");
        // An empty key path or URL means that the baseline profile's value is kept. Two entries
        // are markers the test replaces: "encrypted" becomes the path of a password-protected key
        // written on the spot, and "-" becomes an empty URL. Each row thus breaks one setting and
        // leaves the rest usable.
        QTest::newRow("key file missing") << "/nonexistent/pos.pem" << "" << "Private key tidak terbaca: /nonexistent/pos.pem";
        QTest::newRow("encrypted key") << "encrypted" << "" << "Private key tidak terbaca: %1";
        QTest::newRow("plain ws to another host") << "" << "ws://edc.example.com/ws" << "WebSocket URL must use wss://";
        QTest::newRow("no URL") << "" << "-" << "WebSocket URL is empty";
    }

    void linksThatCannotStart()
    {
        QFETCH(QString, keyPath);
        QFETCH(QString, url);
        QFETCH(QString, detail);
        // Starts the simulator directly and not through startRig(), since no link is meant to come
        // up. It is there so that the count of connections at the end can prove that none was
        // tried.
        m_sim = std::make_unique<WirelessService>();
        QVERIFY(m_sim->start());
        EdcProfile p = profile();
        if (keyPath == QLatin1String("encrypted")) {
            keyPath = m_dir.filePath(QStringLiteral("encrypted.pem"));
            QVERIFY(Tillora::Test::writeBytes(keyPath, Tillora::Test::makeP256Key(Tillora::Test::KeyForm::EncryptedPkcs8)));
            // The path exists only once the file is written, so the expected text gets it here in
            // place of its %1.
            detail = detail.arg(keyPath);
        }
        if (!keyPath.isEmpty())
            p.private_key_path = keyPath;
        if (!url.isEmpty())
            p.ws_url = url == QLatin1String("-") ? QString() : url;
        storeProfiles({p});
        EdcService service(ConfigManager::instance());
        QSignalSpy status(&service, &EdcService::profileStatusChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().at(1).value<EdcService::Status>() == EdcService::Disconnected, 5000);
        QCOMPARE(status.last().at(2).toString(), detail);
        QSignalSpy failed(&service, &EdcService::paymentFailed);
        service.requestPaymentForMethod(QStringLiteral("Debit BRI"), 1000, false);
        // The two kinds of fault are refused differently. With an unreadable key the profile
        // cannot be connected at all and the message names it; with a bad URL the payment is
        // refused in the same words as on a link that is not registered yet.
        QCOMPARE(lastFailure(failed), keyPath.isEmpty() ? NotRegistered
                                                        : QStringLiteral("Failed to connect to EDC: BRI Wireless Kasir 1"));
        QCOMPARE(m_sim->connectionCount(), 0);
    }

    void savingKeepsOrRebuildsTheLink()
    {
        QVERIFY(startRig());
        QVERIFY(waitConnected());
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);

        // Unchanged: the link and its registration stay.
        EdcProfile p = profile();
        // The name has no part in the connection, so saving it must cause neither a status report
        // nor a second connection.
        p.name = QStringLiteral("Renamed");
        m_service->saveProfiles({p});
        QCOMPARE(status.size(), 0);
        QCOMPARE(m_sim->connectionCount(), 1);

        // A payment in flight keeps its link through a save that changes it.
        WirelessScript slow = WirelessScript::approve(600);
        m_sim->queueScript(slow);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        m_service->requestPaymentForMethod(QStringLiteral("Debit BRI"), 5000, false);
        p.pos_serial = QStringLiteral("S02");
        m_service->saveProfiles({p});
        QCOMPARE(status.size(), 0);
        QVERIFY(completed.wait(5000));
        QCOMPARE(m_sim->chargeCount(), 1);
        // Then it is rebuilt with the new settings and registers with them.
        QVERIFY(waitConnected());
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->received(QStringLiteral("REGISTER_POS")).size(), 2, 5000);
        QCOMPARE(m_sim->received(QStringLiteral("REGISTER_POS")).last().dataText,
                 QStringLiteral(R"({"mid":"M1","pos_id":"M1S02"})"));
        QCOMPARE(m_sim->connectionCount(), 2);

        // Dropped from the list: the link goes.
        m_service->saveProfiles({});
        // The service forgets the runtime within the save call. The simulator notices the closed
        // socket only once the event loop has run, so the count of open links is awaited.
        QVERIFY(!m_service->hasRuntime(ProfileId));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->openLinks(), 0, 5000);
    }

    void wirelessProfileOfAnotherBankHasNoRoute()
    {
        // The simulator does not exist yet, so profile() leaves the address empty; it is filled in
        // below once the simulator listens.
        EdcProfile p = profile();
        p.bank = QStringLiteral("BCA");
        m_sim = std::make_unique<WirelessService>();
        QVERIFY(Tillora::Test::startWirelessService(*m_sim, m_key, ApiKey));
        p.ws_url = m_sim->url().toString();
        storeProfiles({p});
        EdcService service(ConfigManager::instance());
        QSignalSpy status(&service, &EdcService::profileStatusChanged);
        // The link itself comes up, as connecting and registering do not depend on the bank. The
        // refusal below therefore comes from the choice of the route and not from a missing
        // connection.
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().at(1).value<EdcService::Status>() == EdcService::Connected, 10000);
        QSignalSpy failed(&service, &EdcService::paymentFailed);
        service.requestPaymentForMethod(QStringLiteral("BCA Debit"), 1000, false);
        QCOMPARE(lastFailure(failed), QStringLiteral("Unknown bank: BCA"));
        // The bank has to be rejected before anything is sent. Otherwise a payment could reach a
        // terminal through a protocol that is not meant for this bank.
        QCOMPARE(m_sim->received(QStringLiteral("SEND_TO_EDC")).size(), 0);
    }
};

// A plain QCoreApplication is enough, because sockets, timers and queued calls need an event loop
// but no window system.
QTEST_GUILESS_MAIN(TestEdcServiceWireless)
#include "tst_edcservicewireless.moc"
