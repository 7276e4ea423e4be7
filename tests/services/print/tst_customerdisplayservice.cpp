/*
 * Runs the customer display service against a pseudo-terminal and checks both the bytes that reach
 * the far end and the order of the signals. A typical test opens a device, creates the service,
 * attaches a DisplaySignals recorder and only then makes the call. The signals can be compared as
 * soon as the call returns, but the bytes pass through a reader thread, so arrived() has to come
 * before received() is compared. The opened hook is static and shared by all service objects,
 * which is why cleanup() removes it after each test.
 */
#include "services/print/customerdisplayservice.h"
#include "support/logcapture.h"
#include "support/pseudoterminal.h"
#include "support/serialportstandin.h"
#include "support/testenvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTime>
#include <QtTest>

using Tillora::Services::Print::CustomerDisplayService;
using Tillora::Test::LogCapture;
using Tillora::Test::PseudoTerminal;
using Tillora::Test::SerialPortStandIn;

namespace {

// The signals of one display job, in the order they came.
struct DisplaySignals
{
    // The lambdas hold the address of this object while the connections belong to the service, so
    // it must not be copied or moved and the service must not emit after it is gone. Declaring it
    // after the service is fine, because it is then destroyed first and nothing is emitted in
    // between.
    explicit DisplaySignals(CustomerDisplayService &service)
    {
        QObject::connect(&service, &CustomerDisplayService::displayProgress, &service,
                         [this](const QString &m) { order.append(QStringLiteral("progress: ") + m); });
        QObject::connect(&service, &CustomerDisplayService::displayCompleted, &service,
                         [this] { order.append(QStringLiteral("completed")); });
        QObject::connect(&service, &CustomerDisplayService::displayFailed, &service,
                         [this](const QString &e) { order.append(QStringLiteral("failed: ") + e); });
    }
    // One entry per signal, prefixed with its kind, so a single list comparison covers texts,
    // order and the absence of extra signals.
    QStringList order;
};

// The expected frame is two lead bytes, 20 columns, the two bytes 0A 0D in that order and 20 more
// columns, which makes 44 bytes. leftJustified pads but does not cut, so callers must pass lines
// of at most 20 bytes.
QByteArray frame(const QByteArray &line1, const QByteArray &line2)
{
    return "\x0C\x0B" + line1.leftJustified(20, ' ') + "\x0A\x0D" + line2.leftJustified(20, ' ');
}

// Waits until the device has the bytes (they pass through a reader thread).
bool arrived(const PseudoTerminal &device, int size)
{
    QElapsedTimer timer;
    timer.start();
    while (device.received().size() < size && timer.elapsed() < 3000)
        QTest::qWait(5);
    // The loop ends on reaching the size or after three seconds. Comparing for equality also fails
    // a device that has already received more than was expected.
    return device.received().size() == size;
}

} // namespace

