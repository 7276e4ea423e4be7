#include "config/configmanager.h"
#include "config/keys.h"
#include "services/print/printservice.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <QFile>
#include <QSettings>

using Tillora::Config::ConfigManager;
using Tillora::Services::Print::PrintService;
namespace Keys = Tillora::Config::Keys;

namespace {

QString storedOnDisk()
{
    QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    return onDisk.value(Keys::SETTINGS_PRINTER_NAME).toString();
}

} // namespace

class TestPrintService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        Tillora::Test::resetSettings();
    }

    void cleanupTestCase() { ConfigManager::destroy(); }

    void autoSelect_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("nothing stored: the USB printer over a serial one")
            << QString() << QStringList{"Serial: /dev/ttyS0", "USB: TM-T82 (0x04b8:0x0e11)"} << "USB: TM-T82 (0x04b8:0x0e11)";
        QTest::newRow("nothing stored: only a serial printer")
            << QString() << QStringList{"Serial: /dev/ttyS1"} << "Serial: /dev/ttyS1";
        QTest::newRow("stored printer gone: another one is chosen")
            << "USB: Old (0x0001:0x0002)" << QStringList{"USB: XP-80C (0x0fe6:0x811e)"} << "USB: XP-80C (0x0fe6:0x811e)";
    }
    void autoSelect()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, present);
        QFETCH(QString, chosen);
        if (!stored.isEmpty())
            QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_PRINTER_NAME, stored);

        PrintService service;
        int lists = 0;
        service.setPrinterLister([&present, &lists] { ++lists; return present; });
        QString onDiskAtSignal;
        connect(&service, &PrintService::defaultPrinterAutoSelected, this,
                [&onDiskAtSignal] { onDiskAtSignal = storedOnDisk(); });
        QSignalSpy spy(&service, &PrintService::defaultPrinterAutoSelected);
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), chosen);
        // Stored and synced before anyone hears of it.
        QCOMPARE(onDiskAtSignal, chosen);
        // Polling has stopped: the timer is off, no further list is taken.
        QVERIFY(!service.isPolling());
        QCOMPARE(lists, 1);
    }

    void storedPrinterPresentStopsPolling()
    {
        const QString stored = QStringLiteral("USB: TM-T20 (0x04b8:0x0e03)");
        QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_PRINTER_NAME, stored);
        PrintService service;
        service.setPrinterLister([stored] { return QStringList{QStringLiteral("Serial: /dev/ttyS0"), stored}; });
        QSignalSpy spy(&service, &PrintService::defaultPrinterAutoSelected);
        QTRY_VERIFY_WITH_TIMEOUT(!service.isPolling(), 2000);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(storedOnDisk(), stored);
    }

    void keepsPollingUntilAPrinterAppears()
    {
        PrintService service;
        QStringList present;
        int lists = 0;
        service.setPrinterLister([&present, &lists] { ++lists; return present; });
        QSignalSpy spy(&service, &PrintService::defaultPrinterAutoSelected);
        // First poll after 100 ms, the next one 3000 ms later.
        QTRY_COMPARE_WITH_TIMEOUT(lists, 1, 1000);
        QVERIFY(service.isPolling());
        QCOMPARE(spy.size(), 0);
        present = QStringList{QStringLiteral("USB: SRP-350 (0x1504:0x0006)")};
        QVERIFY(spy.wait(PrintService::PollIntervalMs + 2000));
        QCOMPARE(lists, 2);
        QCOMPARE(storedOnDisk(), present.first());
    }
};

QTEST_GUILESS_MAIN(TestPrintService)
#include "tst_printservice.moc"
