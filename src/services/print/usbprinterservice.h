#pragma once

#include <QString>
#include <QtGlobal>

namespace Tillora::Services::Print {

// USB receipt printers through libusb. The library's default context is
// process-wide: it is created on first use and released once by destroy()
// when the application shuts down.
class UsbPrinterService
{
public:
    // True when `name` has the form "USB: <product> (0x<vid>:0x<pid>)"; the
    // ids are then stored in the out-parameters (untouched otherwise).
    static bool parseUsbPrinterId(const QString &name, quint16 &vendorId, quint16 &productId);

    // Creates the default libusb context if it does not exist yet.
    static bool ensureLibraryInitialized();
    // Releases the default context (if one was created) and logs it.
    static void destroy();
};

} // namespace Tillora::Services::Print
