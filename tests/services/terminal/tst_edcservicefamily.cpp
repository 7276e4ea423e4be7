/*
 * Sends payments, inquiries and terminal commands through EdcService to a simulated terminal, then
 * checks both ends: the signals the service emits and the frames, requests and charges the
 * simulator recorded. A test starts the rig for one bank, queues a RequestScript where a
 * particular answer matters, attaches its signal spies and only then issues the request. A payment
 * whose outcome is uncertain must leave the profile blocked, while a decline or a refusal before
 * sending must leave it open. Settings are reset before each data row and the rig after it, so no
 * row builds on the terminal of another.
 */
#include "config/configmanager.h"
#include "services/terminal/edcservice.h"
#include "support/logcapture.h"
#include "support/terminalservicerig.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"

#include <QSignalSpy>
#include <QtTest>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcService;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

// The full number behind the masked form 455673******9855 that results must show: of its 16 digits
// the first six and last four stay and the middle six become stars. The tests search raw responses
// and captured logs for this clear form, where it must not turn up.
const QString CardInClear = QStringLiteral("4556737586899855");
const QString FirstId = Tillora::Test::TerminalServiceRig::ProfileId;

// Matches the bank code exactly, in upper case. A name without a branch of its own ends at Bri, so
// a misspelt bank in a data row does not fail here but runs against a simulated BRI terminal.
Simulator::Bank simulatorBank(const QString &bank)
{
    if (bank == QLatin1String("BCA"))
        return Simulator::Bank::Bca;
    if (bank == QLatin1String("BNI"))
        return Simulator::Bank::Bni;
    if (bank == QLatin1String("BSI"))
        return Simulator::Bank::Bsi;
    if (bank == QLatin1String("MANDIRI"))
        return Simulator::Bank::Mandiri;
    return Simulator::Bank::Bri;
}

} // namespace

// BSI, Mandiri and BRI serial profiles served through the terminal service:
// routing rows 3 to 5, their runtimes, the Mandiri-only paper check and the
// rules for outcomes the terminal may have charged.
class TestEdcServiceFamily : public QObject
{
    Q_OBJECT

    Tillora::Test::TerminalServiceRig m_rig;
    // References to the rig's own pointers, not copies, so they follow whatever the rig stores
    // there on each start and reset. Members are initialised in declaration order, which is why
    // m_rig has to stay above them.
    std::unique_ptr<Simulator> &m_sim = m_rig.sim;
    std::unique_ptr<EdcService> &m_service = m_rig.service;

    bool startRig(const QString &bank)
    {
        return m_rig.start(simulatorBank(bank));
    }

    // Turns the operation column of a data row into a service call. Four keywords pick the
    // commands that take no amount; anything else is taken as a payment method name, and the QRIS
    // flag is derived from it: "QRIS BSI" gives true, "Debit BSI" false. The inquiry reference is
    // padded with blanks on purpose, so the expected request data also proves the trimming.
    void run(const QString &operation, qint64 amount)
    {
        if (operation == QLatin1String("inquiry"))
            m_service->inquiryQrisOnProfile(FirstId, QStringLiteral(" 1234567890 "));
        else if (operation == QLatin1String("test"))
            m_service->testEdcProfile(FirstId);
        else if (operation == QLatin1String("settle"))
            m_service->settleEdcProfile(FirstId);
        else if (operation == QLatin1String("paper"))
            m_service->checkPaperEdcProfile(FirstId);
        else
            m_service->requestPaymentForMethod(operation, amount, operation.contains(QLatin1String("QRIS")));
    }

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    // Runs before each data row, not just once per test function, and cleanup runs after each row
    // even when a check in it failed. A blocked profile from one row therefore cannot refuse the
    // payment of the next.
    void init() { Tillora::Test::resetSettings(); }
    void cleanup() { m_rig.reset(); }
    void cleanupTestCase() { ConfigManager::destroy(); }

    void operationsTakeTheirRow_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("type"); // type and sub-type the terminal received
        QTest::addColumn<QByteArray>("data"); // the request's data
        QTest::addColumn<qint64>("charged");

