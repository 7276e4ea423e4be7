/*
 * Drives the shared audit and trace logger against a throw-away directory and a hand-set clock,
 * then checks what it left on disk. The tests log exchanges and connections, then read the day
 * files back as raw text or through the logger's own history, parse and search calls. Since the
 * logger is one object for the whole process, init() has to set its clock, directory and trace
 * switch anew before each test, and cleanup() takes the clock away again. The audit file is
 * tab-separated with one header per day; the trace file holds free text and can be switched off.
 */
#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/ecrlogger.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using EcrLib::EcrLogger;
using EcrLib::EcrTransactionResult;
using Tillora::Test::fileLines;

namespace {

// Fourteen column names joined by 13 tabs. Tests compare it as a whole line, so a column added,
// renamed or moved in the logger must be changed here and in the literal rows of the tests below.
const QString Header = QStringLiteral(
    "TIMESTAMP\tBANK\tTYPE\tSTATUS\tCODE\tAMOUNT\tAPPROVAL\tRRN\tCARD\tINVOICE\tTID\tMID\tDURATION_MS\tDESCRIPTION");

// Creates an empty file. A failed QVERIFY marks the running test as failed but returns from this
// helper only, so the caller carries on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A result with each audited field filled by a distinct value, so that two swapped columns show up
// in a comparison. The card number is given in full on purpose: masking it is the logger's work.
EcrTransactionResult approvedSale()
{
    EcrTransactionResult r;
    r.success = true;
    r.responseCode = QStringLiteral("00");
    r.responseDescription = QStringLiteral("Approved");
    r.approvalCode = QStringLiteral("A1B2C3");
    r.rrn = QStringLiteral("000012345678");
    r.cardNumber = QStringLiteral("4556737586899855");
    r.invoiceNumber = QStringLiteral("000123");
    r.terminalId = QStringLiteral("12345678");
    r.merchantId = QStringLiteral("000885000123456");
    r.amount = 150000;
    return r;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and for data-driven tests around
// each row. Rows of search() therefore start with an empty log directory too.
class TestEcrLogger : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void masking_data();
    void masking();
    void transactionLineExactly();
    void connectionLinesExactly();
    void headerOncePerDayFile();
    void failedExchange();
    void traceOffKeepsTheAudit();
    void dumpsNeverHoldTheCardNumber();
    void controlCharactersKeepTheColumns();
    void historyReadsBack();
    void search_data();
    void search();
    void cleanupKeepsNinetyDays();
    void twoWriterThreads();

private:
    EcrLogger *logger() { return EcrLogger::instance(); }
    // The logger's clock reads this field at each call, so assigning to it moves the logger's time
    // at once.
    QDateTime m_now;
    // Owns the directory on disk; resetting the pointer deletes it with the logs inside.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEcrLogger::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_now = QDateTime(QDate(2026, 12, 17), QTime(14, 30, 15, 250));
    // The lambda holds a pointer to this test object, which is why cleanup() must replace it
    // before the object goes away. The fixed milliseconds, 250, let tests compare whole
    // timestamps.
    logger()->setClock([this] { return m_now; });
    logger()->setLogDirectory(m_dir->path() + QStringLiteral("/ecr_logs"));
    // Set for each test because traceOffKeepsTheAudit() leaves the shared logger with tracing off.
    logger()->setDebugEnabled(true);
}

void TestEcrLogger::cleanup()
{
    logger()->setClock({});
    m_dir.reset();
}

// The rows pin the length limits. From 11 characters on, the first 6 and last 4 stay: 16 digits
// give 16 - 10 = 6 stars, 11 give one. From 5 to 10 only the last 4 stay, so 10 digits give 6
// stars. Four or fewer are returned as they are.
void TestEcrLogger::masking_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("masked");
    QTest::newRow("16 digits keep 6 and 4") << "1234567812345678" << "123456******5678";
    QTest::newRow("19 digits") << "6019001234567890123" << "601900*********0123";
    QTest::newRow("11 characters") << "12345678901" << "123456*8901";
    QTest::newRow("10 digits keep the last 4") << "1234567890" << "******7890";
    QTest::newRow("5 characters") << "12345" << "*2345";
    QTest::newRow("4 characters unchanged") << "1234" << "1234";
    // The general rule gives the same text: the first six characters 4556**, six more stars, then
    // 9855. Masking twice is therefore harmless, which matters where a terminal sends a number
    // already masked.
    QTest::newRow("already masked unchanged") << "4556********9855" << "4556********9855";
    QTest::newRow("white space trimmed first") << "  1234567812345678 " << "123456******5678";
    QTest::newRow("empty") << "" << "";
}

