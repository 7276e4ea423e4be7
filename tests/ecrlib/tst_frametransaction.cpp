#include "ecrlib/bri/britransaction.h"
#include "ecrlib/bsi/bsitransaction.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/mandiri/mandiritransaction.h"
#include "support/scriptedtransport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using EcrLib::EcrConfig;
using EcrLib::EcrLogger;
using EcrLib::EcrTransactionResult;
using EcrLib::FrameTransaction;
using EcrLib::Bri::BriTransaction;
using EcrLib::Bsi::BsiTransaction;
using EcrLib::Mandiri::MandiriTransaction;
using Tillora::Test::ScriptedTransport;

using Operation = std::function<void(FrameTransaction &)>;
Q_DECLARE_METATYPE(Operation)

namespace {

template <class T>
Operation on(std::function<void(T &)> call)
{
    return [call](FrameTransaction &t) { call(static_cast<T &>(t)); };
}

std::unique_ptr<FrameTransaction> makeTransaction(const QString &bank, EcrLib::IEcrTransport *transport)
{
    if (bank == QLatin1String("BSI"))
        return std::make_unique<BsiTransaction>(transport);
    if (bank == QLatin1String("MANDIRI"))
        return std::make_unique<MandiriTransaction>(transport);
    return std::make_unique<BriTransaction>(transport);
}

QByteArray frame(char type, char subType, const QByteArray &data)
{
    return EcrLib::CommandFrameProtocol(QStringLiteral("T"), EcrLib::CommandFrameProtocol::StxAsAck::Refused)
        .buildFrame(type, subType, data);
}

// One family facade on a scripted link that belongs to its worker thread.
struct Rig
{
    QTemporaryDir logs;
    ScriptedTransport *transport = new ScriptedTransport; // owned below, deleted after the facade
    std::unique_ptr<ScriptedTransport> owner{transport};
    std::unique_ptr<FrameTransaction> transaction;
    std::unique_ptr<QSignalSpy> completed;
    std::unique_ptr<QSignalSpy> failed;
    QStringList lines;

    explicit Rig(const QString &bank)
    {
        EcrLogger::instance()->setLogDirectory(logs.path());
        transaction = makeTransaction(bank, transport);
        completed = std::make_unique<QSignalSpy>(transaction.get(), &FrameTransaction::transactionCompleted);
        failed = std::make_unique<QSignalSpy>(transaction.get(), &FrameTransaction::transactionFailed);
        QObject::connect(transaction.get(), &FrameTransaction::protocolLog, transaction.get(),
                         [this](const QString &line) { lines << line; });
        EcrConfig config;
        config.ackTimeoutMs = 300;
        config.maxRetries = 0;
        config.responseTimeoutMs = 600;
        transaction->setConfig(config);
        transport->moveToThread(transaction->workerThread());
    }
    ~Rig() { transaction.reset(); }

    int outcomes() const { return int(completed->size() + failed->size()); }
};

} // namespace

class TestFrameTransaction : public QObject
{
    Q_OBJECT
private slots:
    void requestFrames_data();
    void requestFrames();
    void refusedBeforeAnythingIsWritten_data();
    void refusedBeforeAnythingIsWritten();
    void refusalKeepsItsPlaceInTheQueue();
    void failuresCarryTheBankTag();
    void synchronousOnlyBeforeTheHandOver();
};

