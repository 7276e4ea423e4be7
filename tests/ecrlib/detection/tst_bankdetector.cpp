/*
 * Runs the bank detector against simulated terminals on pseudo-terminal ports and checks which
 * bank it names, the raw answer it keeps, its trace and the order of its steps. Each table row
 * picks a terminal and an answer script; the test starts that simulator, or uses an idle line, and
 * opens a real serial transport on it. A wrapper around the transport writes line resets into the
 * same list that receives the detector's progress, so one comparison covers both. A second test
 * covers a null and a closed transport, where no probe may start.
 */
#include "ecrlib/detection/bankdetector.h"
#include "ecrlib/serialtransport.h"
#include "support/familyechoterminal.h"
#include "support/protocoltrace.h"
#include "support/pseudoterminal.h"
#include "terminal-sim/simulator.h"

#include <QtTest>

using EcrLib::Detection::BankDetector;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

// The BCA timeout line expected in the last row spells out 1500ms, so a change here must be made
// there as well.
constexpr int ProbeMs = 1500; // room for a loaded machine; a miss costs the whole row

// A serial link that notes its line resets in the same list the detector's
// progress goes to, so the order of probes and resets shows.
class NotingTransport final : public EcrLib::IEcrTransport
{
public:
    // Keeps only the pointer, so the list must outlive the transport. The test declares the list
    // first, which means it is destroyed last.
    explicit NotingTransport(QStringList *events) : m_events(events) {}
    bool open(const EcrLib::EcrConfig &config) override { return m_link.open(config); }
    void close() override { m_link.close(); }
    bool isOpen() const override { return m_link.isOpen(); }
    bool sendRaw(const QByteArray &bytes) override { return m_link.sendRaw(bytes); }
    QByteArray readRaw(int timeoutMs) override { return m_link.readRaw(timeoutMs); }
    QByteArray readByte(int timeoutMs) override { return m_link.readByte(timeoutMs); }
    bool resetLine() override
    {
        // Noted before the real reset is tried, so an attempt is listed even if the link fails to
        // come back.
        m_events->append(QStringLiteral("reset"));
        return m_link.resetLine();
    }

private:
    EcrLib::SerialTransport m_link;
    QStringList *m_events;
};

// The Family values differ only in the type and sub-type characters of the echo answer. Nothing
// stands for a line with no simulator behind it.
enum class Terminal { Bca, Bni, Family, FamilyEquals, FamilySubTypeA, Nothing };

// The detector resets the line between two probes but not before the first or after the last,
// giving five entries for a full run.
const QStringList AllProbes = {QStringLiteral("BCA"), QStringLiteral("reset"), QStringLiteral("MANDIRI/BSI"),
                               QStringLiteral("reset"), QStringLiteral("BNI")};
// The first three entries: BCA, reset, MANDIRI/BSI. It is built from the list above when the
// program starts, so it has to stay below it.
const QStringList UpToFamily = AllProbes.mid(0, 3);

// The caller owns the simulator. A null result is not an error but the sign to use the idle line
// instead.
std::unique_ptr<Simulator> simulatorFor(Terminal terminal)
{
    switch (terminal) {
    case Terminal::Bca:
        return std::make_unique<Simulator>(Simulator::Bank::Bca);
    case Terminal::Bni:
        return std::make_unique<Simulator>(Simulator::Bank::Bni);
    case Terminal::Family:
        return std::make_unique<Simulator>(Tillora::Test::familyEchoTerminal(';', '0'));
    case Terminal::FamilyEquals:
        return std::make_unique<Simulator>(Tillora::Test::familyEchoTerminal('=', '0'));
    // ':' comes directly after '9' in ASCII, so it tests the first value above the digit range.
    case Terminal::FamilySubTypeA:
        return std::make_unique<Simulator>(Tillora::Test::familyEchoTerminal(';', ':'));
    case Terminal::Nothing:
        break;
    }
    return nullptr;
}

// The log ends with a newline; skipping empty parts keeps that from adding a blank last line,
// which would fail the family check and the last-line check.
QStringList lines(const QString &log) { return log.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

} // namespace

Q_DECLARE_METATYPE(Terminal)

class TestBankDetector : public QObject
{
    Q_OBJECT
private slots:
    void detectsOnePseudoTerminal_data();
    void detectsOnePseudoTerminal();
    void transportNotOpen_data();
    void transportNotOpen();
};

