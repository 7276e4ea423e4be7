#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class QSerialPort;

namespace Tillora::Services::Config {
class SettingsService;
}

namespace Tillora::Services::Print {

// The one place where a finished ESC/POS stream leaves the program. The
// printer name picks the route:
//   "Serial: <port>"               a serial port (9600 8N1, XON/XOFF)
//   "USB: <product> (0xVVVV:0xPPPP)" a USB printer over libusb (UsbPrinterService)
//   anything else                  a CUPS queue, fed to "lp -d <queue> -o raw -"
// One trailing " (Default)" (a display mark of printer lists) is ignored.
//
// printReceiptRaw blocks until the transfer has ended, pauses between chunks
// included, and then emits exactly one of printCompleted or printFailed; the
// cause of a failure goes to the log only. Every call opens and closes its own
// port, process or USB session.
//
// While no usable printer is stored it also polls the printers present (first
// after 100 ms, then every 3000 ms) and picks one by itself: the choice is
// stored in "settings/printer_name" and synced before
// defaultPrinterAutoSelected is emitted. Polling stops once a printer is
// assigned or the stored one is present.
class PrintService : public QObject
{
    Q_OBJECT
public:
    static constexpr int FirstPollDelayMs = 100;
    static constexpr int PollIntervalMs = 3000;

    // Names of the USB ("USB: %1 (0x%2:0x%3)") and serial ("Serial: ...")
    // receipt printers present.
    using PrinterLister = std::function<QStringList()>;
    // Names of the system's print queues.
    using QueueLister = std::function<QStringList()>;

    explicit PrintService(QObject *parent = nullptr);
    ~PrintService() override;

    // Sends the bytes to the named printer; see the class comment.
    void printReceiptRaw(const QString &printerName, const QByteArray &data);

    // Chunked printing follows these settings; without them (the default)
    // every job goes out in one piece. Not owned.
    void setSettingsService(Services::Config::SettingsService *settings);

    // Splits a stream after every linesPerChunk-th line feed; a tail of 32
    // bytes or less joins the last chunk. linesPerChunk <= 0 gives one chunk.
    // Empty data gives no chunk; the chunks joined are always the data.
    static QList<QByteArray> chunkByLines(const QByteArray &data, int linesPerChunk);

    // Removes one trailing " (Default)".
    static QString stripDefaultMark(const QString &printerName);

    // Replaces the printer enumeration (tests); an empty function restores the default.
    void setPrinterLister(PrinterLister lister);
    // Replaces the system's print-queue list for every PrintService (tests);
    // an empty function restores it.
    static void setQueueListerForTesting(QueueLister lister);
    bool isPolling() const;

signals:
    void printCompleted();
    void printFailed(const QString &error);
    void printProgress(const QString &message);
    void defaultPrinterAutoSelected(const QString &printerName);

private:
    bool sendToSerialPort(const QString &portName, const QByteArray &data, int linesPerChunk, int delayMs);
    static qint64 waitUntilWritten(QSerialPort &port);
    bool sendToPrinter(const QString &queueName, const QByteArray &data, int linesPerChunk, int delayMs);
    static QStringList printQueueNames();

    void onPollPrinters();
    void autoSelectDefaultPrinter(const QStringList &printers);
    void stopPolling();
    QStringList availablePrinters() const;

    Services::Config::SettingsService *m_settings = nullptr;
    QTimer m_pollTimer;
    bool m_polling = true;
    QStringList m_lastPrinters;
    PrinterLister m_lister;
};

} // namespace Tillora::Services::Print