void TestEcrLogger::masking()
{
    QFETCH(QString, input);
    QFETCH(QString, masked);
    QCOMPARE(EcrLogger::maskCardNumber(input), masked);
}

// Fixes the file name, column order and number forms byte for byte. The amount is written as a
// plain integer and the duration in milliseconds, without units; only the trace line adds Rp and
// ms.
void TestEcrLogger::transactionLineExactly()
{
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("Sale (Debit/Credit)"), approvedSale(),
                             QByteArray(), QByteArray(), 1834);
    QCOMPARE(logger()->auditLogPath(), m_dir->path() + QStringLiteral("/ecr_logs/ecr_audit_20261217.log"));
    QCOMPARE(fileLines(logger()->auditLogPath()),
             QStringList({Header, QStringLiteral("2026-12-17T14:30:15.250\tBCA\tSale (Debit/Credit)\tAPPROVED\t00\t150000\t"
                                                 "A1B2C3\t000012345678\t455673******9855\t000123\t12345678\t"
                                                 "000885000123456\t1834\tApproved")}));
    // Request and response are both empty here, so the AUDIT line stands alone, with no REQ or RSP
    // dump after it.
    QCOMPARE(fileLines(logger()->debugLogPath()),
             QStringList({QStringLiteral("[2026-12-17T14:30:15.250] [BCA] AUDIT: Sale (Debit/Credit) APPROVED 00 "
                                         "Rp150000 [A1B2C3] 1834ms")}));
}

// Connection events share the 14 audit columns: amount and duration are 0, and the code and the
// six columns from APPROVAL to MID stay empty. A disconnect is also logged with status OK.
void TestEcrLogger::connectionLinesExactly()
{
    logger()->logConnection(QStringLiteral("BCA"), QStringLiteral("/dev/ttyUSB0"), true, 115200);
    logger()->logConnection(QStringLiteral("BNI"), QStringLiteral("/dev/ttyUSB1"), false, 0);
    // Edge case of a connect with no port name and baud rate 0: the baud part is left out and the
    // text ends in a blank after "to".
    logger()->logConnection(QStringLiteral("BCA"), QString(), true, 0);
    const QString t = QStringLiteral("2026-12-17T14:30:15.250");
    QCOMPARE(fileLines(logger()->auditLogPath()),
             QStringList({Header,
                          t + "\tBCA\tCONNECT\tOK\t\t0\t\t\t\t\t\t\t0\tCONNECTED to /dev/ttyUSB0 @ 115200 baud",
                          t + "\tBNI\tDISCONNECT\tOK\t\t0\t\t\t\t\t\t\t0\tDISCONNECTED from /dev/ttyUSB1",
                          t + "\tBCA\tCONNECT\tOK\t\t0\t\t\t\t\t\t\t0\tCONNECTED to "}));
    QCOMPARE(fileLines(logger()->debugLogPath()).first(),
             "[" + t + "] [BCA] CONNECTED to /dev/ttyUSB0 @ 115200 baud");
}

void TestEcrLogger::headerOncePerDayFile()
{
    const EcrTransactionResult r = approvedSale();
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("Echo Test"), r, {}, {}, 1);
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("Echo Test"), r, {}, {}, 2);
    // Moving the clock past midnight must open a new file with its own header. The first file then
    // holds 1 + 2 lines and the second 1 + 1.
    m_now = m_now.addDays(1);
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("Echo Test"), r, {}, {}, 3);
    const QStringList first = fileLines(logger()->auditLogPath(QDate(2026, 12, 17)));
    const QStringList second = fileLines(logger()->auditLogPath(QDate(2026, 12, 18)));
    QCOMPARE(first.size(), 3);
    QCOMPARE(first.count(Header), 1);
    QCOMPARE(first.first(), Header);
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.first(), Header);
    QVERIFY(second.last().startsWith(QStringLiteral("2026-12-18T")));
}

