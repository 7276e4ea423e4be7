#include "services/print/printservice.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "utils/logger.h"

namespace Tillora::Services::Print {

PrintService::PrintService(QObject *parent)
    : QObject(parent)
{
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &PrintService::onPollPrinters);
    QTimer::singleShot(FirstPollDelayMs, this, [this] {
        if (!m_polling)
            return;
        onPollPrinters();
        if (m_polling)
            m_pollTimer.start();
    });
}

PrintService::~PrintService() = default;

void PrintService::setPrinterLister(PrinterLister lister) { m_lister = std::move(lister); }

bool PrintService::isPolling() const { return m_polling; }

QStringList PrintService::availablePrinters() const
{
    if (m_lister)
        return m_lister();
    // USB and serial enumeration arrive with the printer drivers.
    return {};
}

void PrintService::onPollPrinters()
{
    const QStringList printers = availablePrinters();
    if (printers == m_lastPrinters)
        return;
    m_lastPrinters = printers;
    autoSelectDefaultPrinter(printers);
}

void PrintService::autoSelectDefaultPrinter(const QStringList &printers)
{
    Config::Settings *store = Config::ConfigManager::instance()->settings();
    const QString stored = store->getValue(Config::Keys::SETTINGS_PRINTER_NAME, QString()).toString();
    if (!stored.isEmpty() && printers.contains(stored)) {
        Utils::Logger::instance()->info(
            QStringLiteral("PrintService::autoSelectDefaultPrinter - Stored printer present: %1").arg(stored));
        stopPolling();
        return;
    }
    if (printers.isEmpty())
        return;

    // A USB printer is the usual receipt printer; a serial one only when no USB one is present.
    QString chosen;
    for (const QString &name : printers) {
        if (name.startsWith(QLatin1String("USB:"))) {
            chosen = name;
            break;
        }
    }
    if (chosen.isEmpty())
        chosen = printers.first();

    store->setValue(Config::Keys::SETTINGS_PRINTER_NAME, chosen);
    store->sync();
    Utils::Logger::instance()->info(
        QStringLiteral("PrintService::autoSelectDefaultPrinter - Default printer auto-selected: %1").arg(chosen));
    stopPolling();
    emit defaultPrinterAutoSelected(chosen);
}

void PrintService::stopPolling()
{
    m_polling = false;
    m_pollTimer.stop();
}

} // namespace Tillora::Services::Print
