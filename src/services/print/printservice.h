#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace Tillora::Services::Print {

// Sends receipts to the receipt printer. While no usable printer is stored it
// polls the printers present (first after 100 ms, then every 3000 ms) and
// picks one by itself: the choice is stored in "settings/printer_name" and
// synced before defaultPrinterAutoSelected is emitted. Polling stops once a
// printer is assigned or the stored one is present.
class PrintService : public QObject
{
    Q_OBJECT
public:
    static constexpr int FirstPollDelayMs = 100;
    static constexpr int PollIntervalMs = 3000;

    // Names of the USB ("USB: %1 (0x%2:0x%3)") and serial ("Serial: ...")
    // receipt printers present.
    using PrinterLister = std::function<QStringList()>;

    explicit PrintService(QObject *parent = nullptr);
    ~PrintService() override;

    // Replaces the printer enumeration (tests); an empty function restores the default.
    void setPrinterLister(PrinterLister lister);
    bool isPolling() const;

signals:
    void defaultPrinterAutoSelected(const QString &printerName);

private:
    void onPollPrinters();
    void autoSelectDefaultPrinter(const QStringList &printers);
    void stopPolling();
    QStringList availablePrinters() const;

    QTimer m_pollTimer;
    bool m_polling = true;
    QStringList m_lastPrinters;
    PrinterLister m_lister;
};

} // namespace Tillora::Services::Print
