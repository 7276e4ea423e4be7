/*
 * Runs the USB printer service against a scripted backend, so that finding a device, sending to it
 * and recovering from errors can be checked without hardware. The service functions are static,
 * and a test reaches them by creating the backend first, describing its devices and then calling
 * the service. The backend records calls, received bytes, pauses and opened contexts, while a log
 * capture holds the messages; the checks compare these with the expected values. Most cases also
 * ask whether everything opened was given back, on failure as well as on success. Name parsing,
 * vendor checks and profile lookups need no backend.
 */
#include "services/print/printerprofiles.h"
#include "services/print/usbprinterservice.h"
#include "support/logcapture.h"
#include "support/scriptedusbbackend.h"
#include "support/testenvironment.h"
#include "utils/logger.h"

#include <QtTest>

#include <libusb.h>

using Tillora::Services::Print::PrinterProfiles;
using Tillora::Services::Print::UsbBackend;
using Tillora::Services::Print::UsbPrinterService;
using Tillora::Test::LogCapture;
using Tillora::Test::ScriptedUsbBackend;
using Device = ScriptedUsbBackend::FakeDevice;
using Transfer = ScriptedUsbBackend::Transfer;

// QTest::addColumn() looks its type up in Qt's meta-type system, so the column types are declared
// here. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Device)
Q_DECLARE_METATYPE(QList<Transfer>)
Q_DECLARE_METATYPE(QList<Device>)

