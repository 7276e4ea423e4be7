#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include "services/print/printerpoller.h"

#include <functional>
#include <memory>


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
// It also lists the printers present and polls them (first after 100 ms, then
// every 3000 ms) through the one PrinterPoller of the program, so the scans
// run off this thread and no more often than once per interval however many
// services poll; only a changed list is considered. A stored printer name is
// never overwritten or cleared: while none is stored, the first USB printer or
// a serial port of a known printer vendor is stored in
// "settings/printer_name", synced, and then announced with
// defaultPrinterAutoSelected. A serial port without a vendor id (a built-in
// port, maybe with nothing attached) is listed but never chosen on its own.
// Polling halts once a printer is assigned or the stored USB or serial printer
// is present; rescanPrinters resumes it.
class PrintService : public QObject
{
    Q_OBJECT
public:
    static constexpr int FirstPollDelayMs = 100;
    static constexpr int PollIntervalMs = 3000;

    // Names of the system's print queues.
    using QueueLister = std::function<QStringList()>;
    // Name of the system's default print queue (empty: none).
    using DefaultQueueLister = std::function<QString()>;

    explicit PrintService(QObject *parent = nullptr);
    ~PrintService() override;

    // Sends the bytes to the named printer; see the class comment.
    void printReceiptRaw(const QString &printerName, const QByteArray &data);

    // --- Fixed documents, each sent through printReceiptRaw ---------------
    // The printer test page; without settings: 48 characters, 80 mm, the
    // default template's rules, a feed of 5 and the cut.
    void testPrint(const QString &printerName, const Services::Config::SettingsService *settings);
    // The cash in / cash out slip, sent twice to the configured printer.
    void printCashMovementReceipt(const QString &receiptNumber, const QString &movementType, double amount,
                                  const QString &reason, const QString &title);
    // A member redemption slip; a CODE128 of barcodeText below the lines
    // when it is given and fits a barcode.
    void printMemberRedeemSlip(const QString &title, const QStringList &lines, const QString &barcodeText);
    // HTML laid out on an 80 x 297 mm page through the system's document
    // printing (the named printer when present, else the default one).
    // printCompleted only when it was printed, else printFailed.
    void printReceiptStandard(const QString &printerName, const QString &html);
    // Tests: print documents into this PDF file instead of a printer; empty
    // restores printers. Only code can set it.
    static void setDocumentPdfOutputForTesting(const QString &pdfPath);

    // Chunked printing follows these settings; without them (the default)
    // every job goes out in one piece. Not owned.
    void setSettingsService(Services::Config::SettingsService *settings);

    // Splits a stream after every linesPerChunk-th line feed; a tail of 32
    // bytes or less joins the last chunk. linesPerChunk <= 0 gives one chunk.
    // Empty data gives no chunk; the chunks joined are always the data.
    static QList<QByteArray> chunkByLines(const QByteArray &data, int linesPerChunk);

    // Removes one trailing " (Default)".
    static QString stripDefaultMark(const QString &printerName);

    // The printers this program can reach: the system's queues, queues only
    // lpstat knows, USB printers, serial ports (none of a USB vendor that makes
    // no printers), and the default queue marked " (Default)" in front when it
    // is not listed already.
    QStringList getAvailablePrinters() const;
    // Whether the named printer is present now (one " (Default)" ignored).
    bool hasPrinter(const QString &printerName) const;
    // The system's default print queue, or empty.
    QString getDefaultPrinter() const;
    // Forgets the last list and polls again, also after polling halted.
    void rescanPrinters();
    // One poll now, scanned on this thread; the timer's polls come from the
    // shared poller instead.
    void pollPrinters();

    // Replace the system's print-queue list and default queue for every
    // PrintService (tests); an empty function restores them.
    static void setQueueListerForTesting(QueueLister lister);
    static void setDefaultQueueListerForTesting(DefaultQueueLister lister);
    bool isPolling() const;

    // The system's print-queue names and default queue (or the test lists).
    static QStringList systemQueueNames();
    static QString systemDefaultQueue();

signals:
    void printCompleted();
    void printFailed(const QString &error);
    void printProgress(const QString &message);
    void defaultPrinterAutoSelected(const QString &printerName);

private:
    bool sendToSerialPort(const QString &portName, const QByteArray &data, int linesPerChunk, int delayMs);
    bool sendToPrinter(const QString &queueName, const QByteArray &data, int linesPerChunk, int delayMs);
    PrinterScan scan() const;
    void considerScan(PrinterScan now);
    // Asks the poller for a poll; a fresh result is considered at once.
    void requestPoll();
    void autodetectAndSetDefault();
    void stopPolling();

    Services::Config::SettingsService *m_settings = nullptr;
    std::shared_ptr<PrinterPoller> m_poller;
    bool m_polling = true;
    PrinterScan m_last;
};

} // namespace Tillora::Services::Print