void TestFrameTransaction::requestFrames_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("frame"); // hex
    QTest::addColumn<int>("size");

    QTest::newRow("BSI sale 150000") << "BSI" << on<BsiTransaction>([](auto &t) { t.sale(150000); })
                                     << QByteArray("02013130" "30303135303030303030303030303030" "0307") << 22;
    QTest::newRow("BSI qris payment 150000")
        << "BSI" << on<BsiTransaction>([](auto &t) { t.qrisPayment(150000); })
        << QByteArray("02013c30" "303030303030313530303030303030303030303030303030" "030a") << 30;
    QTest::newRow("BSI qris any 1234567890")
        << "BSI" << on<BsiTransaction>([](auto &t) { t.qrisAnyTransaction("1234567890"); })
        << QByteArray("02013c33" "303031323334353637383930" "030c") << 18;
    QTest::newRow("BSI void trace 42") << "BSI" << on<BsiTransaction>([](auto &t) { t.voidTransaction("42"); })
                                       << QByteArray("02013230" "303030303432" "0306") << 12;
    QTest::newRow("BSI echo") << "BSI" << on<BsiTransaction>([](auto &t) { t.echoTest(); })
                              << QByteArray("02013b300309") << 6;
    QTest::newRow("BSI settlement") << "BSI" << on<BsiTransaction>([](auto &t) { t.settlement(); })
                                    << QByteArray("020133300301") << 6;

    QTest::newRow("MANDIRI sale 150000, second 0")
        << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.sale(150000, 0); })
        << QByteArray("02013130" "303030303030313530303030" "0307") << 18;
    QTest::newRow("MANDIRI sale 150000, second 5000")
        << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.sale(150000, 5000); })
        << QByteArray("02013130" "303030303030313530303030303030303030303035303030" "0302") << 30;
    QTest::newRow("MANDIRI qris payment 250000")
        << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.qrisPayment(250000); })
        << QByteArray("02013c30" "303030303030323530303030" "0309") << 18;
    QTest::newRow("MANDIRI check paper") << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.checkPaper(); })
                                         << QByteArray("02013b32030b") << 6;
    QTest::newRow("MANDIRI qris any ABC")
        << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.qrisAnyTransaction("ABC"); })
        << QByteArray("02013c33" "303030303030303030414243" "037d") << 18;
    QTest::newRow("MANDIRI qris any, 15 characters cut to 12")
        << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.qrisAnyTransaction("ABCDEFGHIJKLMNO"); })
        << QByteArray("02013c33" "4142434445464748494a4b4c" "0301") << 18;
    QTest::newRow("MANDIRI card info") << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.cardInfo(); })
                                       << QByteArray("020134300306") << 6;

    QTest::newRow("BRI sale 150000")
        << "BRI" << on<BriTransaction>([](auto &t) { t.sale(150000); })
        << QByteArray("02013130" "303030303030313530303030303030303030303030303030" "0307") << 30;
    QTest::newRow("BRI qris payment 150000")
        << "BRI" << on<BriTransaction>([](auto &t) { t.qrisPayment(150000); })
        << QByteArray("02012238" "303030303030313530303030303030303030303030303030" "031c") << 30;
    QTest::newRow("BRI instalment 1000000, plan 3, tenor 12")
        << "BRI" << on<BriTransaction>([](auto &t) { t.saleInstallment(1000000, "3", 12); })
        << QByteArray("02013131" "303030303031303030303030" "303030303030303030303030" "30303033" "3132" "0303")
        << 36;
    QTest::newRow("BRI qris check status 1234567890")
        << "BRI" << on<BriTransaction>([](auto &t) { t.qrisCheckStatus("1234567890"); })
        << QByteArray("02012239" "303031323334353637383930" "0318") << 18;
    QTest::newRow("BRI check connection") << "BRI" << on<BriTransaction>([](auto &t) { t.checkConnection(); })
                                          << QByteArray("02013b33030a") << 6;
}

