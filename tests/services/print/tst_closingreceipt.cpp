// The session closing report read back through the ESC/POS decoder: the whole
// report at 48 characters, the blocks that come and go with the session's
// figures, narrow paper, and a session closed on the development middleware.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "utils/buildinfo.h"
#include "models/session.h"
#include "services/config/settingsservice.h"
#include "services/print/receiptservice.h"
#include "services/session/sessionapiservice.h"
#include "support/escposdecoder.h"
#include "support/receiptchecks.h"
#include "support/logcapture.h"
#include "support/middlewarefixture.h"
#include "support/testenvironment.h"
#include "utils/print/escpos.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Tillora;
using Models::ParkirRow;
using Models::PaymentMethodSummary;
using Models::Session;
using Services::Config::SettingsService;
using Services::Print::ReceiptService;
using Test::Align;
using Test::DecodedReceipt;
using Test::EscPosDecoder;
using Test::EscPosEvent;
using Utils::Print::EscPos;

namespace {

// The expected lines are built from the same constant the program is compiled with, so a version
// bump does not break the golden text.
const QString Version = QString::fromUtf8(Core::BUILD_VERSION);

// The default of 48 is the full paper width, and the narrow row passes 32 instead.
QString rule(QChar c, int w = 48) { return QString(w, c); }

// Only the three fields the tests vary are set, and the rest of the summary keeps its defaults.
PaymentMethodSummary method(const QString &name, const QString &type, double amount)
{
    PaymentMethodSummary m;
    m.paymentMethodName = name;
    m.paymentMethodType = type;
    m.totalAmount = amount;
    return m;
}

// A busy day: 25 sales, vouchers, two parking items, three banks and cash.
Session fullSession()
{
    Session s;
    s.machineName = QStringLiteral("KASIR-01");
    s.userName = QStringLiteral("Sari Wulandari");
    s.userUsername = QStringLiteral("sari");
    // 23:30 UTC is 06:30 the next morning at UTC+7, so a report that skipped the conversion to
    // local time would print 05/03/2024.
    s.openedAt = QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC); // 6 March in Jakarta
    // This differs from the 500000 of the Tunai summary on purpose. The Cash line prints 834.567,
    // which shows that it takes the counted closing balance and not the cash summary.
    s.closingBalance = 834567;
    s.transactionCount = 25;
    s.transactionTotal = 1234567;
    // The banks are out of order and one name is in lower case. The report lists BCA, bri,
    // Mandiri, so the sort ignores case; a plain comparison would put bri last.
    s.paymentSummaries = {method("bri", "bank", 150000), method("Tunai", "cash", 500000),
                          method("BCA", "bank", 250000), method("Mandiri", "bank", 100000)};
    s.hasSalesBreakdown = true;
    s.voucherCount = 3;
    s.voucherAmount = 30000;
    s.parkirRows = {ParkirRow{QStringLiteral("Parkir Motor"), 10, 20000},
                    ParkirRow{QStringLiteral("Parkir Mobil"), 4, 20000}};
    return s;
}

