#include "services/print/usbprinterservice.h"

#include "utils/logger.h"

#include <QRegularExpression>

#include <libusb.h>

namespace Tillora::Services::Print {

namespace {
bool s_libraryInitialized = false;
}

bool UsbPrinterService::parseUsbPrinterId(const QString &name, quint16 &vendorId, quint16 &productId)
{
    if (!name.startsWith(QLatin1String("USB:")))
        return false;
    static const QRegularExpression re(QStringLiteral("USB:.*\\(0x([0-9a-fA-F]{4}):0x([0-9a-fA-F]{4})\\)"));
    const QRegularExpressionMatch match = re.match(name);
    if (!match.hasMatch())
        return false;
    vendorId = static_cast<quint16>(match.captured(1).toUInt(nullptr, 16));
    productId = static_cast<quint16>(match.captured(2).toUInt(nullptr, 16));
    return true;
}

bool UsbPrinterService::ensureLibraryInitialized()
{
    if (s_libraryInitialized)
        return true;
    const int rc = libusb_init(nullptr);
    if (rc != LIBUSB_SUCCESS) {
        Utils::Logger::instance()->warning(
            QStringLiteral("UsbPrinterService::ensureLibraryInitialized - libusb_init failed: %1")
                .arg(QString::fromUtf8(libusb_error_name(rc))));
        return false;
    }
    s_libraryInitialized = true;
    return true;
}

void UsbPrinterService::destroy()
{
    if (s_libraryInitialized) {
        libusb_exit(nullptr);
        s_libraryInitialized = false;
    }
    Utils::Logger::instance()->info(QStringLiteral("USB Printer Service destroyed"));
}

} // namespace Tillora::Services::Print
