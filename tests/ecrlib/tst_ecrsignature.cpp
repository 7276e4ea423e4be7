#include "ecrlib/ecrsignature.h"
#include "support/testkeys.h"
#include "terminal-sim/wirelessservice.h"

#include <QThread>
#include <QtTest>

#include <openssl/ecdsa.h>

using namespace EcrLib;
using Tillora::Test::KeyForm;
using TerminalSim::WirelessService;

class TestEcrSignature : public QObject
{
    Q_OBJECT
private slots:
    void derVerifiesOverExactlyTheData_data();
    void derVerifiesOverExactlyTheData();
    void rawIsAlways88CharactersAndVerifies();
    void badKeysFailWithTheirTexts_data();
    void badKeysFailWithTheirTexts();
    void lastErrorIsPerThread();
};

void TestEcrSignature::derVerifiesOverExactlyTheData_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("PKCS#8 key") << int(KeyForm::Pkcs8);
    QTest::newRow("SEC1 key") << int(KeyForm::Sec1);
}

void TestEcrSignature::derVerifiesOverExactlyTheData()
{
    QFETCH(int, form);
    const QByteArray key = Tillora::Test::makeP256Key(KeyForm(form));
    QVERIFY(key.startsWith(KeyForm(form) == KeyForm::Sec1 ? "-----BEGIN EC PRIVATE KEY" : "-----BEGIN PRIVATE KEY"));
    const QByteArray publicKey = Tillora::Test::publicKeyOf(key);
    const QByteArray data = R"({"edc_id":"EDC1"})";

    const QByteArray signature = EcrSignature::signEs256(key, data, EcrSignature::Der);
    QVERIFY(!signature.isEmpty());
    QVERIFY(EcrSignature::lastError().isEmpty());
    const QByteArray der = QByteArray::fromBase64(signature);
    QCOMPARE(der.at(0), char(0x30)); // a DER sequence, not the raw form
    QVERIFY(WirelessService::verifyEs256(publicKey, data, signature));
    QVERIFY(!WirelessService::verifyEs256(publicKey, data + " ", signature));
    QVERIFY(!WirelessService::verifyEs256(publicKey, R"({"edc_id":"EDC2"})", signature));
    // Another key's signature does not pass.
    QVERIFY(!WirelessService::verifyEs256(Tillora::Test::publicKeyOf(Tillora::Test::makeP256Key()), data, signature));
}

void TestEcrSignature::rawIsAlways88CharactersAndVerifies()
{
    const QByteArray key = Tillora::Test::makeP256Key();
    const QByteArray publicKey = Tillora::Test::publicKeyOf(key);
    // Over many signatures R or S is now and then shorter than 32 bytes: the
    // raw form keeps its 64 bytes with zeros in front.
    QSet<int> derLengths;
    for (int i = 0; i < 300; ++i) {
        const QByteArray data = "message " + QByteArray::number(i);
        const QByteArray raw = EcrSignature::signEs256(key, data, EcrSignature::Raw);
        QCOMPARE(raw.size(), 88);
        QCOMPARE(QByteArray::fromBase64(raw).size(), 64);
        QVERIFY2(WirelessService::verifyEs256(publicKey, data, raw), data.constData());
        derLengths.insert(QByteArray::fromBase64(EcrSignature::signEs256(key, data, EcrSignature::Der)).size());
    }
    QVERIFY2(derLengths.size() > 1, "DER lengths vary between signatures");
    // Any value but Der is the raw form.
    QCOMPARE(EcrSignature::signEs256(key, "x", EcrSignature::Format(7)).size(), 88);
}

void TestEcrSignature::badKeysFailWithTheirTexts_data()
{
    QTest::addColumn<QByteArray>("pem");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Empty private key PEM");
    QTest::newRow("garbage") << QByteArray("not a key at all") << QStringLiteral("PEM_read_bio_PrivateKey failed: ");
    QTest::newRow("public key only") << Tillora::Test::publicKeyOf(Tillora::Test::makeP256Key())
                                     << QStringLiteral("PEM_read_bio_PrivateKey failed: ");
    // Refused at once: no prompt on the terminal the program runs from.
    QTest::newRow("encrypted key") << Tillora::Test::makeP256Key(KeyForm::EncryptedPkcs8)
                                   << QStringLiteral("PEM_read_bio_PrivateKey failed: ");
}

void TestEcrSignature::badKeysFailWithTheirTexts()
{
    QFETCH(QByteArray, pem);
    QFETCH(QString, error);
    for (const EcrSignature::Format format : {EcrSignature::Der, EcrSignature::Raw}) {
        QVERIFY(EcrSignature::signEs256(pem, "data", format).isEmpty());
        QVERIFY2(EcrSignature::lastError().startsWith(error), qPrintable(EcrSignature::lastError()));
    }
    if (!pem.isEmpty()) // OpenSSL says why
        QVERIFY(EcrSignature::lastError().size() > error.size());
    // The next success on this thread clears it.
    QVERIFY(!EcrSignature::signEs256(Tillora::Test::makeP256Key(), "data", EcrSignature::Der).isEmpty());
    QVERIFY(EcrSignature::lastError().isEmpty());
}

void TestEcrSignature::lastErrorIsPerThread()
{
    const QByteArray good = Tillora::Test::makeP256Key();
    QVERIFY(EcrSignature::signEs256("garbage", "data", EcrSignature::Der).isEmpty());
    const QString mine = EcrSignature::lastError();
    QVERIFY(!mine.isEmpty());

    QString otherBefore, otherAfter;
    QThread *thread = QThread::create([&] {
        otherBefore = EcrSignature::lastError();
        EcrSignature::signEs256(good, "data", EcrSignature::Raw);
        otherAfter = EcrSignature::lastError();
        EcrSignature::signEs256(QByteArray(), "data", EcrSignature::Raw);
    });
    thread->start();
    QVERIFY(thread->wait(10000));
    delete thread;
    QVERIFY(otherBefore.isEmpty()); // never saw this thread's failure
    QVERIFY(otherAfter.isEmpty());
    QCOMPARE(EcrSignature::lastError(), mine); // untouched by the other thread's failure
}

QTEST_GUILESS_MAIN(TestEcrSignature)
#include "tst_ecrsignature.moc"
