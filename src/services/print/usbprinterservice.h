#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Tillora::Services::Print {

class UsbBackend;

// One USB receipt printer found on the buses.
struct UsbDevice
{
    QString name;
    quint16 vendorId = 0;
    quint16 productId = 0;
};

// USB receipt printers driven directly with libusb bulk transfers, without a
// kernel printer driver or a print queue. Every operation is static and opens
// and releases its own libusb context, so nothing stays open between calls;
// a transfer blocks the caller until it has ended.
//
// A printer is named "USB: <product> (0xVVVV:0xPPPP)"; only the ids of the
// last such parenthesis select the device, the product name is for display.
class UsbPrinterService : public QObject
{
    Q_OBJECT
public:
    explicit UsbPrinterService(QObject *parent = nullptr);

    static QList<UsbDevice> getUsbPrinterList();
    static QStringList getUsbPrinterNames();
    static QString printerName(const QString &productName, quint16 vendorId, quint16 productId);

    // True when `name` has the form above; the ids are then stored in the
    // out-parameters (untouched otherwise).
    static bool parseUsbPrinterId(const QString &name, quint16 &vendorId, quint16 &productId);
    static bool hasUsbPrinter(const QString &name);
    // Epson, Star, Bixolon, SNBC: their vendor-specific interfaces count as printer interfaces.
    static bool isKnownThermalPrinterVendor(quint16 vendorId);

    // Sends the bytes in chunks of linesPerChunk lines (<= 0: one chunk),
    // pausing delayMs between chunks; each bulk transfer waits up to timeoutMs.
    // Five time-outs in a row without a byte going through fail the job.
    static bool sendData(const QString &name, const QByteArray &data, int linesPerChunk, int delayMs, int timeoutMs);

    static void init();
    static void destroy();

    // Replaces libusb for every call (tests); null restores it. Not owned.
    static void setBackendForTesting(UsbBackend *backend);
};

} // namespace Tillora::Services::Print