void TestEcrLogger::failedExchange()
{
    // A default result has success false and no response code, which the audit shows as not
    // approved with an empty code.
    EcrTransactionResult failed;
    failed.responseDescription = QStringLiteral("No response from EDC");
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("UNKNOWN"), failed,
                             EcrLib::Bca::BcaRequest::echoTest().serialize(), QByteArray(), 60012);
    const QList<EcrLogger::AuditEntry> entries = logger()->getAuditHistory(QDate(2026, 12, 17));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].type, QStringLiteral("UNKNOWN"));
    QVERIFY(!entries[0].approved);
    QVERIFY(entries[0].code.isEmpty());
    QCOMPARE(entries[0].durationMs, 60012);
    QCOMPARE(entries[0].description, QStringLiteral("No response from EDC"));
    const QStringList trace = fileLines(logger()->debugLogPath());
    QCOMPARE(trace.size(), 2); // AUDIT and REQ; no RSP without an answer
    // The two blanks after DECLINED enclose the empty response code, and the empty brackets are
    // the missing approval code.
    QVERIFY(trace[0].endsWith(QStringLiteral("AUDIT: UNKNOWN DECLINED  Rp0 [] 60012ms")));
    QVERIFY(trace[1].contains(QStringLiteral("  REQ [150 bytes]: 03 31 37 30 30")));
}

void TestEcrLogger::traceOffKeepsTheAudit()
{
    // Tracing is switched off before the first write. As the directory is new, the trace file must
    // then not exist at all, while the audit file gets its header, the transaction and the
    // connection: 3 lines.
    logger()->setDebugEnabled(false);
    logger()->logProtocol(QStringLiteral("BCA"), QStringLiteral("TX Frame"));
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("Echo Test"), approvedSale(), "req", "rsp", 5);
    logger()->logConnection(QStringLiteral("BCA"), QStringLiteral("p"), true, 9600);
    QVERIFY(!QFile::exists(logger()->debugLogPath()));
    QCOMPARE(fileLines(logger()->auditLogPath()).size(), 3);
}

// Looks for card numbers in the form the dump would give them, as hex bytes, since a search for
// plain digits would miss them. The audit file is searched for the plain text.
void TestEcrLogger::dumpsNeverHoldTheCardNumber()
{
    EcrLib::Bca::BcaRequest request = EcrLib::Bca::BcaRequest::saleDebitCredit(150000);
    request.setPan(QStringLiteral("4556737586899855"));
    // Pads the 150 request bytes to 200 to pass as an answer. The next call overwrites 16 bytes
    // with 16, so the length stays 200 and the second card number fills bytes 134 to 149.
    QByteArray answer = request.serialize().leftJustified(200, ' ');
    answer.replace(134, 16, "6019001234567890");
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("Sale (Debit/Credit)"), approvedSale(),
                             request.serialize(), answer, 10);
    // A bank without a field table: no card-like digit run survives.
    logger()->logTransaction(QStringLiteral("CIMB"), QStringLiteral("Sale"), approvedSale(),
                             "xx4556737586899855yy", QByteArray(), 10);
    // BNI by its field table: the card field of the answer block.
    QByteArray bni(300, ' ');
    // Places the number at bytes 82 to 97 of a 300-byte answer.
    bni.replace(82, 16, "4556737586899855");
    logger()->logTransaction(QStringLiteral("BNI"), QStringLiteral("Sale"), approvedSale(), QByteArray(), bni, 10);
    const QByteArray pan = QByteArray("4556737586899855").toHex(' ').toUpper();
    const QByteArray cashier = QByteArray("6019001234567890").toHex(' ').toUpper();
    QFile debug(logger()->debugLogPath());
    QVERIFY(debug.open(QIODevice::ReadOnly));
    const QByteArray text = debug.readAll();
    QVERIFY(text.contains("  REQ [150 bytes]: "));
    QVERIFY(text.contains("  RSP [200 bytes]: "));
    // This positive check gives the two negative ones below their meaning. A star is 2A in hex, so
    // finding the masked number proves that the dump uses upper case and single blanks, the same
    // form in which the full numbers are searched.
    QVERIFY(text.contains(QByteArray("455673******9855").toHex(' ').toUpper()));
    QVERIFY(!text.contains(pan));
    QVERIFY(!text.contains(cashier));
    QFile audit(logger()->auditLogPath());
    QVERIFY(audit.open(QIODevice::ReadOnly));
    QVERIFY(!audit.readAll().contains("4556737586899855"));
}

