#include "services/print/printerprofiles.h"
#include "services/print/usbprinterservice.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"
#include "utils/logger.h"

#include <QtTest>

using Tillora::Services::Print::PrinterProfiles;
using Tillora::Services::Print::UsbPrinterService;

class TestUsbPrinterService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void parseUsbPrinterId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("productId");
        QTest::newRow("lower-case hex") << "USB: TM-T82 (0x04b8:0x0e11)" << true << 0x04B8 << 0x0E11;
        QTest::newRow("upper-case hex") << "USB: XP-58 (0x0416:0x5011)" << true << 0x0416 << 0x5011;
        QTest::newRow("mixed case, highest ids") << "USB: X (0xFfFf:0xfFfF)" << true << 0xFFFF << 0xFFFF;
        QTest::newRow("no product name") << "USB:(0x0001:0x0002)" << true << 0x0001 << 0x0002;
        QTest::newRow("text after the ids") << "USB: A (0x1504:0x0006) #2" << true << 0x1504 << 0x0006;
        QTest::newRow("two id pairs: the last wins") << "USB: A (0x0001:0x0002) (0x0519:0x0003)" << true << 0x0519 << 0x0003;
        QTest::newRow("parentheses in the product name") << "USB: POS (80mm) (0x0fe6:0x811e)" << true << 0x0FE6 << 0x811E;
        QTest::newRow("serial printer") << "Serial: /dev/ttyUSB0" << false << 0 << 0;
        QTest::newRow("printer queue") << "EPSON_TM_T82" << false << 0 << 0;
        QTest::newRow("prefix in lower case") << "usb: TM-T82 (0x04b8:0x0e11)" << false << 0 << 0;
        QTest::newRow("USB: not at the start") << "Printer USB: TM-T82 (0x04b8:0x0e11)" << false << 0 << 0;
        QTest::newRow("three hex digits") << "USB: X (0x4b8:0x0e11)" << false << 0 << 0;
        QTest::newRow("five hex digits") << "USB: X (0x04b8:0x0e110)" << false << 0 << 0;
        QTest::newRow("no parentheses") << "USB: X 0x04b8:0x0e11" << false << 0 << 0;
        QTest::newRow("not hex") << "USB: X (0x04g8:0x0e11)" << false << 0 << 0;
        QTest::newRow("capital X") << "USB: X (0X04b8:0X0e11)" << false << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0;
    }
    void parseUsbPrinterId()
    {
        QFETCH(QString, name);
        QFETCH(bool, parsed);
        QFETCH(int, vendorId);
        QFETCH(int, productId);
        quint16 vid = 0xABCD;
        quint16 pid = 0xABCD;
        QCOMPARE(UsbPrinterService::parseUsbPrinterId(name, vid, pid), parsed);
        if (parsed) {
            QCOMPARE(int(vid), vendorId);
            QCOMPARE(int(pid), productId);
        }
    }

    void profiles_data()
    {
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("productId");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("charsPerLine");
        QTest::newRow("Epson TM-T88V") << 0x04B8 << 0x0202 << "Epson TM-T88V" << 48;
        QTest::newRow("Epson TM-T20") << 0x04B8 << 0x0E03 << "Epson TM-T20" << 48;
        QTest::newRow("Epson TM-T20II") << 0x04B8 << 0x0E15 << "Epson TM-T20II" << 48;
        QTest::newRow("Epson TM-T82") << 0x04B8 << 0x0E11 << "Epson TM-T82" << 48;
        QTest::newRow("Star TSP100") << 0x0519 << 0x0003 << "Star TSP100" << 48;
        QTest::newRow("Bixolon SRP-350") << 0x1504 << 0x0006 << "Bixolon SRP-350" << 48;
        QTest::newRow("SNBC BTP-R180") << 0x154F << 0x0517 << "SNBC BTP-R180" << 48;
        QTest::newRow("Xprinter XP-80C") << 0x0FE6 << 0x811E << "Xprinter XP-80C" << 48;
        QTest::newRow("58 mm Xprinter") << 0x0416 << 0x5011 << "Xprinter XP-58IIH" << 32;
        QTest::newRow("58 mm Gprinter") << 0x28E9 << 0x0289 << "Gprinter GP-5890X" << 32;
        QTest::newRow("known vendor, unknown product") << 0x04B8 << 0x0E99 << QString() << 0;
        QTest::newRow("ids swapped") << 0x0202 << 0x04B8 << QString() << 0;
        QTest::newRow("zero ids") << 0 << 0 << QString() << 0;
    }
    void profiles()
    {
        QFETCH(int, vendorId);
        QFETCH(int, productId);
        QFETCH(QString, model);
        QFETCH(int, charsPerLine);
        const auto profile = PrinterProfiles::lookup(quint16(vendorId), quint16(productId));
        QCOMPARE(profile.has_value(), !model.isEmpty());
        if (profile) {
            QCOMPARE(profile->modelName, model);
            QCOMPARE(profile->charsPerLine, charsPerLine);
            QCOMPARE(int(profile->vendorId), vendorId);
            QCOMPARE(int(profile->productId), productId);
        }
    }

    void destroyLogsAndIsRepeatable()
    {
        QStringList lines;
        {
            Tillora::Test::LogCapture log;
            UsbPrinterService::destroy(); // never initialised: nothing to release
            QVERIFY(UsbPrinterService::ensureLibraryInitialized());
            QVERIFY(UsbPrinterService::ensureLibraryInitialized());
            UsbPrinterService::destroy();
            UsbPrinterService::destroy();
            lines = log.lines();
        }
        QCOMPARE(lines.size(), 3);
        for (const QString &line : std::as_const(lines))
            QVERIFY2(line.contains(QStringLiteral("] INFO: USB Printer Service destroyed")), qPrintable(line));
        Tillora::Utils::Logger::destroy();
    }
};

QTEST_GUILESS_MAIN(TestUsbPrinterService)
#include "tst_usbprinterservice.moc"