void TestBankDetector::detectsOnePseudoTerminal_data()
{
    QTest::addColumn<Terminal>("terminal");
    QTest::addColumn<RequestScript>("script");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QByteArray>("rawHas"); // raw holds these bytes (empty: raw is empty)
    QTest::addColumn<int>("rawSize"); // -1: any
    QTest::addColumn<QStringList>("trace"); // line prefixes, in order
    QTest::addColumn<QStringList>("families"); // the only families the trace may name
    QTest::addColumn<QStringList>("events"); // progress and line resets

    // When a probe matches, the log holds only that probe's lines: a BNI match lists no BCA or
    // MANDIRI lines although both were tried before it. When nothing matches, the lines of all
    // three remain.
    const QStringList bcaOnly = {QStringLiteral("  BCA:")};
    const QStringList familyOnly = {QStringLiteral("  MANDIRI:")};
    const QStringList bniOnly = {QStringLiteral("  BNI:")};
    const QStringList all = {QStringLiteral("  BCA:"), QStringLiteral("  MANDIRI:"), QStringLiteral("  BNI:")};

    // 200 bytes is the smallest BCA answer accepted; the next row sends 199 and gets no match. A
    // match on the first probe also means no reset, so the events hold BCA alone.
    QTest::newRow("BCA echo answer of 200 bytes: BCA")
        << Terminal::Bca << RequestScript::approve() << "BCA" << QByteArray("17") << 200
        << QStringList{"  BCA: TX Frame [155 bytes]", "  BCA: ACK received", "  BCA: ACK sent - response valid"} << bcaOnly
        << QStringList{"BCA"};
    RequestScript short199 = RequestScript::approve();
    short199.blockSize = 199;
    QTest::newRow("BCA echo answer of 199 bytes: no match, detection goes on")
        << Terminal::Bca << short199 << QString() << QByteArray() << 0
        << QStringList{"  BCA: TX Frame [155 bytes]", "  BCA: ACK received", "  MANDIRI: ", "  BNI: TX [206B]: "} << all
        << AllProbes;

    // One probe serves several banks and the answer decides between them. A separator in the data
    // means MANDIRI, and the raw result is the data without framing: 2 + 1 + 7 + 1 + 7 = 18 bytes.
    RequestScript mandiri = RequestScript::approve();
    mandiri.fields = {"00", "ECHO OK", "MANDIRI"};
    QTest::newRow("family answer with '|': MANDIRI")
        << Terminal::Family << mandiri << "MANDIRI" << QByteArray("00|ECHO OK|MANDIRI") << 18
        << QStringList{"  MANDIRI: MANDIRI TX", "  MANDIRI: MANDIRI RX"} << familyOnly << UpToFamily;
    QTest::newRow("family answer \"00\" without '|': BSI")
        << Terminal::Family << RequestScript::approve() << "BSI" << QByteArray("00") << 2
        << QStringList{"  MANDIRI: MANDIRI TX"} << familyOnly << UpToFamily;
    // The same "00" that means BSI above means BNI here, because the terminal sent STX where an
    // ACK was expected. The match comes from the second probe, so the BNI probe never runs.
    RequestScript stxForAck = RequestScript::approve();
    stxForAck.stxForAck = true;
    QTest::newRow("family terminal sending STX for ACK, answer without '|': BNI")
        << Terminal::Family << stxForAck << "BNI" << QByteArray("00") << 2 << QStringList{"  MANDIRI: MANDIRI TX"}
        << familyOnly << UpToFamily;
    QTest::newRow("family answer of type '=': not plausible, goes on to BNI")
        << Terminal::FamilyEquals << RequestScript::approve() << QString() << QByteArray() << 0
        << QStringList{"  MANDIRI: MANDIRI TX", "  BNI: TX [206B]: 02 42 4E 49 "} << all << AllProbes;
    QTest::newRow("family answer of sub-type ':' (above '9'): not plausible")
        << Terminal::FamilySubTypeA << RequestScript::approve() << QString() << QByteArray() << 0
        << QStringList{"  MANDIRI: MANDIRI TX", "  BNI: TX [206B]: 02 42 4E 49 "} << all << AllProbes;

    // The literal is split after \x02 because B is a hex digit and would otherwise be read into
    // the escape. The length 5 counts STX, three letters and 0x11.
    QTest::newRow("BNI block beginning 0x11: BNI, code read")
        << Terminal::Bni << RequestScript::approve() << "BNI" << QByteArray("\x02" "BNI\x11", 5) << -1
        << QStringList{"  BNI: TX [206B]: 02 42 4E 49 ", "  BNI: RX [306B] head: 02 42 4E 49 11",
                       "  BNI: matched BNI echo rc=\"00\""}
        << bniOnly << AllProbes;
    QTest::newRow("BNI answer with another code still matches")
        << Terminal::Bni << RequestScript::decline("05") << "BNI" << QByteArray("\x02" "BNI\x11", 5) << -1
        << QStringList{"  BNI: matched BNI echo rc=\"05\""} << bniOnly << AllProbes;
    // The received size is the block plus 6 bytes, 146 + 6 = 152. The answer still counts as BNI
    // although no code can be read from it.
    RequestScript shortBlock = RequestScript::approve();
    shortBlock.blockSize = 146;
    QTest::newRow("BNI block of 146 bytes: rc <blank>")
        << Terminal::Bni << shortBlock << "BNI" << QByteArray("\x02" "BNI\x11", 5) << -1
        << QStringList{"  BNI: RX [152B] head: ", "  BNI: matched BNI echo rc=\"<blank>\""} << bniOnly << AllProbes;
    // The trace head starts at the STX and still counts 306 bytes, so the noise is left out there,
    // while the raw result keeps it in front.
    RequestScript garbage = RequestScript::approve();
    garbage.garbageBefore = QByteArray("\x7F\x7Fnoise");
    garbage.bytesAfter = QByteArray("tail");
    QTest::newRow("garbage before the BNI STX skipped, kept in raw with the bytes after")
        << Terminal::Bni << garbage << "BNI" << QByteArray("\x7F\x7Fnoise\x02" "BNI\x11", 12) << -1
        << QStringList{"  BNI: RX [306B] head: 02 42 4E 49 11", "  BNI: matched BNI echo rc=\"00\""} << bniOnly
        << AllProbes;

    QTest::newRow("nothing connected: every probe's trace, ending in no response")
        << Terminal::Nothing << RequestScript() << QString() << QByteArray() << 0
        << QStringList{"  BCA: TX Frame [155 bytes]", "  BCA: ACK/NAK timeout (1500ms)", "  MANDIRI: MANDIRI TX", "  MANDIRI: MANDIRI ACK timeout",
                       "  BNI: TX [206B]: 02 42 4E 49 ", "  BNI: no response"}
        << all << AllProbes;
}