void TestEcrLogger::controlCharactersKeepTheColumns()
{
    EcrTransactionResult r = approvedSale();
    // Each control character becomes one blank: the tab gives one, CR and LF two, and the bytes 01
    // and 7F two at the end. Left alone, the tab would add a column and the line feed would split
    // the row.
    r.responseDescription = QStringLiteral("Line\tone\r\ntwo\x01\x7f");
    r.cardholderName = QStringLiteral("ignored");
    r.approvalCode = QStringLiteral("A\nB");
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("Sale (Debit/Credit)"), r, {}, {}, 7);
    const QStringList lines = fileLines(logger()->auditLogPath());
    QCOMPARE(lines.size(), 2);
    // 13 tabs mean 14 columns, so neither the description nor the approval code has shifted the
    // row.
    QCOMPARE(lines[1].count(QLatin1Char('\t')), 13);
    const EcrLogger::AuditEntry entry = EcrLogger::parseAuditLine(lines[1]);
    QVERIFY(entry.timestamp.isValid());
    QCOMPARE(entry.approval, QStringLiteral("A B"));
    QCOMPARE(entry.description, QStringLiteral("Line one  two  "));
    QCOMPARE(entry.durationMs, 7);
}

// Only rows that parse may come back. Of the five rows written below the header, the first and
// last are genuine and three are skipped: one with too few columns, one with a bad time and one of
// blanks only.
void TestEcrLogger::historyReadsBack()
{
    logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("Sale (Debit/Credit)"), approvedSale(), {}, {}, 11);
    logger()->writeAuditLine(QStringLiteral("not\ta\tline"));
    // Has the full 14 columns, so the unreadable timestamp alone must be enough to reject it.
    logger()->writeAuditLine(QStringLiteral("bad-time\tBCA\tX\tAPPROVED\t00\t1\t\t\t\t\t\t\t1\tx"));
    logger()->writeAuditLine(QStringLiteral("   "));
    logger()->logConnection(QStringLiteral("BCA"), QStringLiteral("/dev/ttyS0"), false, 0);
    const QList<EcrLogger::AuditEntry> entries = logger()->getAuditHistory(QDate(2026, 12, 17));
    QCOMPARE(entries.size(), 2);
    const EcrLogger::AuditEntry &sale = entries[0];
    QCOMPARE(sale.timestamp, m_now);
    QCOMPARE(sale.bank, QStringLiteral("BCA"));
    QCOMPARE(sale.type, QStringLiteral("Sale (Debit/Credit)"));
    QVERIFY(sale.approved);
    QCOMPARE(sale.code, QStringLiteral("00"));
    QCOMPARE(sale.amount, qint64(150000));
    QCOMPARE(sale.approval, QStringLiteral("A1B2C3"));
    QCOMPARE(sale.rrn, QStringLiteral("000012345678"));
    QCOMPARE(sale.card, QStringLiteral("455673******9855"));
    QCOMPARE(sale.invoice, QStringLiteral("000123"));
    QCOMPARE(sale.terminalId, QStringLiteral("12345678"));
    QCOMPARE(sale.merchantId, QStringLiteral("000885000123456"));
    QCOMPARE(sale.durationMs, 11);
    QCOMPARE(entries[1].type, QStringLiteral("DISCONNECT"));
    QVERIFY(logger()->getAuditHistory(QDate(2020, 1, 1)).isEmpty());
    // parseAuditLine() reports a malformed row through an invalid timestamp, so callers must test
    // that before using the other fields.
    QVERIFY(!EcrLogger::parseAuditLine(QStringLiteral("a\tb")).timestamp.isValid());
}

void TestEcrLogger::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("maxResults");
    QTest::addColumn<QStringList>("descriptions");
    QTest::newRow("newest day first") << "sale" << 10
                                      << QStringList({"day3 sale a", "day3 sale b", "day2 sale", "day1 sale"});
    QTest::newRow("limit stops inside a file") << "sale" << 1 << QStringList({"day3 sale a"});
    QTest::newRow("letter case ignored") << "DAY2 SALE" << 10 << QStringList({"day2 sale"});
    // The search is over records, not raw text: the header contains this word but is no record.
    QTest::newRow("header never matches") << "DURATION_MS" << 10 << QStringList();
    QTest::newRow("empty query matches every line") << "" << 10
                                                    << QStringList({"day3 sale a", "day3 sale b", "day3 echo",
                                                                    "day2 sale", "day1 sale"});
    QTest::newRow("zero results asked") << "sale" << 0 << QStringList();
}

void TestEcrLogger::search()
{
    QFETCH(QString, query);
    QFETCH(int, maxResults);
    QFETCH(QStringList, descriptions);
    const auto write = [this](int day, const QString &description) {
        m_now = QDateTime(QDate(2026, 12, day), QTime(9, 0));
        EcrTransactionResult r;
        r.responseDescription = description;
        logger()->logTransaction(QStringLiteral("BCA"), QStringLiteral("T"), r, {}, {}, 1);
    };
    // The days are written out of order, 2, 1, 3, so "newest first" can't come from the order of
    // writing. Within one day the rows keep file order, a before b. The type "T" keeps the query
    // "sale" from matching anything but descriptions.
    write(2, QStringLiteral("day2 sale"));
    write(1, QStringLiteral("day1 sale"));
    write(3, QStringLiteral("day3 sale a"));
    write(3, QStringLiteral("day3 sale b"));
    write(3, QStringLiteral("day3 echo"));
    QStringList found;
    for (const EcrLogger::AuditEntry &e : logger()->searchAudit(query, maxResults))
        found << e.description;
    QCOMPARE(found, descriptions);
}