void TestFrameTransaction::requestFrames()
{
    QFETCH(QString, bank);
    QFETCH(Operation, operation);
    QFETCH(QByteArray, frame);
    QFETCH(int, size);

    Rig rig(bank);
    const QByteArray expected = QByteArray::fromHex(frame);
    // ACK, then an approving answer of the request's type.
    rig.transport->queueReply({{5, "\x06"}, {5, ::frame(expected[2], expected[3], "00")}});
    operation(*rig.transaction);
    QTRY_COMPARE(rig.outcomes(), 1);
    QCOMPARE(rig.completed->size(), 1);
    QCOMPARE(expected.size(), size);
    const QList<QByteArray> writes = rig.transport->writes();
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes.at(0).toHex(), expected.toHex());
    QCOMPARE(writes.at(1), QByteArray("\x06"));
    const auto result = rig.completed->at(0).at(0).value<EcrTransactionResult>();
    QCOMPARE(result.rawRequest, expected.mid(4, size - 6));
    QVERIFY(result.success);
}

void TestFrameTransaction::refusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("failure");

    QTest::newRow("BSI sale 0") << "BSI" << on<BsiTransaction>([](auto &t) { t.sale(0); })
                                << "BSI: Amount out of range: 0";
    QTest::newRow("BSI sale above 8 digits") << "BSI" << on<BsiTransaction>([](auto &t) { t.sale(100000000); })
                                             << "BSI: Amount out of range: 100000000";
    QTest::newRow("BSI qris above 12 digits")
        << "BSI" << on<BsiTransaction>([](auto &t) { t.qrisPayment(1000000000000LL); })
        << "BSI: Amount out of range: 1000000000000";
    QTest::newRow("MANDIRI negative sale") << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.sale(-5000, 0); })
                                           << "MANDIRI: Amount out of range: -5000";
    QTest::newRow("MANDIRI second amount above 12 digits")
        << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.sale(1000, 1000000000000LL); })
        << "MANDIRI: Amount out of range: 1000000000000";
    QTest::newRow("MANDIRI qris above 12 digits")
        << "MANDIRI" << on<MandiriTransaction>([](auto &t) { t.qrisPayment(1000000000000LL); })
        << "MANDIRI: Amount out of range: 1000000000000";
    QTest::newRow("BRI sale above 12 digits")
        << "BRI" << on<BriTransaction>([](auto &t) { t.sale(1000000000000LL); })
        << "BRI: Amount out of range: 1000000000000";
    QTest::newRow("BRI qris 0") << "BRI" << on<BriTransaction>([](auto &t) { t.qrisPayment(0); })
                                << "BRI: Amount out of range: 0";
    QTest::newRow("BRI tenor 100") << "BRI" << on<BriTransaction>([](auto &t) { t.saleInstallment(1000, "1", 100); })
                                   << "BRI: Tenor out of range: 100";
    QTest::newRow("BRI instalment amount 0")
        << "BRI" << on<BriTransaction>([](auto &t) { t.saleInstallment(0, "1", 12); })
        << "BRI: Amount out of range: 0";
}

void TestFrameTransaction::refusedBeforeAnythingIsWritten()
{
    QFETCH(QString, bank);
    QFETCH(Operation, operation);
    QFETCH(QString, failure);

    Rig rig(bank);
    operation(*rig.transaction);
    QTRY_COMPARE(rig.outcomes(), 1);
    QCOMPARE(rig.failed->at(0).at(0).toString(), failure);
    QVERIFY(rig.transport->writes().isEmpty());
    QVERIFY(rig.lines.contains(failure));
    // Nothing reached the terminal, so there is no exchange to audit.
    QVERIFY(!QFile::exists(EcrLogger::instance()->auditLogPath()));
}

void TestFrameTransaction::refusalKeepsItsPlaceInTheQueue()
{
    Rig rig(QStringLiteral("BRI"));
    const QByteArray sale = ::frame('1', '0', "00");
    rig.transport->queueReply({{5, "\x06"}, {50, sale}});
    rig.transport->queueReply({}); // our ACK of the answer
    rig.transport->queueReply({{5, "\x06"}, {5, sale}});
    auto &bri = static_cast<BriTransaction &>(*rig.transaction);
    QList<QString> order;
    QObject::connect(rig.transaction.get(), &FrameTransaction::transactionCompleted, rig.transaction.get(),
                     [&](const EcrTransactionResult &r) { order << r.responseCode; });
    QObject::connect(rig.transaction.get(), &FrameTransaction::transactionFailed, rig.transaction.get(),
                     [&](const QString &e) { order << e; });
    bri.sale(1000);
    bri.saleInstallment(1000, "1", -1);
    bri.sale(2000);
    QTRY_COMPARE(rig.outcomes(), 3);
    QCOMPARE(order, QList<QString>({"00", "BRI: Tenor out of range: -1", "00"}));
    QCOMPARE(rig.transport->writes().size(), 4); // two frames, two ACKs
}