void TestBankDetector::detectsOnePseudoTerminal()
{
    QFETCH(Terminal, terminal);
    QFETCH(RequestScript, script);
    QFETCH(QString, bank);
    QFETCH(QByteArray, rawHas);
    QFETCH(int, rawSize);
    QFETCH(QStringList, trace);
    QFETCH(QStringList, families);
    QFETCH(QStringList, events);

    std::unique_ptr<Simulator> sim = simulatorFor(terminal);
    // Created for each row, but used only when there is no simulator. Its port opens normally and
    // never answers, so every probe has to run into its timeout.
    Tillora::Test::PseudoTerminal idle; // the line with nothing on it
    EcrLib::EcrConfig config;
    if (sim) {
        sim->setDefaultScript(script);
        QVERIFY(sim->start(Simulator::Link::Pty));
        config.portName = sim->ptyPath();
    } else {
        QVERIFY(idle.isOpen());
        config.portName = idle.slavePath();
    }
    QStringList seen;
    NotingTransport link(&seen);
    QVERIFY(link.open(config));

    BankDetector detector;
    detector.setProbeTimeoutMs(ProbeMs);
    // Detector and list live in the same thread, so the slot runs at once and each step lands in
    // its true place among the resets.
    connect(&detector, &BankDetector::detectionProgress, this, [&seen](const QString &step) { seen << step; });
    const BankDetector::Result result = detector.detect(&link);

    QVERIFY2(result.bank == bank, qPrintable(result.bank + QStringLiteral(" from:\n") + result.log));
    // Every byte array contains the empty one, so contains() would pass whatever came back. Rows
    // without a match need this separate check.
    if (rawHas.isEmpty())
        QVERIFY(result.raw.isEmpty());
    else
        QVERIFY2(result.raw.contains(rawHas), result.raw.toHex(' ').constData());
    if (rawSize >= 0 && !rawHas.isEmpty())
        QCOMPARE(result.raw.size(), rawSize);
    const QStringList traceLines = lines(result.log);
    const QString missing = Tillora::Test::missingPrefixesInOrder(traceLines, trace);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(result.log.endsWith(QLatin1Char('\n')));
    // The ordered prefix search accepts extra lines in between, so this loop is what catches lines
    // from a probe that should have left no trace.
    for (const QString &line : traceLines) {
        const bool known = std::any_of(families.cbegin(), families.cend(),
                                       [&line](const QString &family) { return line.startsWith(family); });
        QVERIFY2(known, qPrintable(line));
    }
    // The prefix search does not show that nothing follows its last hit, so the final line is
    // compared by itself.
    if (terminal == Terminal::Nothing)
        QCOMPARE(traceLines.constLast(), QStringLiteral("  BNI: no response"));
    QCOMPARE(seen, events);
    QVERIFY(link.isOpen()); // borrowed: left open, reopened by the resets
}

void TestBankDetector::transportNotOpen_data()
{
    QTest::addColumn<bool>("null");
    QTest::newRow("null transport") << true;
    QTest::newRow("closed transport") << false;
}

void TestBankDetector::transportNotOpen()
{
    QFETCH(bool, null);
    EcrLib::SerialTransport closed;
    BankDetector detector;
    QSignalSpy progress(&detector, &BankDetector::detectionProgress);
    // Both cases must give the same result, with a single message that lacks the newline ending a
    // normal log.
    const BankDetector::Result result = detector.detect(null ? nullptr : &closed);
    QVERIFY(result.bank.isEmpty());
    QVERIFY(result.raw.isEmpty());
    QCOMPARE(result.log, QStringLiteral("detector: transport not open"));
    QCOMPARE(progress.count(), 0);
}

QTEST_GUILESS_MAIN(TestBankDetector)
#include "tst_bankdetector.moc"