// Age is taken from the date in the file name, as the files themselves have only just been made.
// With today at 2026-12-17, a file of 2026-09-18 is 90 days old and stays, while one of 2026-09-17
// is 91 days old and goes.
void TestEcrLogger::cleanupKeepsNinetyDays()
{
    const QDir dir(logger()->logDirectory());
    const QDate today = m_now.date();
    const auto name = [](const char *kind, const QDate &date) {
        return QStringLiteral("ecr_%1_%2.log").arg(QLatin1String(kind), date.toString(QStringLiteral("yyyyMMdd")));
    };
    const QStringList gone = {name("audit", today.addDays(-91)), name("debug", today.addDays(-91)),
                              name("audit", today.addDays(-400))};
    // The last three names must survive: 99999999 is no calendar date, "old" is no date either,
    // and the third has an old date but lacks the ecr_ prefix.
    const QStringList kept = {name("audit", today.addDays(-90)), name("debug", today.addDays(-90)),
                              name("audit", today), QStringLiteral("ecr_audit_99999999.log"),
                              QStringLiteral("ecr_audit_old.log"), QStringLiteral("other_20200101.log")};
    for (const QString &f : gone + kept)
        touch(dir.filePath(f));
    logger()->cleanupOldLogs();
    for (const QString &f : gone)
        QVERIFY2(!QFile::exists(dir.filePath(f)), qPrintable(f));
    for (const QString &f : kept)
        QVERIFY2(QFile::exists(dir.filePath(f)), qPrintable(f));
}

// Two threads log 300 exchanges each through the one logger. Losing, mixing or tearing lines, or
// writing the header twice, breaks one of the counts or texts checked afterwards. Nothing changes
// m_now while they run, so both can read the clock.
void TestEcrLogger::twoWriterThreads()
{
    constexpr int Lines = 300;
    const auto writer = [](const QString &bank) {
        return QThread::create([bank] {
            for (int i = 0; i < Lines; ++i) {
                EcrTransactionResult r;
                r.amount = i;
                // The long tail makes each row over 200 characters, which gives a torn write more
                // chance to show.
                r.responseDescription = QStringLiteral("%1 line %2 ").arg(bank).arg(i) + QString(200, QLatin1Char('x'));
                EcrLogger::instance()->logTransaction(bank, QStringLiteral("Sale"), r, "abc", {}, i);
            }
        });
    };
    std::unique_ptr<QThread> a(writer(QStringLiteral("BCA")));
    std::unique_ptr<QThread> b(writer(QStringLiteral("BNI")));
    a->start();
    b->start();
    QVERIFY(a->wait(60000) && b->wait(60000));
    const QStringList lines = fileLines(logger()->auditLogPath());
    QCOMPARE(lines.count(Header), 1);
    QCOMPARE(lines.size(), 1 + 2 * Lines);
    const QList<EcrLogger::AuditEntry> entries = logger()->getAuditHistory(m_now.date());
    QCOMPARE(entries.size(), 2 * Lines);
    int bca = 0;
    for (const EcrLogger::AuditEntry &e : entries) {
        // Rebuilds the text from the row's own bank and amount, so a row pieced together from two
        // writers would not match. The order in which the threads took turns is left open.
        QCOMPARE(e.description, QStringLiteral("%1 line %2 ").arg(e.bank).arg(e.amount) + QString(200, QLatin1Char('x')));
        bca += e.bank == QLatin1String("BCA");
    }
    QCOMPARE(bca, Lines);
    // Every trace line whole: AUDIT then REQ per exchange, no line torn.
    const QStringList trace = fileLines(logger()->debugLogPath());
    // Each exchange has a request and no response, so it gives two trace lines: 2 threads x 300 x
    // 2 = 1200.
    QCOMPARE(trace.size(), 4 * Lines);
    for (const QString &line : trace)
        QVERIFY(line.startsWith(QStringLiteral("[2026-12-17T14:30:15.250] [B")));
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEcrLogger)
#include "tst_ecrlogger.moc"