void TestFrameTransaction::failuresCarryTheBankTag()
{
    Rig rig(QStringLiteral("MANDIRI"));
    rig.transport->queueReply({}); // no ACK: with no retries the send fails
    static_cast<MandiriTransaction &>(*rig.transaction).echoTest();
    QTRY_COMPARE(rig.outcomes(), 1);
    QCOMPARE(rig.failed->at(0).at(0).toString(), QStringLiteral("MANDIRI: Failed to send - no ACK"));
    // The audit line has the text without the tag; the start line reaches the trace file.
    const QList<EcrLogger::AuditEntry> audit = EcrLogger::instance()->getAuditHistory(QDate::currentDate());
    QCOMPARE(audit.size(), 1);
    QCOMPARE(audit[0].type, QStringLiteral("UNKNOWN"));
    QCOMPARE(audit[0].description, QStringLiteral("Failed to send - no ACK"));
    QFile trace(EcrLogger::instance()->debugLogPath());
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray text = trace.readAll();
    QVERIFY(text.contains("=== Transaction Start ==="));
    QVERIFY(text.contains("MANDIRI ACK timeout"));
    QVERIFY(rig.lines.contains(QStringLiteral("=== MANDIRI Transaction Start ===")));

    rig.transport->queueReply({{5, "\x06"}}); // ACK, then no answer
    static_cast<MandiriTransaction &>(*rig.transaction).settlement();
    QTRY_COMPARE(rig.outcomes(), 2);
    QCOMPARE(rig.failed->at(1).at(0).toString(), QStringLiteral("MANDIRI: No response from EDC"));
}

void TestFrameTransaction::synchronousOnlyBeforeTheHandOver()
{
    QTemporaryDir logs;
    EcrLogger::instance()->setLogDirectory(logs.path());
    ScriptedTransport transport;
    BsiTransaction bsi(&transport);
    EcrConfig config;
    config.maxRetries = 0;
    config.ackTimeoutMs = 300;
    config.responseTimeoutMs = 600;
    bsi.setConfig(config);
    transport.queueReply({{5, "\x06"}, {5, ::frame('3', '0', "00")}});
    EcrTransactionResult result = bsi.executeSync(EcrLib::Bsi::BsiRequest::settlement());
    QVERIFY(result.success);
    QCOMPARE(result.rawResponse, QByteArray("00"));

    transport.queueReply({});
    result = bsi.executeSync(EcrLib::Bsi::BsiRequest::echoTest());
    QVERIFY(!result.success);
    QCOMPARE(result.responseDescription, QStringLiteral("BSI: Send failed"));
    QStringList types;
    for (const EcrLogger::AuditEntry &e : EcrLogger::instance()->getAuditHistory(QDate::currentDate()))
        types << e.type + "|" + e.description;
    QCOMPARE(types, QStringList({"Sync|Approved", "UNKNOWN|BSI: Send failed"}));

    transport.moveToThread(bsi.workerThread());
    result = bsi.executeSync(EcrLib::Bsi::BsiRequest::settlement());
    QVERIFY(result.responseDescription.contains(QStringLiteral("refused")));
    QCOMPARE(transport.writes().size(), 3); // frame, ACK, frame: nothing more
}

QTEST_GUILESS_MAIN(TestFrameTransaction)
#include "tst_frametransaction.moc"