        // The data is two amounts of eight digits without a separator: 47300 becomes 00047300,
        // followed by 00000000 for the second amount. The BSI QRIS row below uses two fields of
        // twelve digits for the same price, so the width depends on the operation and not on the
        // bank alone.
        QTest::newRow("Debit BSI: card sale, 8-digit amounts") << "BSI" << "Debit BSI" << "10"
                                                               << QByteArray("0004730000000000") << qint64(47300);
        QTest::newRow("QRIS BSI: QRIS payment") << "BSI" << "QRIS BSI" << "<0"
                                                << QByteArray("000000047300000000000000") << qint64(47300);
        // The reference " 1234567890 " loses its blanks and is filled with zeros on the left to
        // twelve digits, giving 001234567890. An inquiry must charge nothing, hence the zero in
        // the last column.
        QTest::newRow("BSI status inquiry: any transaction, reference trimmed")
            << "BSI" << "inquiry" << "<3" << QByteArray("001234567890") << qint64(0);
        QTest::newRow("BSI test: echo") << "BSI" << "test" << ";0" << QByteArray() << qint64(0);
        QTest::newRow("BSI settlement") << "BSI" << "settle" << "30" << QByteArray() << qint64(0);

        // One field of twelve digits and nothing after it, where BSI and BRI append a second, zero
        // amount. An extra field here would change what the terminal receives, so the whole data
        // is compared and not just its start.
        QTest::newRow("Debit Mandiri: sale, no second amount")
            << "MANDIRI" << "Debit Mandiri" << "10" << QByteArray("000000047300") << qint64(47300);
        QTest::newRow("QRIS Mandiri: QRIS payment") << "MANDIRI" << "QRIS Mandiri" << "<0"
                                                    << QByteArray("000000047300") << qint64(47300);
        QTest::newRow("Mandiri status inquiry: any transaction")
            << "MANDIRI" << "inquiry" << "<3" << QByteArray("001234567890") << qint64(0);
        QTest::newRow("Mandiri test: echo") << "MANDIRI" << "test" << ";0" << QByteArray() << qint64(0);
        QTest::newRow("Mandiri settlement") << "MANDIRI" << "settle" << "30" << QByteArray() << qint64(0);
        QTest::newRow("Mandiri paper check") << "MANDIRI" << "paper" << ";2" << QByteArray() << qint64(0);