// Reads the settings through the shared ConfigManager, so a test has to store what it wants to
// change before calling this.
QByteArray report(const Session &session)
{
    SettingsService settings(Config::ConfigManager::instance());
    return ReceiptService::generateClosingReceipt(session, &settings);
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestClosingReceipt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Test::useApplicationIdentity(); }
    // Runs before each test function and each data row, so a paper width or cut setting stored by
    // one cannot leak into the next.
    void init()
    {
        Test::resetSettings();
        Test::storeSetting("application/subtitle", "Jl. Harvelo 12");
    }

    void golden()
    {
        const QByteArray bytes = report(fullSession());
        const DecodedReceipt r = Test::decodeClean(bytes);
        // The date in the expected text holds only at UTC+7, which is 25200 seconds. Checking the
        // offset first makes a wrong time zone fail here and not as a puzzling date difference.
        QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 7 * 3600); // TZ is pinned by the test run
        // The total follows from the figures above it: 250000 + 150000 + 100000 from the banks
        // plus 834567 cash gives 1334567. The Tunai summary of 500000 is not added, since that
        // would count cash twice. The later checks address lines by their index in this list, so
        // adding or removing a line means moving those numbers too.
        const QStringList expected{
            "CV. Delvantra",
            "",
            "VENMIRA SATU",
            "",
            rule('='),
            "Setoran Kasir",
            rule('='),
            "Tanggal     :06/03/2024",
            "Versi       :" + Version,
            "Kasir       :sari",
            "Station     :KASIR-01",
            rule('-'),
            "Penjualan :",
            "Total Penjualan              :   25 | 1.234.567",
            "Total Voucher                   :    3 | 30.000",
            "Total Parkir :",
            "  - Parkir Motor                :   10 | 20.000",
            "  - Parkir Mobil                :    4 | 20.000",
            rule('-'),
            "Payment Bank :",
            "BCA                                     :250.000",
            "bri                                     :150.000",
            "Mandiri                                 :100.000",
            rule('-'),
            "Cash                                    :834.567",
            rule('-'),
            "Total Payment                         :1.334.567",
            rule('='),
            "Jl. Harvelo 12",
            "Barang dibeli tidak dapat ditukar",
            "",
            "v" + Version,
            "",
            "",
        };
        QCOMPARE(r.texts(), expected);
        // Count lines stop one column short of the 48. Label and padding take 29, the colon 1, the
        // count 5 right-aligned, the separator 3 and 1.234.567 takes 9, which makes 47. The
        // payment lines fill all 48.
        QCOMPARE(r.texts().at(13).size(), 47);
        for (int i : {16, 17})
            QCOMPARE(r.texts().at(i).size(), 47);
        // The decoded lines do not show how the job begins and ends, so the raw bytes are compared
        // at both ends. The single cut event then proves that there is no second cut in the
        // middle.
        QVERIFY(bytes.startsWith(EscPos::init() + EscPos::textNormal()));
        QVERIFY(bytes.endsWith(EscPos::cutFullWithFeed(80)));
        QCOMPARE(r.eventsOf(EscPosEvent::Cut).size(), 1);

        // Title centred at double height, not bold (ESC ! clears emphasis).
        const auto &title = r.lines.at(5);
        QCOMPARE(title.align, Align::Center);
        QVERIFY(title.style.doubleHeight());
        QVERIFY(!title.style.bold);
        QCOMPARE(r.lines.at(7).align, Align::Left);
        // The headings of the sales and bank blocks, Cash and Total Payment are bold.
        for (int i : {12, 19, 24, 26})
            QVERIFY2(r.lines.at(i).style.bold, qPrintable(r.texts().at(i)));
        for (int i : {13, 20, 23})
            QVERIFY2(!r.lines.at(i).style.bold, qPrintable(r.texts().at(i)));
        QCOMPARE(r.lines.at(31).align, Align::Right); // version
    }

    // Each row starts again from the full session and changes only the fields it is about. Texts
    // in "present" must equal a whole line, padding included, while those in "absent" may not
    // occur anywhere, even inside a line.
    void variants_data()
    {
        QTest::addColumn<Session>("session");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        Session s = fullSession();
        s.paymentSummaries.clear();
        QTest::newRow("no summaries: no bank block, total is the cash")
            << s << 48 << QStringList{"Total Payment                           :834.567"}
            << QStringList{"Payment Bank :"};

        s = fullSession();
        // Three spellings of the type show that it is compared without regard to case. The small
        // amounts would give themselves away in the total: counting them would print 834.573 and
        // not 834.567.
        s.paymentSummaries = {method("Tunai", "cash", 1), method("Kontan", "Cash", 2), method("Laci", "CASH", 3)};
        QTest::newRow("cash types only: no bank block")
            << s << 48 << QStringList{"Total Payment                           :834.567"}
            << QStringList{"Payment Bank :", "Tunai", "Kontan", "Laci"};

        s = fullSession();
        // Whatever is not cash goes into the bank block, even with an empty type. 834567 + 1000 +
        // 2000 + 3000 makes 840567; the Cash entry of 4000 would raise it to 844567 if it were
        // counted.
        s.paymentSummaries = {method("QRIS", "bank", 1000), method("Voucher", "voucher", 2000),
                              method("Lainnya", "", 3000), method("Tunai", "Cash", 4000)};
        QTest::newRow("bank, voucher and empty types listed, Cash left out")
            << s << 48
            << QStringList{"Payment Bank :", "Lainnya                                   :3.000",
                           "QRIS                                      :1.000",
                           "Voucher                                   :2.000",
                           "Total Payment                           :840.567"}
            << QStringList{"Tunai"};

        s = fullSession();
        // The voucher and parking figures stay in the session, so this row shows that the flag
        // alone hides them.
        s.hasSalesBreakdown = false;
        QTest::newRow("no breakdown key: sales total only")
            << s << 48 << QStringList{"Total Penjualan              :   25 | 1.234.567"}
            << QStringList{"Total Voucher", "Total Parkir :", "Parkir Motor"};

        s = fullSession();
        s.voucherCount = 0;
        s.voucherAmount = 0;
        s.parkirRows.clear();
        QTest::newRow("voucher 0 with amount 0, no parking rows")
            << s << 48 << QStringList{"Penjualan :"} << QStringList{"Total Voucher", "Total Parkir :"};

        s = fullSession();
        // A count of zero does not hide the voucher line while there is an amount; in the row
        // before, both were zero.
        s.voucherCount = 0;
        s.voucherAmount = 5000;
        QTest::newRow("voucher count 0 with an amount")
            << s << 48 << QStringList{"Total Voucher                    :    0 | 5.000"} << QStringList{};

        s = fullSession();
        s.closingBalance = -0.4;
        // Without bank payments the total is the same -0.4 as the cash. Any bank amount would
        // swallow it: 500000 - 0.4 rounds to 500.000 and the sign would never show.
        s.paymentSummaries.clear();
        QTest::newRow("closing balance -0.4 prints -0")
            << s << 48
            << QStringList{"Cash                                         :-0",
                           "Total Payment                                :-0"}
            << QStringList{};

        s = fullSession();
        // The login name comes first and the full name is the fallback. The search is case
        // sensitive, so "Sari Wulandari" does not trip the absent text with the lower-case "sari".
        s.userUsername.clear();
        QTest::newRow("cashier: user name without login name")
            << s << 48 << QStringList{"Kasir       :Sari Wulandari"} << QStringList{"Kasir       :sari"};

        s = fullSession();
        s.userUsername.clear();
        s.userName.clear();
        s.machineName.clear();
        QTest::newRow("cashier and station unknown")
            << s << 48 << QStringList{"Kasir       :Unknown", "Station     :Unknown"} << QStringList{};

        s = fullSession();
        // The heading label and colon take 13 of the 32 columns, which leaves 19 for the value.
        // Count lines are not cut: a label that does not fit keeps one space before the colon and
        // pushes the rest on. Total Penjualan reaches 34 characters that way and the long parking
        // label 47.
        s.machineName = QStringLiteral("KASIR-DEPAN-LANTAI-SATU");
        s.parkirRows = {ParkirRow{QStringLiteral("Parkir Kendaraan Roda Empat"), 4, 20000}};
        QTest::newRow("32 characters: heading value cut to 19, long label runs over")
            << s << 32
            << QStringList{"Station     :KASIR-DEPAN-LANTAI-", "Total Penjualan :   25 | 1.234.567",
                           "  - Parkir Kendaraan Roda Empat :    4 | 20.000", "BCA                     :250.000",
                           rule('=', 32)}
            << QStringList{rule('=')};
    }
    void variants()
    {
        QFETCH(Session, session);
        QFETCH(int, width);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, width);
        const QByteArray bytes = report(session);
        // Only a count line whose label does not fit may pass the paper.
        DecodedReceipt r = EscPosDecoder::decode(bytes, 0);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
        const QStringList texts = r.texts();
        for (const QString &line : std::as_const(texts)) {
            // A count line is recognised by its separator, and every other line has to stay within
            // the paper width.
            if (!line.contains(QLatin1String(" | ")))
                QVERIFY2(line.size() <= width, qPrintable(line));
        }
        for (const QString &line : present)
            QVERIFY2(texts.contains(line), qPrintable(line + "\n--\n" + r.joined()));
        for (const QString &part : absent)
            QVERIFY2(!r.joined().contains(part), qPrintable(part + "\n--\n" + r.joined()));
        // The bank block brings its own rule, and only with it.
        const bool banks = texts.contains("Payment Bank :");
        // Without banks the rules that remain are the one under the heading fields, the one before
        // Cash and the one after it.
        QCOMPARE(texts.count(rule('-', width)), banks ? 4 : 3);
    }

    // Without a valid opening time the report is dated today.
    void invalidOpenedAtGivesToday()
    {
        Session s = fullSession();
        s.openedAt = QDateTime();
        const DecodedReceipt r = Test::decodeClean(report(s));
        // value() returns an empty string for an index out of range, so a missing date line fails
        // the next check with a message and does not stop on a bad index.
        const QString line = r.texts().value(r.indexOf("Tanggal"));
        QVERIFY2(line.startsWith("Tanggal     :"), qPrintable(line));
        // The label is padded to 12 characters and followed by a colon, so the date starts at
        // position 13.
        const QDate printed = QDate::fromString(line.mid(13), "dd/MM/yyyy");
        QVERIFY2(printed.isValid(), qPrintable(line));
        // A day either way is allowed because midnight may pass between printing and this check.
        QVERIFY(qAbs(printed.daysTo(QDate::currentDate())) <= 1);
    }

    void autoCutOffEndsWithFeeds()
    {
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_AUTO_CUT, false);
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_EXTRA_LINE_FEED, 2);
        const DecodedReceipt r = Test::decodeClean(report(fullSession()));
        QVERIFY(r.eventsOf(EscPosEvent::Cut).isEmpty());
        // Four empty lines follow the version here, against two in the golden report, which ends
        // in a cut. If the version line were missing, indexOf would give -1, mid(0) would return
        // the whole report and the comparison would fail.
        QCOMPARE(r.texts().mid(r.texts().indexOf("v" + Version) + 1), QStringList(4, QString()));
    }

    void storeTextsFromSettings()
    {
        Test::storeSetting("application/company_name", "PT Sumber Rejeki");
        // Stored in mixed case, since the report prints the branch in capitals.
        Test::storeSetting("application/branch_name", "Cabang Dago");
        Test::storeSetting(Config::Keys::SETTINGS_RECEIPT_FOOTER_TEXT, "Terima kasih");
        const DecodedReceipt r = Test::decodeClean(report(fullSession()));
        QCOMPARE(r.texts().first(), QStringLiteral("PT Sumber Rejeki"));
        QVERIFY(r.texts().contains("CABANG DAGO"));
        QVERIFY(r.texts().contains("Terima kasih"));
        QVERIFY(!r.joined().contains("Delvantra"));
    }

    void withoutSettingsNothing()
    {
        // The capture has to exist before the call, or the warning would be gone by the time it is
        // looked for.
        Test::LogCapture log;
        QVERIFY(ReceiptService::generateClosingReceipt(fullSession(), nullptr).isEmpty());
        QVERIFY(log.contains("ReceiptService: SettingsService is null for closing receipt"));
    }

    // Rounding comes before grouping, so 999.6 becomes 1000 and gains its dot. The sign follows
    // the amount before rounding: -0.4 is below zero and keeps it, while -0.0 compares equal to
    // zero and prints without one.
    void signedAmount_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("hundreds") << 999.0 << "999";
        QTest::newRow("rounds up into thousands") << 999.6 << "1.000";
        QTest::newRow("millions") << 1234567.0 << "1.234.567";
        QTest::newRow("negative") << -50000.0 << "-50.000";
        QTest::newRow("negative rounds away") << -999.6 << "-1.000";
        QTest::newRow("negative rounding to zero keeps the sign") << -0.4 << "-0";
        QTest::newRow("minus zero") << -0.0 << "0";
    }
    void signedAmount()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(ReceiptService::formatSignedAmount(amount), text);
    }

    // A session closed on the development middleware, printed from its reply.
    void sessionClosedOnTheMiddleware()
    {
        Test::MiddlewareFixture fx;
        fx.startTest();
        fx.addMachineWithSession(9721, 9731);
        Services::Session::SessionApiService sessions(&fx.api, &fx.http, Test::MiddlewareFixture::config());
        // Both spies are connected before the close request. The checks follow it without waiting,
        // so one of the signals must have come by the time closeSession returns.
        QSignalSpy closed(&sessions, &Services::Session::SessionApiService::sessionClosed);
        QSignalSpy failed(&sessions, &Services::Session::SessionApiService::sessionCloseFailed);
        // The fraction shows that the balance is rounded for print: 150000.4 comes out as 150.000.
        sessions.closeSession(9731, 150000.4, QStringLiteral("tutup"));
        // The message may be evaluated even when the check passes, so the condition keeps first()
        // away from an empty list.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(closed.count(), 1);
        const Session session = closed.first().first().value<Session>();
        const DecodedReceipt r = Test::decodeClean(report(session));
        QVERIFY2(r.texts().contains("Station     :Kasir 9721"), qPrintable(r.joined()));
        QVERIFY(r.indexOf("Kasir       :") > 0);
        QVERIFY(!r.texts().contains("Kasir       :Unknown"));
        QVERIFY(r.texts().contains("Cash                                    :150.000"));
        // Equal to the cash line because this session has no other payments to add.
        QVERIFY(r.texts().contains("Total Payment                           :150.000"));
        QVERIFY(r.indexOf("Total Penjualan") > 0);
    }

    // The report drawn for a person to look at; TILLORA_RECEIPT_PNG names
    // where to keep it.
    void renderedToPng()
    {
        const DecodedReceipt r = Test::decodeClean(report(fullSession()));
        // The directory and its contents are deleted when the test ends, so the picture outlives
        // the run only if the environment variable names a path.
        QTemporaryDir dir;
        const QString path = qEnvironmentVariableIsSet("TILLORA_RECEIPT_PNG") ? qEnvironmentVariable("TILLORA_RECEIPT_PNG")
                                                                              : dir.filePath("closing.png");
        QVERIFY(EscPosDecoder::savePng(r, 48, path));
        // Reading the file back proves that a decodable image was written, beyond savePng
        // reporting success.
        QVERIFY(!QImage(path).isNull());
    }
};

QTEST_MAIN(TestClosingReceipt)
#include "tst_closingreceipt.moc"
