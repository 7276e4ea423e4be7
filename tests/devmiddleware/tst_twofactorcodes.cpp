/*
 * Checks the one-time password and QR code functions by calling them directly, with no server and
 * no state shared between tests. Known keys, times and texts go in, and the results are compared
 * with fixed values or decoded again. QR codes are checked for size and fixed patterns, then
 * written as PNG and read back by an external program; that last test is skipped when the program
 * is absent.
 */
#include "devmiddleware/qrcode.h"
#include "devmiddleware/totp.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Tillora::DevMiddleware;

// The stand-in's one-time passwords and QR images: checked against the RFC
// test vectors and against an independent QR decoder.
class TestTwoFactorCodes : public QObject
{
    Q_OBJECT
private slots:
    void totpMatchesRfcVectors_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("expected");
        // RFC 6238 appendix B, SHA1, 8 digits.
        QTest::newRow("59") << qint64(59) << "94287082";
        // This time and the next are two seconds apart but on either side of a step boundary:
        // 1111111109 / 30 gives counter 37037036, 1111111111 / 30 gives 37037037.
        QTest::newRow("1111111109") << qint64(1111111109) << "07081804";
        QTest::newRow("1111111111") << qint64(1111111111) << "14050471";
        QTest::newRow("1234567890") << qint64(1234567890) << "89005924";
        QTest::newRow("2000000000") << qint64(2000000000) << "69279037";
        // More seconds than 32 bits can hold, so a time cut to that width would give another code.
        QTest::newRow("20000000000 (past 2038)") << qint64(20000000000LL) << "65353130";
    }
    void totpMatchesRfcVectors()
    {
        QFETCH(qint64, time);
        QFETCH(QString, expected);
        QCOMPARE(Totp::code(QByteArray("12345678901234567890"), time, 8), expected);
    }

    void sixDigitCodesKeepLeadingZeros()
    {
        // RFC 4226 appendix D: HOTP counter 8 of the same key is 399871, counter 3 is 969429.
        const QByteArray key("12345678901234567890");
        QCOMPARE(Totp::hotp(key, 8), QStringLiteral("399871"));
        QCOMPARE(Totp::hotp(key, 3), QStringLiteral("969429"));
        QCOMPARE(Totp::code(key, 59, 8).size(), 8);
        // The eight-digit code for this time is 07081804; its last six digits start with a zero,
        // which plain number formatting would drop.
        QCOMPARE(Totp::code(key, 1111111109, 6), QStringLiteral("081804"));
    }

    void verifyAcceptsOneStepOfDrift_data()
    {
        QTest::addColumn<qint64>("codeTime");
        QTest::addColumn<QString>("candidateOverride");
        QTest::addColumn<bool>("accepted");
        // Lies 20 s into its 30 s step (56666666 x 30 = 1699999980), so 30 s either way moves
        // exactly one step. It must equal the time given to verify() in the test.
        const qint64 now = 1700000000;
        QTest::newRow("current step") << now << QString() << true;
        QTest::newRow("previous step") << now - 30 << QString() << true;
        QTest::newRow("next step") << now + 30 << QString() << true;
        QTest::newRow("two steps old") << now - 60 << QString() << false;
        QTest::newRow("five digits") << now << "12345" << false;
        QTest::newRow("letters") << now << "abcdef" << false;
        QTest::newRow("empty") << now << "" << false;
    }
    void verifyAcceptsOneStepOfDrift()
    {
        QFETCH(qint64, codeTime);
        QFETCH(QString, candidateOverride);
        QFETCH(bool, accepted);
        const QByteArray key = Totp::base32Decode(QStringLiteral("JBFHX9CSUMMI2IFVJBFHX9CSUMMI2IFV"));
        // isNull, not isEmpty: a null override asks for the code computed at codeTime, while the
        // row with an empty candidate must reach verify() as it stands.
        const QString candidate = candidateOverride.isNull() ? Totp::code(key, codeTime) : candidateOverride;
        QCOMPARE(Totp::verify(key, candidate, 1700000000), accepted);
    }

    void base32RoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // RFC 4648 section 10, without padding.
        QTest::newRow("f") << QByteArray("f") << "MY";
        QTest::newRow("fo") << QByteArray("fo") << "MZXQ";
        QTest::newRow("foo") << QByteArray("foo") << "MZXW6";
        QTest::newRow("foob") << QByteArray("foob") << "MZXW6YQ";
        QTest::newRow("fooba") << QByteArray("fooba") << "MZXW6YTB";
        // Five bytes fill eight characters; the sixth opens a new group, and its 8 bits need two
        // more, making ten.
        QTest::newRow("foobar") << QByteArray("foobar") << "MZXW6YTBOI";
    }
    void base32RoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Totp::base32Encode(bytes), text);
        bool ok = false;
        // Decoding must also take lower case. ok starts as false, so the check below fails if the
        // decoder does not set it.
        QCOMPARE(Totp::base32Decode(text.toLower(), &ok), bytes);
        QVERIFY(ok);
    }

    void base32RefusesForeignCharacters()
    {
        // Starts as true so that the decoder has to clear it; the 1 in the text is not in the
        // base32 alphabet.
        bool ok = true;
        QVERIFY(Totp::base32Decode(QStringLiteral("MZ1W"), &ok).isEmpty());
        QVERIFY(!ok);
    }

    void secretsAreRandom160Bit()
    {
        const QString a = Totp::generateSecret();
        const QString b = Totp::generateSecret();
        QCOMPARE(a.size(), 32);
        QCOMPARE(Totp::base32Decode(a).size(), 20);
        QVERIFY(a != b);
    }

    void provisioningUriNamesIssuerAndAccount()
    {
        const QString uri = Totp::provisioningUri(QStringLiteral("Tillora"), QStringLiteral("kasir 2"),
                                                  QStringLiteral("JBFHX9CSUMMI2IFV"));
        QCOMPARE(uri, QStringLiteral("otpauth://totp/Tillora:kasir%202?secret=JBFHX9CSUMMI2IFV&issuer=Tillora"
                                     "&algorithm=SHA1&digits=6&period=30"));
    }

    void qrVersionFollowsLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("version");
        // 14 and 15 bytes sit on either side of the version 1 capacity, 213 and 214 on either side
        // of the largest length encode() takes.
        QTest::newRow("14 bytes fit version 1") << 14 << 1;
        QTest::newRow("15 bytes need version 2") << 15 << 2;
        QTest::newRow("84 bytes fit version 5") << 84 << 5;
        QTest::newRow("122 bytes fit version 7") << 122 << 7;
        QTest::newRow("213 bytes fit version 10") << 213 << 10;
        QTest::newRow("214 bytes do not fit") << 214 << 0;
    }
    void qrVersionFollowsLength()
    {
        QFETCH(int, length);
        QFETCH(int, version);
        const QrCode code = QrCode::encode(QByteArray(length, 'a'));
        QCOMPARE(code.version(), version);
        // The side grows by 4 modules a version: 45 for version 7, 57 for version 10. A text that
        // does not fit gives version 0, size 0 and an empty PNG.
        QCOMPARE(code.size(), version ? version * 4 + 17 : 0);
        QCOMPARE(code.toPng().isEmpty(), version == 0);
    }

    void qrFunctionPatternsInPlace()
    {
        const QrCode code = QrCode::encode(QByteArray("otpauth://totp/x"));
        const int n = code.size();
        // Finder centres and their light rings, the timing line, the dark module.
        for (const QPoint &c : {QPoint(3, 3), QPoint(n - 4, 3), QPoint(3, n - 4)}) {
            // From the centre, 2 modules to the right is the light ring and 3 is the dark outer
            // edge; for the top right finder that edge is the last column, n - 1.
            QVERIFY(code.isDark(c.x(), c.y()));
            QVERIFY(!code.isDark(c.x() + 2, c.y()));
            QVERIFY(code.isDark(c.x() + 3, c.y()));
        }
        for (int i = 8; i < n - 8; ++i)
            QCOMPARE(code.isDark(i, 6), i % 2 == 0);
        // The 16 bytes need version 2, so n is 25 and this module is at column 8, row 17.
        QVERIFY(code.isDark(8, n - 8));
    }

    void qrImagesDecodeToTheirText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("mask"); // -1: chosen by penalty
        QTest::newRow("otpauth uri (version 7)")
            << Totp::provisioningUri(QStringLiteral("Tillora"), QStringLiteral("kasir2"), Totp::generateSecret())
                   .toUtf8()
            << -1;
        QTest::newRow("short text (version 1)") << QByteArray("TOTP") << -1;
        QTest::newRow("full version 4") << QByteArray(62, 'Q') << -1;
        QTest::newRow("two block groups (version 8)") << QByteArray("otpauth://totp/").append(QByteArray(130, 'z'))
                                                      << -1;
        QTest::newRow("largest (version 10)") << QByteArray(213, '7') << -1;
        const QByteArray uri("otpauth://totp/Tillora:kasir3?secret=NHNYTYU3JBHVHLQ7QX35DONXNAPAINSL&issuer=Tillora");
        // Left to the penalty, one text would exercise only one mask; forcing each in turn has the
        // decoder read all eight.
        for (int mask = 0; mask < 8; ++mask)
            QTest::newRow(qPrintable(QStringLiteral("mask %1 forced").arg(mask))) << uri << mask;
    }
    void qrImagesDecodeToTheirText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, mask);
        const QString decoder = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (decoder.isEmpty())
            QSKIP("zbarimg (zbar-tools, installed by scripts/setup) is not present");
        const QrCode code = QrCode::encode(text, mask);
        if (mask >= 0)
            QCOMPARE(code.mask(), mask);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("qr.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(code.toPng());
        file.close();
        QProcess zbar;
        zbar.start(decoder, {QStringLiteral("-q"), QStringLiteral("--raw"), file.fileName()});
        QVERIFY(zbar.waitForFinished(30000));
        // Trimming takes off the line break that ends the decoder's output; it cannot hide a
        // difference in the text, as no row begins or ends with white space.
        QCOMPARE(zbar.readAllStandardOutput().trimmed(), text);
    }

    void dataUriCarriesThePng()
    {
        const QrCode code = QrCode::encode(QByteArray("abc"));
        const QString uri = code.toDataUri();
        QVERIFY(uri.startsWith(QStringLiteral("data:image/png;base64,")));
        const QByteArray png = QByteArray::fromBase64(uri.mid(22).toLatin1());
        QCOMPARE(png, code.toPng());
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    }
};

QTEST_GUILESS_MAIN(TestTwoFactorCodes)
#include "tst_twofactorcodes.moc"