namespace {

// With its defaults this is the device behind the name "USB: TM-T82 (0x04b8:0x0e28)" used
// throughout. Changing a default means changing those names too.
Device epson(quint16 productId = 0x0e28, const QByteArray &product = "TM-T82")
{
    return ScriptedUsbBackend::printer(0x04B8, productId, product);
}

// A device whose only interface is vendor-specific (class 0xFF).
Device vendorSpecific(quint16 vendorId, quint16 productId)
{
    // The last three values are interface class, subclass and protocol, in the order of the USB
    // descriptor.
    return ScriptedUsbBackend::printer(vendorId, productId, "POS-80", 0xFF, 0, 0);
}

// The width includes the line feed, so 10 lines of 10 make exactly 100 bytes. Neighbouring lines
// use different letters, so a lost, repeated or swapped piece shows up when the received bytes are
// compared. The letters start again after 26 lines.
QByteArray receiptLines(int lines, int width = 10)
{
    QByteArray data;
    for (int i = 0; i < lines; ++i)
        data += QByteArray(width - 1, char('a' + i % 26)) + '\n';
    return data;
}

} // namespace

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
        // Neither a product name nor a blank after the colon is required.
        QTest::newRow("no product name") << "USB:(0x0001:0x0002)" << true << 0x0001 << 0x0002;
        QTest::newRow("text after the ids") << "USB: A (0x1504:0x0006) #2" << true << 0x1504 << 0x0006;
        // The last pair has to win because a product name may itself contain ids, as the fallback
        // name for a device without a product string does.
        QTest::newRow("two id pairs: the last wins") << "USB: A (0x0001:0x0002) (0x0519:0x0003)" << true << 0x0519 << 0x0003;
        QTest::newRow("parentheses in the product name") << "USB: POS (80mm) (0x0fe6:0x811e)" << true << 0x0FE6 << 0x811E;
        QTest::newRow("serial printer") << "Serial: /dev/ttyUSB0" << false << 0 << 0;
        QTest::newRow("printer queue") << "EPSON_TM_T82" << false << 0 << 0;
        // The prefix is case-sensitive, although the hex digits are not.
        QTest::newRow("prefix in lower case") << "usb: TM-T82 (0x04b8:0x0e11)" << false << 0 << 0;
        QTest::newRow("USB: not at the start") << "Printer USB: TM-T82 (0x04b8:0x0e11)" << false << 0 << 0;
        // Each id needs exactly four digits: three are refused here and five in the next row.
        QTest::newRow("three hex digits") << "USB: X (0x4b8:0x0e11)" << false << 0 << 0;
        QTest::newRow("five hex digits") << "USB: X (0x04b8:0x0e110)" << false << 0 << 0;
        QTest::newRow("no parentheses") << "USB: X 0x04b8:0x0e11" << false << 0 << 0;
        QTest::newRow("not hex") << "USB: X (0x04g8:0x0e11)" << false << 0 << 0;
        // The "0x" must be lower case too, even though the digits after it may be upper case.
        QTest::newRow("capital X") << "USB: X (0X04b8:0X0e11)" << false << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0;
    }
    void parseUsbPrinterId()
    {
        QFETCH(QString, name);
        QFETCH(bool, parsed);
        QFETCH(int, vendorId);
        QFETCH(int, productId);
        // No row expects this value, so an id that the parser forgot to write would fail the
        // comparison.
        quint16 vid = 0xABCD;
        quint16 pid = 0xABCD;
        QCOMPARE(UsbPrinterService::parseUsbPrinterId(name, vid, pid), parsed);
        // After a refused name the two ids are not looked at, so callers should rely on the return
        // value alone.
        if (parsed) {
            QCOMPARE(int(vid), vendorId);
            QCOMPARE(int(pid), productId);
        }
    }

    void listsPrinters_data()
    {
        QTest::addColumn<QList<Device>>("devices");
        QTest::addColumn<QStringList>("names");

        // Ids are printed as four lower-case hex digits, the form that parseUsbPrinterId() reads
        // back.
        QTest::newRow("printer class, bidirectional") << QList<Device>{epson()} << QStringList{"USB: TM-T82 (0x04b8:0x0e28)"};
        QTest::newRow("printer class, unidirectional")
            << QList<Device>{ScriptedUsbBackend::printer(0x1a2b, 0x00ff, "Generic", 7, 1, 1)}
            << QStringList{"USB: Generic (0x1a2b:0x00ff)"};
        // Listing leaves protocol 3 out although sendData() accepts it; the row on protocol 3 in
        // the sending test shows the other half.
        QTest::newRow("printer class, protocol 3 is not listed")
            << QList<Device>{ScriptedUsbBackend::printer(0x1a2b, 0x00ff, "IEEE", 7, 1, 3)} << QStringList{};
        // A vendor-specific class says nothing about printing, so such an interface is accepted
        // only for known printer vendors. Epson and SNBC pass, 0x0FE6 does not.
        QTest::newRow("vendor-specific interface of Epson")
            << QList<Device>{vendorSpecific(0x04B8, 0x0202)} << QStringList{"USB: POS-80 (0x04b8:0x0202)"};
        QTest::newRow("vendor-specific interface of SNBC")
            << QList<Device>{vendorSpecific(0x154F, 0x154F)} << QStringList{"USB: POS-80 (0x154f:0x154f)"};
        QTest::newRow("vendor-specific interface of another vendor")
            << QList<Device>{vendorSpecific(0x0FE6, 0x811E)} << QStringList{};
        {
            Device keyboard = ScriptedUsbBackend::printer(0x046d, 0xc31c, "Keyboard", 3, 1, 1);
            QTest::newRow("a keyboard is no printer") << QList<Device>{keyboard} << QStringList{};
        }
        {
            Device inOnly = epson();
            // An endpoint is given as address and attributes. Bit 7 of the address marks the IN
            // direction, so 0x81 cannot take print data, and the 2 means bulk.
            inOnly.configs[0].interfaces[0].altSettings[0].endpoints = {{0x81, 2}};
            QTest::newRow("no bulk OUT endpoint") << QList<Device>{inOnly} << QStringList{};
        }
        {
            Device interruptOut = epson();
            // Address 0x01 is an OUT endpoint, but attribute 3 means interrupt, and only bulk will
            // do.
            interruptOut.configs[0].interfaces[0].altSettings[0].endpoints = {{0x01, 3}};
            QTest::newRow("interrupt OUT endpoint only") << QList<Device>{interruptOut} << QStringList{};
        }
        {
            // The fallback name already holds the ids, and the usual suffix adds them again. Such
            // a name still parses, since the last pair is the one read.
            Device noName = epson(0x0e15, QByteArray());
            QTest::newRow("no product string: the ids twice")
                << QList<Device>{noName} << QStringList{"USB: USB Printer (0x04b8:0x0e15) (0x04b8:0x0e15)"};
            Device badString = epson();
            // A failed read of the string is treated like an empty one: the device stays in the
            // list under the fallback name.
            badString.stringFails = true;
            QTest::newRow("product string unreadable")
                << QList<Device>{badString} << QStringList{"USB: USB Printer (0x04b8:0x0e28) (0x04b8:0x0e28)"};
        }
        {
            Device zeroVendor = ScriptedUsbBackend::printer(0, 0x0e28, "Zero");
            Device noConfig = epson();
            // The interface is still there in configs; the count in the descriptor alone makes the
            // device be skipped.
            noConfig.descriptor.configurationCount = 0;
            Device unreadable = epson();
            unreadable.descriptorFails = true;
            Device closed = epson();
            closed.openFails = true;
            // The good printer stands last on purpose: it is only found if the four before it are
            // passed over without ending the scan.
            QTest::newRow("skipped: vendor 0, no configuration, unreadable, cannot open")
                << QList<Device>{zeroVendor, noConfig, unreadable, closed, ScriptedUsbBackend::printer(0x0519, 0x0001, "TSP143")}
                << QStringList{"USB: TSP143 (0x0519:0x0001)"};
        }
        {
            Device twoInterfaces = epson();
            twoInterfaces.configs[0].interfaces.append(twoInterfaces.configs[0].interfaces[0]);
            // The copy gets its own interface number, as on a real device. Entries are made per
            // interface and not per device, so the same name appears twice.
            twoInterfaces.configs[0].interfaces[1].altSettings[0].interfaceNumber = 1;
            QTest::newRow("two printer interfaces: listed twice")
                << QList<Device>{twoInterfaces} << QStringList{"USB: TM-T82 (0x04b8:0x0e28)", "USB: TM-T82 (0x04b8:0x0e28)"};
        }
        {
            Device secondAlt = epson();
            auto &alts = secondAlt.configs[0].interfaces[0].altSettings;
            // The setting put in front has class 3 and no endpoints, so the scan must go on to the
            // next alternate setting.
            alts.prepend(UsbBackend::AltSetting{0, 3, 0, 0, {}});
            Device secondConfig = ScriptedUsbBackend::printer(0x1504, 0x0011, "SRP-330");
            // This setting has class 8 with a bulk OUT endpoint, so only its class rules it out. A
            // scan that looked at endpoints alone would stop here.
            secondConfig.configs.prepend(UsbBackend::Config{{UsbBackend::Interface{{UsbBackend::AltSetting{0, 8, 6, 80, {{0x02, 2}}}}}}});
            // The count has to grow with the list, or the printer, now in the second
            // configuration, would lie beyond it.
            secondConfig.descriptor.configurationCount = 2;
            QTest::newRow("found in a later alternate setting and configuration")
                << QList<Device>{secondAlt, secondConfig}
                << QStringList{"USB: TM-T82 (0x04b8:0x0e28)", "USB: SRP-330 (0x1504:0x0011)"};
        }
    }
    void listsPrinters()
    {
        QFETCH(QList<Device>, devices);
        QFETCH(QStringList, names);
        // The backend must be alive before the first service call, because the static functions
        // take no backend as an argument.
        ScriptedUsbBackend usb;
        usb.devices = devices;
        QCOMPARE(UsbPrinterService::getUsbPrinterNames(), names);
        QVERIFY(usb.allReleased());
        // One listing opens a single libusb context, however many devices it looks at.
        QCOMPARE(usb.contextsOpened(), 1);
    }

    void listWithoutLibusb()
    {
        ScriptedUsbBackend usb;
        usb.devices = {epson()};
        // A printer is attached, so the empty list below comes from the failed start and not from
        // a lack of devices.
        usb.initRc = LIBUSB_ERROR_OTHER;
        LogCapture log;
        QVERIFY(UsbPrinterService::getUsbPrinterList().isEmpty());
        // The same failure is a warning when listing and an error when sending, where a print job
        // is lost.
        QVERIFY(log.contains(QStringLiteral("WARN: Failed to initialize libusb: LIBUSB_ERROR_OTHER")));
        // Presence is answered from the scan, so without libusb even an attached printer counts as
        // absent.
        QVERIFY(!UsbPrinterService::hasUsbPrinter(QStringLiteral("USB: TM-T82 (0x04b8:0x0e28)")));
        QVERIFY(!UsbPrinterService::sendData(QStringLiteral("USB: TM-T82 (0x04b8:0x0e28)"), "x\n", 0, 0, 5000));
        QVERIFY(log.contains(QStringLiteral("ERROR: Failed to initialize libusb: LIBUSB_ERROR_OTHER")));
        QVERIFY(usb.allReleased());
    }

    void hasUsbPrinter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        // Only the ids are compared. A printer stored under another product name is still found.
        QTest::newRow("same ids, another product name") << "USB: Kasir 1 (0x04b8:0x0e28)" << true;
        QTest::newRow("upper-case ids") << "USB: TM-T82 (0x04B8:0x0E28)" << true;
        QTest::newRow("ids of a device not attached") << "USB: TM-T82 (0x04b8:0x0e29)" << false;
        // This answer follows the listing rule, not the sending rule: false here does not mean
        // that sendData() would fail.
        QTest::newRow("proto-3 printer: not listed, so not present") << "USB: IEEE (0x1a2b:0x00ff)" << false;
        QTest::newRow("serial name") << "Serial: ttyUSB0" << false;
        QTest::newRow("no ids") << "USB: TM-T82" << false;
    }
    void hasUsbPrinter()
    {
        QFETCH(QString, name);
        QFETCH(bool, present);
        ScriptedUsbBackend usb;
        usb.devices = {epson(), ScriptedUsbBackend::printer(0x1a2b, 0x00ff, "IEEE", 7, 1, 3)};
        QCOMPARE(UsbPrinterService::hasUsbPrinter(name), present);
        QVERIFY(usb.allReleased());
    }

    // Being known matters for interfaces of class 0xFF, which are accepted only from these
    // vendors.
    void isKnownThermalPrinterVendor_data()
    {
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<bool>("known");
        QTest::newRow("Epson") << 0x04B8 << true;
        QTest::newRow("Star") << 0x0519 << true;
        QTest::newRow("Bixolon") << 0x1504 << true;
        QTest::newRow("SNBC") << 0x154F << true;
        QTest::newRow("USB-serial bridge") << 0x0403 << false;
        QTest::newRow("zero") << 0 << false;
    }
    void isKnownThermalPrinterVendor()
    {
        QFETCH(int, vendorId);
        QFETCH(bool, known);
        // The column is an int because the literals in the rows are, hence the cast to the 16-bit
        // type of USB ids.
        QCOMPARE(UsbPrinterService::isKnownThermalPrinterVendor(quint16(vendorId)), known);
    }

    // Which device and endpoint a printer name reaches, and whatever happens
    // everything opened is given back.
    void sendReachesTheNamedDevice_data()
    {
        QTest::addColumn<QList<Device>>("devices");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("device"); // index that must receive the data, -1 none
        QTest::addColumn<QString>("logLine");

        // The wanted printer stands second, so a send that simply took the first device would put
        // the bytes in the wrong place.
        const QList<Device> two{ScriptedUsbBackend::printer(0x0519, 0x0001, "TSP143"), epson()};
        // The test sends two lines of ten bytes, hence the 20 bytes in the message.
        QTest::newRow("by its ids") << two << "USB: TM-T82 (0x04b8:0x0e28)" << 1
                                    << "INFO: Successfully sent 20 bytes to USB printer in 1 chunk";
        QTest::newRow("upper-case ids") << two << "USB: TM-T82 (0x04B8:0x0E28)" << 1 << "INFO: Successfully sent";
        // The pair in front names the second device and the last pair the first one, so index 0
        // must receive the data.
        QTest::newRow("the last parenthesis of ids decides")
            << two << "USB: Printer (0x04b8:0x0e28) (0x0519:0x0001)" << 0 << "INFO: Successfully sent";
        QTest::newRow("product name with its own parentheses")
            << two << "USB: TM-T82 (80mm) (0x04b8:0x0e28)" << 1 << "INFO: Successfully sent";
        QTest::newRow("not attached") << two << "USB: TM-U220 (0x04b8:0x0e15)" << -1
                                      << "ERROR: USB printer not found or no write endpoint: VendorID=0x04b8, ProductID=0x0e15";
        // Sending is more lenient than listing: a printer stored by name can be used even though
        // the list does not offer it.
        QTest::newRow("protocol 3 is printable though not listed")
            << QList<Device>{ScriptedUsbBackend::printer(0x1a2b, 0x00ff, "IEEE", 7, 1, 3)}
            << "USB: IEEE (0x1a2b:0x00ff)" << 0 << "INFO: Successfully sent";
        QTest::newRow("vendor-specific of Epson is printable")
            << QList<Device>{vendorSpecific(0x04B8, 0x0202)} << "USB: POS-80 (0x04b8:0x0202)" << 0
            << "INFO: Successfully sent";
        QTest::newRow("vendor-specific of another vendor is not")
            << QList<Device>{vendorSpecific(0x0FE6, 0x811E)} << "USB: POS-80 (0x0fe6:0x811e)" << -1
            << "ERROR: USB printer not found or no write endpoint: VendorID=0x0fe6, ProductID=0x811e";
        {
            Device closed = epson();
            closed.openFails = true;
            // The failed opening is logged as an error, yet the send as a whole succeeds, because
            // the search goes on to the next device with the same ids.
            QTest::newRow("first of two alike cannot be opened: the second prints")
                << QList<Device>{closed, epson()} << "USB: TM-T82 (0x04b8:0x0e28)" << 1
                << "ERROR: Failed to open USB device: LIBUSB_ERROR_ACCESS";
        }
        {
            Device zeroEndpoint = epson();
            auto &alts = zeroEndpoint.configs[0].interfaces[0].altSettings;
            // The copy is taken before the first setting is changed. The two then differ only in
            // their endpoint, 0x00 against 0x03.
            UsbBackend::AltSetting second = alts[0];
            // Address 0 belongs to the control endpoint in USB, so it cannot be a bulk target. The
            // search has to move on to the next alternate setting.
            alts[0].endpoints = {{0x00, 2}};
            second.endpoints = {{0x03, 2}};
            alts.append(second);
            QTest::newRow("an endpoint with address 0 is passed over")
                << QList<Device>{zeroEndpoint} << "USB: TM-T82 (0x04b8:0x0e28)" << 0 << "INFO: Successfully sent";
        }
        {
            Device noConfig = epson();
            // The ids match but no endpoint can be learned, so the result is the same message as
            // for a printer that is not attached.
            noConfig.configFails = true;
            QTest::newRow("configuration unreadable") << QList<Device>{noConfig} << "USB: TM-T82 (0x04b8:0x0e28)" << -1
                                                      << "ERROR: USB printer not found or no write endpoint";
        }
        // Two different errors: a name without the "USB:" prefix has the wrong format, while the
        // next row has the prefix but no ids to parse.
        QTest::newRow("not a USB name") << two << "Serial: ttyUSB0" << -1
                                        << "ERROR: Invalid USB printer name format: Serial: ttyUSB0";
        QTest::newRow("USB name without ids") << two << "USB: TM-T82" << -1
                                              << "ERROR: Failed to parse USB printer name: USB: TM-T82";
    }
    void sendReachesTheNamedDevice()
    {
        QFETCH(QList<Device>, devices);
        QFETCH(QString, name);
        QFETCH(int, device);
        QFETCH(QString, logLine);
        ScriptedUsbBackend usb;
        usb.devices = devices;
        const QByteArray data = receiptLines(2);
        LogCapture log;
        // An index of -1 stands for a send that must fail; 0 and above must succeed.
        QCOMPARE(UsbPrinterService::sendData(name, data, 0, 0, 5000), device >= 0);
        QVERIFY2(log.contains(logLine), qPrintable(log.text()));
        // Going through all devices also proves that the others got nothing, not even part of the
        // data.
        for (int i = 0; i < usb.devices.size(); ++i)
            QCOMPARE(usb.devices.at(i).received, i == device ? data : QByteArray());
        QVERIFY(usb.allReleased());
    }

    void sendEndpointAndKernelDriver()
    {
        ScriptedUsbBackend usb;
        Device device = epson();
        // The number 2 differs from the position 0 in the list, so the calls below show which of
        // the two the service passes on.
        device.configs[0].interfaces[0].altSettings[0].interfaceNumber = 2;
        // The IN endpoint comes first, so the service has to look at the direction and not take
        // the first bulk endpoint.
        device.configs[0].interfaces[0].altSettings[0].endpoints = {{0x81, 2}, {0x03, 2}};
        device.kernelDriverActive = true;
        usb.devices = {device};
        QVERIFY(UsbPrinterService::sendData(QStringLiteral("USB: TM-T82 (0x04b8:0x0e28)"), "abc\n", 0, 0, 5000));
        // The order is fixed: the kernel driver must be off before the interface can be claimed,
        // and the interface released before the driver is put back. The 4 is the length of
        // "abc\n", and the 5000 is the time-out given to sendData().
        QCOMPARE(usb.devices[0].calls, QStringList({"open", "detach 2", "claim 2", "bulk 0x03 4 5000ms", "release 2",
                                                     "attach 2", "close"}));
        QVERIFY(usb.devices[0].kernelDriverActive);
        QVERIFY(usb.allReleased());
    }

    void claimFailureGivesEverythingBack()
    {
        ScriptedUsbBackend usb;
        Device device = epson();
        device.kernelDriverActive = true;
        device.claimFails = true;
        usb.devices = {device};
        LogCapture log;
        QVERIFY(!UsbPrinterService::sendData(QStringLiteral("USB: TM-T82 (0x04b8:0x0e28)"), "abc\n", 0, 0, 5000));
        QVERIFY(log.contains(QStringLiteral("ERROR: Failed to claim USB interface: LIBUSB_ERROR_BUSY")));
        // There is no release, because the claim did not succeed, but the driver was already
        // detached and has to be attached again before closing.
        QCOMPARE(usb.devices[0].calls, QStringList({"open", "detach 0", "claim 0", "attach 0", "close"}));
        QVERIFY(usb.devices[0].received.isEmpty());
        QVERIFY(usb.allReleased());
    }

    // How the transfers of one chunk go: time-outs, partial writes, errors.
    void sendStallRule_data()
    {
        // The script answers the transfers in turn, and once it is used up the device takes
        // whatever is left. pauses holds the waits in milliseconds.
        QTest::addColumn<QList<Transfer>>("script");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("received");
        QTest::addColumn<QList<int>>("pauses");
        QTest::addColumn<QString>("logLine");
        const Transfer timeout{LIBUSB_ERROR_TIMEOUT, 0};

        // Each time-out is followed by 300 ms, and a finished send by 200 ms before the device is
        // closed. That gives four waits of 300 and one of 200.
        QTest::newRow("four time-outs without progress, then through")
            << QList<Transfer>{timeout, timeout, timeout, timeout} << true << 100
            << QList<int>{300, 300, 300, 300, 200} << "INFO: Successfully sent 100 bytes to USB printer in 1 chunk";
        // The fifth time-out ends the send at once, so there are only four waits and no closing
        // 200 ms.
        QTest::newRow("five time-outs in a row fail")
            << QList<Transfer>{timeout, timeout, timeout, timeout, timeout} << false << 0
            << QList<int>{300, 300, 300, 300} << "ERROR: USB chunk 1/1 stalled: 0/100 bytes after 5 timeouts";
        // Progress sets the count of time-outs back to zero. The runs here are 10 bytes, four
        // empty time-outs, 10 bytes and four more, so the count stops at 4 twice. The last
        // transfer takes the remaining 80 bytes.
        QTest::newRow("time-outs that move some bytes never stall")
            << QList<Transfer>{{LIBUSB_ERROR_TIMEOUT, 10}, timeout, timeout, timeout, timeout, {LIBUSB_ERROR_TIMEOUT, 10},
                               timeout, timeout, timeout, timeout}
            << true << 100 << QList<int>{300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 200} << "INFO: Successfully sent 100 bytes";
        // The time-out that moved 30 bytes has its own wait and is not counted; five empty ones
        // follow, the last without a wait. That makes five waits in all.
        QTest::newRow("stall after some progress names the bytes sent")
            << QList<Transfer>{{LIBUSB_ERROR_TIMEOUT, 30}, timeout, timeout, timeout, timeout, timeout} << false << 30
            << QList<int>{300, 300, 300, 300, 300} << "ERROR: USB chunk 1/1 stalled: 30/100 bytes after 5 timeouts";
        // After 40 and 40 bytes the last 20 follow directly; a short write without an error is no
        // reason to wait.
        QTest::newRow("partial success goes on at once")
            << QList<Transfer>{{LIBUSB_SUCCESS, 40}, {LIBUSB_SUCCESS, 40}} << true << 100 << QList<int>{200}
            << "INFO: Successfully sent 100 bytes";
        // Without this rule a device that reports success but takes no bytes would keep the send
        // looping for ever. The message speaks of timeouts here as well.
        QTest::newRow("success that takes nothing counts as no progress")
            << QList<Transfer>{{LIBUSB_SUCCESS, 0}, {LIBUSB_SUCCESS, 0}, {LIBUSB_SUCCESS, 0}, {LIBUSB_SUCCESS, 0}, {LIBUSB_SUCCESS, 0}}
            << false << 0 << QList<int>{300, 300, 300, 300} << "ERROR: USB chunk 1/1 stalled: 0/100 bytes after 5 timeouts";
        // Errors other than a time-out are not retried: there is no wait, and the message gives
        // the bytes already taken.
        QTest::newRow("device gone mid-chunk")
            << QList<Transfer>{{LIBUSB_SUCCESS, 25}, {LIBUSB_ERROR_NO_DEVICE, 0}} << false << 25 << QList<int>{}
            << "ERROR: USB chunk 1/1 failed (rc=LIBUSB_ERROR_NO_DEVICE, wrote 25 of 100 bytes)";
        QTest::newRow("pipe error at once")
            << QList<Transfer>{{LIBUSB_ERROR_PIPE, 0}} << false << 0 << QList<int>{}
            << "ERROR: USB chunk 1/1 failed (rc=LIBUSB_ERROR_PIPE, wrote 0 of 100 bytes)";
    }
    void sendStallRule()
    {
        QFETCH(QList<Transfer>, script);
        QFETCH(bool, ok);
        QFETCH(int, received);
        QFETCH(QList<int>, pauses);
        QFETCH(QString, logLine);
        ScriptedUsbBackend usb;
        Device device = epson();
        device.script = script;
        usb.devices = {device};
        const QByteArray data = receiptLines(10);
        LogCapture log;
        // Zero lines per chunk sends the data in one piece, which is why the messages say chunk
        // 1/1.
        QCOMPARE(UsbPrinterService::sendData(QStringLiteral("USB: TM-T82 (0x04b8:0x0e28)"), data, 0, 0, 5000), ok);
        QVERIFY2(log.contains(logLine), qPrintable(log.text()));
        // The received bytes must be a plain prefix of the data, so a resumed transfer has to
        // start right after the last byte taken, with no gap and no repeat.
        QCOMPARE(usb.devices[0].received, data.left(received));
        QCOMPARE(usb.pauses, pauses);
        // The device is closed last after a failed send too.
        QVERIFY(usb.devices[0].calls.endsWith(QStringLiteral("close")));
        QVERIFY(usb.allReleased());
    }

    void sendChunks_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("linesPerChunk");
        QTest::addColumn<int>("delayMs");
        // offered holds the byte counts handed to the device, one for each transfer. These devices
        // take everything at once, so there is one entry per chunk.
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<QList<int>>("pauses");
        QTest::addColumn<QString>("logLine");
        // The delay of 700 ms applies between chunks only; with a single chunk just the closing
        // 200 ms remain.
        QTest::newRow("one chunk without chunking") << 10 << 0 << 700 << QList<int>{100} << QList<int>{200}
                                                    << "Successfully sent 100 bytes to USB printer in 1 chunk";
        // Ten lines by four would be 4, 4 and 2. The last two join the chunk before them, giving
        // 40 and 60 bytes and one pause of 700 ms between them.
        QTest::newRow("ten lines by four: a short tail joins the last")
            << 10 << 4 << 700 << QList<int>{40, 60} << QList<int>{700, 200}
            << "Successfully sent 100 bytes to USB printer in 2 chunks";
        // With a delay of 0 no pause is recorded between the chunks, not even one of 0 ms.
        QTest::newRow("three chunks, no pause asked") << 30 << 10 << 0 << QList<int>{100, 100, 100} << QList<int>{200}
                                                      << "Successfully sent 300 bytes to USB printer in 3 chunks";
        // Empty data counts as a successful send: the printer is still opened and the closing
        // pause made, but no transfer is started.
        QTest::newRow("nothing to send with chunking") << 0 << 10 << 700 << QList<int>{} << QList<int>{200}
                                                       << "Successfully sent 0 bytes to USB printer in 0 chunks";
    }
    void sendChunks()
    {
        QFETCH(int, lines);
        QFETCH(int, linesPerChunk);
        QFETCH(int, delayMs);
        QFETCH(QList<int>, offered);
        QFETCH(QList<int>, pauses);
        QFETCH(QString, logLine);
        ScriptedUsbBackend usb;
        usb.devices = {epson()};
        const QByteArray data = receiptLines(lines);
        LogCapture log;
        QVERIFY(UsbPrinterService::sendData(QStringLiteral("USB: TM-T82 (0x04b8:0x0e28)"), data, linesPerChunk, delayMs, 20000));
        QVERIFY2(log.contains(logLine), qPrintable(log.text()));
        QCOMPARE(usb.devices[0].received, data);
        QCOMPARE(usb.devices[0].offered, offered);
        QCOMPARE(usb.pauses, pauses);
        QVERIFY(usb.allReleased());
    }

    void profiles_data()
    {
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("productId");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("charsPerLine");
        QTest::newRow("Epson UB-U02III") << 0x04B8 << 0x0202 << "Epson UB-U02III (TM-T70/T82/T88IV)" << 48;
        // The dot-matrix models have narrower lines than the 48 characters of the others, so a
        // lookup that fell back on a common width would fail here.
        QTest::newRow("Epson TM-U220 dot-matrix") << 0x04B8 << 0x0E15 << "Epson TM-U220 (dot-matrix)" << 33;
        QTest::newRow("Epson TM-T20") << 0x04B8 << 0x0E02 << "Epson TM-T20" << 48;
        QTest::newRow("Epson TM-T82") << 0x04B8 << 0x0E28 << "Epson TM-T82" << 48;
        QTest::newRow("Epson TM-T88V") << 0x04B8 << 0x0E03 << "Epson TM-T88V" << 48;
        QTest::newRow("Star TSP143") << 0x0519 << 0x0001 << "Star TSP143" << 48;
        QTest::newRow("Star mC-Print3") << 0x0519 << 0x0003 << "Star mC-Print3" << 48;
        QTest::newRow("Bixolon SRP-275 dot-matrix") << 0x1504 << 0x0006 << "Bixolon SRP-275 (dot-matrix)" << 42;
        QTest::newRow("Bixolon SRP-330") << 0x1504 << 0x0011 << "Bixolon SRP-330" << 48;
        QTest::newRow("SNBC BTP-R580") << 0x154F << 0x154F << "SNBC BTP-R580" << 48;
        // An empty model name stands for "no profile". Knowing the vendor is not enough, as both
        // ids have to match.
        QTest::newRow("known vendor, unknown product") << 0x04B8 << 0x0E16 << QString() << 0;
        // Both numbers occur in the table, but in the other order, so this catches a lookup that
        // mixes up vendor and product.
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
        // The lookup returns an optional, and a pair without a profile gives an empty one instead
        // of default values.
        QCOMPARE(profile.has_value(), !model.isEmpty());
        if (profile) {
            QCOMPARE(profile->modelName, model);
            QCOMPARE(profile->charsPerLine, charsPerLine);
            // The profile repeats the ids it was found by, so a table entry filed under the wrong
            // key would show up here.
            QCOMPARE(int(profile->vendorId), vendorId);
            QCOMPARE(int(profile->productId), productId);
        }
    }

    void initAndDestroyOnlyLog()
    {
        ScriptedUsbBackend usb;
        LogCapture log;
        // Starting the service opens nothing; libusb is first touched when a list or a send is
        // asked for.
        UsbPrinterService::init();
        UsbPrinterService::destroy();
        // The second call checks that destroying twice does no harm. It logs again, hence the
        // count of 2 below.
        UsbPrinterService::destroy();
        QCOMPARE(log.count(QStringLiteral("INFO: USB Printer Service init called (lazy initialization)")), 1);
        QCOMPARE(log.count(QStringLiteral("INFO: USB Printer Service destroyed")), 2);
        QCOMPARE(usb.contextsOpened(), 0);
    }
};

// No window system is needed here, so the test runs on a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestUsbPrinterService)
#include "tst_usbprinterservice.moc"