        QTest::newRow("Kartu Kredit BRI: card sale") << "BRI" << "Kartu Kredit BRI" << "10"
                                                     << QByteArray("000000047300000000000000") << qint64(47300);
        // The type column holds the characters as received: byte 0x22 is the double quote, so type
        // 0x22 with sub-type 8 is written as an escaped quote followed by 8. The status inquiry
        // below has the same type with sub-type 9.
        QTest::newRow("QRIS BRI: QRIS payment, type 0x22") << "BRI" << "QRIS BRI" << "\"8"
                                                           << QByteArray("000000047300000000000000") << qint64(47300);
        QTest::newRow("BRI status inquiry: check status") << "BRI" << "inquiry" << "\"9"
                                                          << QByteArray("001234567890") << qint64(0);
        QTest::newRow("BRI test: echo") << "BRI" << "test" << ";0" << QByteArray() << qint64(0);
        QTest::newRow("BRI settlement") << "BRI" << "settle" << "30" << QByteArray() << qint64(0);
    }
    void operationsTakeTheirRow()
    {
        QFETCH(QString, bank);
        QFETCH(QString, operation);
        QFETCH(QString, type);
        QFETCH(QByteArray, data);
        QFETCH(qint64, charged);
        QVERIFY(startRig(bank));
        // The capture and the spies have to exist before run() is called, because they record only
        // what happens after their construction.
        Tillora::Test::LogCapture capture;
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        run(operation, 47300);
        QVERIFY(completed.wait(5000));
        QCOMPARE(failed.size(), 0);
        // Arguments 1 and 2 of the signal are the status and its detail text. The first report is
        // already Connected with the bank code as detail, so a serial profile shows no
        // intermediate state here.
        QCOMPARE(status.first().at(1).value<EdcService::Status>(), EdcService::Connected);
        QCOMPARE(status.first().at(2).toString(), bank);
        QVERIFY(m_service->connectedBanks().contains(bank));

        const auto result = completed.at(0).at(0).value<EcrLib::EcrTransactionResult>();
        QCOMPARE(result.edcProfileId, FirstId);
        QCOMPARE(m_sim->requests().size(), 1);
        QCOMPARE(m_sim->requests().at(0).type, type);
        // Cuts the first four and the last two bytes off the frame, which leaves the request data
        // to compare with the row. Commands without data, such as echo and settlement, must leave
        // an empty array.
        QCOMPARE(m_sim->framesReceived().at(0).mid(4).chopped(2), data);
        QCOMPARE(m_sim->chargedTotal(), charged);
        // Inquiries and terminal commands expect a charge of zero and skip these checks; their
        // result need not carry an amount or a card for this test.
        if (charged > 0) {
            QCOMPARE(result.amount, charged);
            QCOMPARE(result.cardNumber, QStringLiteral("455673******9855"));
        }
        // No full card number leaves the service.
        QVERIFY(!result.rawResponse.contains(CardInClear.toLatin1()));
        QVERIFY(!capture.contains(CardInClear));
    }

    void declineAndFailures_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<RequestScript>("script");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("blocksTheTerminal");
        // The simulator books the charge but its answer does not arrive. From the service's side
        // the customer may have paid, so this is the one script of the three that must block the
        // terminal.
        RequestScript lost;
        lost.answer = RequestScript::Answer::ChargeAndLose;
        const QString unknown =
            QStringLiteral(" — outcome unknown: check the EDC's last transaction before charging again");
        for (const QString &bank : {QStringLiteral("BSI"), QStringLiteral("MANDIRI"), QStringLiteral("BRI")}) {
            QTest::newRow(qPrintable(bank + ": decline 51"))
                << bank << RequestScript::decline("51") << "EDC Declined: 51 - Insufficient Funds" << false;
            // Without an acknowledgement the request counts as not delivered, so the failure is
            // definite: the message has no "outcome unknown" part and the profile stays open for
            // another try.
            QTest::newRow(qPrintable(bank + ": never acknowledged, not charged"))
                << bank << RequestScript::silent() << bank + ": Failed to send - no ACK" << false;
            QTest::newRow(qPrintable(bank + ": answer lost, outcome unknown"))
                << bank << lost << bank + ": No response from EDC" + unknown << true;
        }
    }
    void declineAndFailures()
    {
        QFETCH(QString, bank);
        QFETCH(RequestScript, script);
        QFETCH(QString, error);
        QFETCH(bool, blocksTheTerminal);
        QVERIFY(startRig(bank));
        m_sim->queueScript(script);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        // The method name is built from the upper-case code, for example "Debit MANDIRI", where
        // other tests use "Debit Mandiri". Both spellings have to find the profile.
        m_service->requestPaymentForMethod(QStringLiteral("Debit ") + bank, 150000, false);
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.at(0).at(0).toString(), FirstId);
        QCOMPARE(failed.at(0).at(1).toString(), error);
        QCOMPARE(m_service->hasUnresolvedPayment(FirstId), blocksTheTerminal);
    }

    // An approval whose amount field holds more than the bank's amount form
    // approves no amount: the outcome is unknown and the terminal stays
    // closed, whatever the answer's code. A field in the bank's own form
    // (padding, separators) is read as always.
    void corruptAmountIsAnUnknownOutcome_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<bool>("qris");
        QTest::addColumn<QByteArray>("amountField");
        QTest::addColumn<QString>("error"); // empty: approved for the amount asked
        const QString unknown =
            QStringLiteral(" — outcome unknown: check the EDC's last transaction before charging again");
        // Builds the expected message around the raw field as the terminal sent it. The prefix is
        // empty for BCA and "BNI: " and the like for the other banks. Both values go into a single
        // arg() call, so text in the field is not taken for a placeholder.
        const auto unreadable = [&unknown](const char *prefix, const char *field) {
            return QStringLiteral("%1Unreadable amount in EDC response: \"%2\"").arg(QLatin1String(prefix), QLatin1String(field))
                   + unknown;
        };
        QTest::newRow("BCA sale: letters") << "BCA" << false << QByteArray("ABCDEFGHIJKL")
                                           << unreadable("", "ABCDEFGHIJKL");
        QTest::newRow("BCA sale: digits with a letter") << "BCA" << false << QByteArray("00001500000O")
                                                        << unreadable("", "00001500000O");
        QTest::newRow("BCA QRIS: minus sign") << "BCA" << true << QByteArray("-00015000000")
                                              << unreadable("", "-00015000000");
        // BCA amounts end in two digits of cents: 15000000 after the two blanks is 150000.00,
        // which equals the 150000 asked for. An empty error string marks such rows as approvals.
        QTest::newRow("BCA sale: blanks around the cents read") << "BCA" << false << QByteArray("  15000000") << QString();
        QTest::newRow("BNI sale: letter O for zero") << "BNI" << false << QByteArray("1500000O0000")
                                                     << unreadable("BNI: ", "1500000O0000");
        QTest::newRow("BNI QRIS: text") << "BNI" << true << QByteArray("Rp150000") << unreadable("BNI: ", "Rp150000");
        QTest::newRow("BNI sale: dots and comma read") << "BNI" << false << QByteArray("150.000,00") << QString();
        QTest::newRow("BSI sale: dots, not its form") << "BSI" << false << QByteArray("150.000")
                                                      << unreadable("BSI: ", "150.000");
        QTest::newRow("BSI QRIS: letters") << "BSI" << true << QByteArray("SERATUS") << unreadable("BSI: ", "SERATUS");
        QTest::newRow("BSI sale: commas read") << "BSI" << false << QByteArray("150,000") << QString();
        QTest::newRow("MANDIRI sale: digits then letters") << "MANDIRI" << false << QByteArray("150000XYZ")
                                                           << unreadable("MANDIRI: ", "150000XYZ");
        QTest::newRow("MANDIRI QRIS: no digit") << "MANDIRI" << true << QByteArray("N/A")
                                                << unreadable("MANDIRI: ", "N/A");
        QTest::newRow("MANDIRI sale: Rp and dots read") << "MANDIRI" << false << QByteArray("Rp 150.000") << QString();
        QTest::newRow("BRI sale: letter O for zero") << "BRI" << false << QByteArray("15O000")
                                                     << unreadable("BRI: ", "15O000");
        // Twenty nines are digits throughout but exceed the largest qint64, 9223372036854775807,
        // which has nineteen digits. The row makes sure that an overflow ends as unreadable and
        // not as a wrapped or cut amount.
        QTest::newRow("BRI QRIS: too many digits") << "BRI" << true << QByteArray("99999999999999999999")
                                                   << unreadable("BRI: ", "99999999999999999999");
        QTest::newRow("BRI sale: commas read") << "BRI" << false << QByteArray("150,000") << QString();
    }
    void corruptAmountIsAnUnknownOutcome()
    {
        QFETCH(QString, bank);
        QFETCH(bool, qris);
        QFETCH(QByteArray, amountField);
        QFETCH(QString, error);
        QVERIFY(startRig(bank));
        RequestScript script = RequestScript::approve();
        script.amountField = amountField;
        m_sim->queueScript(script);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        // The profile is addressed by its id, so the row's QRIS flag alone decides between card
        // sale and QRIS, with no method name involved.
        m_service->requestPaymentWithProfile(FirstId, 150000, qris);
        // Waits for either signal, so a payment that completes wrongly is caught by the checks
        // below at once and does not use up the whole timeout.
        QTRY_VERIFY_WITH_TIMEOUT(completed.size() + failed.size() > 0, 10000);
        QCOMPARE(m_sim->requests().size(), 1);
        if (error.isEmpty()) {
            QCOMPARE(failed.size(), 0);
            QCOMPARE(completed.at(0).at(0).value<EcrLib::EcrTransactionResult>().amount, qint64(150000));
            QVERIFY(!m_service->hasUnresolvedPayment(FirstId));
            return;
        }
        QCOMPARE(completed.size(), 0);
        QCOMPARE(failed.at(0).at(0).toString(), FirstId);
        QCOMPARE(failed.at(0).at(1).toString(), error);
        QVERIFY(m_service->hasUnresolvedPayment(FirstId));
        // The terminal stays closed for charges until someone checked it.
        failed.clear();
        m_service->requestPaymentWithProfile(FirstId, 150000, qris);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failed.at(0).at(1).toString().contains(QStringLiteral("has an unknown outcome")));
        QCOMPARE(m_sim->requests().size(), 1);
    }

    void paperCheck_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<RequestScript>("script");
        QTest::addColumn<QString>("error"); // empty: approved
        QTest::newRow("Mandiri, paper in") << "MANDIRI" << RequestScript::approve() << "";
        // The script declines with 05, yet the service has to report GE: the paper check's failure
        // carries a code of its own, and an answer of this kind must not pass as paper present.
        QTest::newRow("Mandiri, TIDAK SUKSES is no success")
            << "MANDIRI" << RequestScript::decline("05") << "EDC Declined: GE - Declined (GE)";
        QTest::newRow("BSI has none") << "BSI" << RequestScript::approve()
                                      << "Check Paper is only supported on Mandiri EDC terminals";
        QTest::newRow("BRI has none") << "BRI" << RequestScript::approve()
                                      << "Check Paper is only supported on Mandiri EDC terminals";
    }
    void paperCheck()
    {
        QFETCH(QString, bank);
        QFETCH(RequestScript, script);
        QFETCH(QString, error);
        QVERIFY(startRig(bank));
        m_sim->queueScript(script);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->checkPaperEdcProfile(FirstId);
        if (error.isEmpty()) {
            QVERIFY(completed.wait(5000));
            QCOMPARE(completed.at(0).at(0).value<EcrLib::EcrTransactionResult>().responseCode, QStringLiteral("00"));
        } else {
            // Serves two kinds of failure: a refusal by the service, which may be emitted before
            // the call returns, and a decline that arrives over the link later. Comparing the
            // count covers both, where wait() would miss a signal already emitted.
            QTRY_COMPARE(failed.size(), 1);
            QCOMPARE(failed.at(0).at(1).toString(), error);
        }
        // Banks without a paper check must not receive a frame at all, so the script queued for
        // them stays unused.
        QCOMPARE(m_sim->framesReceived().size(), bank == QLatin1String("MANDIRI") ? 1 : 0);
    }

    void amountOutOfRangeIsRefusedBeforeTheTerminal_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("method");
        QTest::addColumn<qint64>("amount");
        // BSI card amounts have eight digits, so 99999999 is the largest that fits and 100000000
        // is the first that does not. The other two rows do the same for twelve digits with
        // 1000000000000.
        QTest::newRow("BSI card sale of 9 digits") << "BSI" << "Debit BSI" << qint64(100000000);
        QTest::newRow("Mandiri QRIS of 13 digits") << "MANDIRI" << "QRIS Mandiri" << qint64(1000000000000LL);
        QTest::newRow("BRI sale of 13 digits") << "BRI" << "Debit BRI" << qint64(1000000000000LL);
    }
    void amountOutOfRangeIsRefusedBeforeTheTerminal()
    {
        QFETCH(QString, bank);
        QFETCH(QString, method);
        QFETCH(qint64, amount);
        QVERIFY(startRig(bank));
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(method, amount, method.contains(QLatin1String("QRIS")));
        // wait() counts only signals emitted after it starts, so this passes only if the refusal
        // arrives through the event loop and not inside the request call.
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(1).toString(), bank + QStringLiteral(": Amount out of range: %1").arg(amount));
        // Nothing reached the terminal: the profile stays open for the next charge.
        QVERIFY(!m_service->hasUnresolvedPayment(FirstId));
        QVERIFY(m_sim->framesReceived().isEmpty());
    }

    void mandiriTerminalThatSkipsTheAck()
    {
        QVERIFY(startRig(QStringLiteral("MANDIRI")));
        RequestScript stx;
        // The terminal starts its answer with STX where the acknowledgement is due. The service
        // has to take that as proof of delivery: one frame received and one charge below show that
        // it did not send the sale again.
        stx.stxForAck = true;
        m_sim->queueScript(stx);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        m_service->requestPaymentForMethod(QStringLiteral("Debit Mandiri"), 150000, false);
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.at(0).at(0).value<EcrLib::EcrTransactionResult>().amount, qint64(150000));
        QCOMPARE(m_sim->chargeCount(), 1);
        QCOMPARE(m_sim->framesReceived().size(), 1);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The class is declared in a source
// file, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestEdcServiceFamily)
#include "tst_edcservicefamily.moc"