class TestCustomerDisplayService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    // The hook set in displayTextOverTheLine refers to local variables of that test. cleanup()
    // runs even when a check returns early, so no later test can call a hook whose variables are
    // gone.
    void cleanup() { CustomerDisplayService::setOpenedHookForTesting({}); }

    void formatDisplayCommand_data()
    {
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("25 characters cut to 20")
            << "ABCDEFGHIJKLMNOPQRSTUVWXY" << "Total" << frame("ABCDEFGHIJKLMNOPQRST", "Total");
        QTest::newRow("empty lines as 20 spaces") << "" << "" << frame("", "");
        QTest::newRow("exactly 20 characters") << "12345678901234567890" << "x" << frame("12345678901234567890", "x");
        // The accented letter is two bytes in UTF-8 but has to take one byte and one column on the
        // display.
        QTest::newRow("e acute as E9") << QString::fromUtf8("Caf\u00e9") << "" << frame("Caf\xE9", "");
        QTest::newRow("beyond Latin-1 as ?") << QString::fromUtf8("Rp 5.000 \u20ac") << QString::fromUtf8("\u0160ukriya")
                                             << frame("Rp 5.000 ?", "?ukriya");
        QTest::newRow("a character outside the BMP is one ?")
            << QString::fromUtf8("A\U0001F600B") << "" << frame("A?B", "");
        QTest::newRow("control bytes of the frame inside a line pass as they are")
            << "a\tb" << "" << frame("a\tb", "");
    }
    void formatDisplayCommand()
    {
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(QByteArray, expected);
        const QByteArray bytes = CustomerDisplayService::formatDisplayCommand(line1, line2);
        // The length is the same whatever the input, since short lines are padded and long ones
        // cut.
        QCOMPARE(bytes.size(), 44);
        QCOMPARE(bytes, expected);
    }

    void displayTextOverTheLine()
    {
        PseudoTerminal device;
        QVERIFY(device.isOpen());
        CustomerDisplayService service;
        DisplaySignals job(service);
        PseudoTerminal::LineSettings line;
        // The hook copies the line settings in the middle of the call, so the checks at the end
        // see what the service had set on the open port.
        CustomerDisplayService::setOpenedHookForTesting([&device, &line](const QString &) { line = device.lineSettings(); });
        QElapsedTimer timer;
        timer.start();
        service.displayText(device.slavePath(), QStringLiteral("Kopi susu"), QStringLiteral("Rp 12.500"));
        // Nothing left to wait for once the bytes are out.
        QVERIFY2(timer.elapsed() < 900, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(job.order, (QStringList{"progress: Sending to display...", "completed"}));
        QVERIFY(arrived(device, 44));
        QCOMPARE(device.received(), frame("Kopi susu", "Rp 12.500"));
        // Eight data bits without parity and with one stop bit make ten bits per byte on the wire,
        // so a frame of 44 bytes takes about 46 ms at 9600 baud.
        QCOMPARE(line.baud, 9600);
        QCOMPARE(line.dataBits, 8);
        QVERIFY(!line.parity);
        QVERIFY(!line.twoStopBits);
        QVERIFY(!line.xonXoff);
        QVERIFY(!line.rtsCts);
    }

    void testDisplaySendsTheTime()
    {
        PseudoTerminal device;
        CustomerDisplayService service;
        DisplaySignals job(service);
        const QTime before = QTime::currentTime();
        service.testDisplay(device.slavePath());
        // The test call reports its own progress first and then goes through the ordinary send,
        // which adds the other two signals.
        QCOMPARE(job.order, (QStringList{"progress: Testing display...", "progress: Sending to display...", "completed"}));
        QVERIFY(arrived(device, 44));
        const QByteArray bytes = device.received();
        // The literal is split after \x0B because the D of DISPLAY is a hex digit and would be
        // read as part of the escape. The 24 bytes are the two lead bytes, the first line and the
        // separator.
        QCOMPARE(bytes.left(24), QByteArray("\x0C\x0B" "DISPLAY TEST        " "\x0A\x0D"));
        const QString line2 = QString::fromLatin1(bytes.mid(24));
        // Eight characters of time and twelve spaces fill the 20 columns.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d {12}$")).match(line2).hasMatch(), qPrintable(line2));
        const QTime shown = QTime::fromString(line2.left(8), QStringLiteral("hh:mm:ss"));
        QVERIFY(shown.isValid());
        // Close to now, also across midnight.
        const int apart = qAbs(before.secsTo(shown));
        QVERIFY2(qMin(apart, 86400 - apart) <= 5, qPrintable(line2));
    }

    void displayWelcome()
    {
        PseudoTerminal device;
        CustomerDisplayService service;
        DisplaySignals job(service);
        service.displayWelcome(device.slavePath(), QStringLiteral("Selamat datang"), QStringLiteral("di Toko Maju"));
        QCOMPARE(job.order,
                 (QStringList{"progress: Displaying welcome message...", "progress: Sending to display...", "completed"}));
        QVERIFY(arrived(device, 44));
        QCOMPARE(device.received(), frame("Selamat datang", "di Toko Maju"));
    }

    void clearDisplaySendsOneByte()
    {
        PseudoTerminal device;
        CustomerDisplayService service;
        DisplaySignals job(service);
        service.clearDisplay(device.slavePath());
        QVERIFY(arrived(device, 1));
        QCOMPARE(device.received(), QByteArray("\x0C"));
        // Clearing reports nothing, not even completion, so a caller cannot wait for a signal from
        // it.
        QVERIFY(job.order.isEmpty());
    }

    void portThatCannotBeOpened()
    {
        CustomerDisplayService service;
        DisplaySignals job(service);
        LogCapture log;
        service.displayText(QStringLiteral("/nonexistent/ttyDISPLAY"), QStringLiteral("a"), QStringLiteral("b"));
        // One failed call gives two failure signals: the first says why the port did not open, the
        // second that the text was not sent.
        QCOMPARE(job.order.size(), 3);
        QCOMPARE(job.order.at(0), QStringLiteral("progress: Sending to display..."));
        QVERIFY2(job.order.at(1).startsWith(QStringLiteral("failed: Failed to open serial port: ")), qPrintable(job.order.at(1)));
        // The system's reason after the colon differs between platforms, so only its presence is
        // checked.
        QVERIFY(job.order.at(1).size() > QStringLiteral("failed: Failed to open serial port: ").size());
        QCOMPARE(job.order.at(2), QStringLiteral("failed: Failed to send data to display"));
        QVERIFY2(log.contains(QStringLiteral("Failed to open serial port /nonexistent/ttyDISPLAY: ")), qPrintable(log.text()));
    }

    // A display that takes nothing: the bytes still queued after a second
    // without progress fail the write instead of being dropped on close.
    void stalledDisplayFails()
    {
        PseudoTerminal device;
        device.setReadRate(-1);
        CustomerDisplayService service;
        DisplaySignals job(service);
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        // 256 KiB is more than the terminal takes in unread, so part of it stays queued.
        // sendToDisplay is called directly, which is why there is no progress signal and only one
        // failure.
        QVERIFY(!service.sendToDisplay(device.slavePath(), QByteArray(256 * 1024, 'x')));
        // Ten times the stall limit is a generous bound for slow machines that still catches a
        // write that never gives up.
        QVERIFY2(timer.elapsed() < 10 * CustomerDisplayService::WriteStallMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(job.order, QStringList{"failed: Failed to write data to display"});
        QVERIFY(log.contains(QStringLiteral("Failed to write all data to display")));
    }

    void availableDevicesAreUnfiltered()
    {
        SerialPortStandIn serial;
        // A built-in port sits between two USB adapters, so filtering by kind or sorting by name
        // would change the result. The names come back without a directory.
        serial.ports = {SerialPortStandIn::usb(QStringLiteral("ttyUSB0"), 0x0403, QStringLiteral("FT232R USB UART")),
                        SerialPortStandIn::builtIn(QStringLiteral("ttyS0")),
                        SerialPortStandIn::usb(QStringLiteral("ttyUSB1"), 0x04B8, QStringLiteral("TM-T20 serial"))};
        CustomerDisplayService service;
        QCOMPARE(service.getAvailableDevices(), (QStringList{"ttyUSB0", "ttyS0", "ttyUSB1"}));
    }
};

// No window system is needed here, but the application object still gives qWait an event loop to
// run.
QTEST_GUILESS_MAIN(TestCustomerDisplayService)
#include "tst_customerdisplayservice.moc"
