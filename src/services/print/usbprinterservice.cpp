/*
 * Finds USB printers and writes print data to one of them, picked by the vendor and product ids
 * carried in its display name. Listing builds those names and sending reads the ids back, so the
 * two formats must stay in step. A send opens a matching device, takes its interface from the
 * kernel driver if need be, writes the data chunk by chunk and then gives everything back in
 * reverse order. Each scan or send creates and ends its own libusb context, while the replaceable
 * backend is shared by all of them.
 */
#include "services/print/usbprinterservice.h"

#include "services/print/printservice.h"
#include "services/print/usbbackend.h"
#include "utils/logger.h"

#include <QRegularExpression>

#include <libusb.h>

namespace Tillora::Services::Print {

namespace {

constexpr quint8 kClassPrinter = 7;
constexpr quint8 kSubClassPrinter = 1;
constexpr quint8 kClassVendorSpecific = 0xFF;
constexpr quint8 kTransferTypeMask = 0x03;
constexpr quint8 kTransferTypeBulk = 2;
constexpr quint8 kDirectionIn = 0x80;
constexpr int kProductNameBytes = 200;
// With a 5000 ms time-out, a printer that takes nothing fails its chunk after five waits and the
// four pauses between them, about 26.2 seconds.
constexpr int kStallTimeouts = 5;
constexpr int kStallPauseMs = 300;
constexpr int kSettleMs = 200;

// Not owned: whoever sets it must keep it alive while it is in use. Null selects the real libusb
// backend.
UsbBackend *s_testBackend = nullptr;

UsbBackend &backend()
{
    static LibusbBackend libusb;
    return s_testBackend ? *s_testBackend : static_cast<UsbBackend &>(libusb);
}

Utils::Logger *log() { return Utils::Logger::instance(); }

// Pads to four digits, so 0x4B8 becomes "04b8". parseUsbPrinterId accepts exactly four digits per
// id and would reject a shorter one.
QString hex4(quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')); }

// Takes the first bulk endpoint that leads to the device: 0x02 qualifies, 0x81 has the IN bit set
// and does not. The result points into alt's own list, so it must not outlive alt.
const UsbBackend::Endpoint *bulkOut(const UsbBackend::AltSetting &alt, bool needAddress)
{
    for (const UsbBackend::Endpoint &ep : alt.endpoints) {
        if ((ep.attributes & kTransferTypeMask) == kTransferTypeBulk && (ep.address & kDirectionIn) == 0
            && (!needAddress || ep.address != 0))
            return &ep;
    }
    return nullptr;
}

// A printer-class interface (for the list: uni- or bidirectional only) or a
// known printer maker's vendor-specific one, with somewhere to write to.
const UsbBackend::Endpoint *printerEndpoint(const UsbBackend::AltSetting &alt, quint16 vendorId, bool forListing)
{
    // Listing is stricter about the protocol, sending about the endpoint address. A printer-class
    // interface with protocol 3 is therefore left out of the list but can still be written to when
    // its ids are given.
    bool printer = false;
    if (alt.interfaceClass == kClassPrinter && alt.interfaceSubClass == kSubClassPrinter)
        printer = !forListing || alt.interfaceProtocol == 1 || alt.interfaceProtocol == 2;
    else if (alt.interfaceClass == kClassVendorSpecific)
        printer = UsbPrinterService::isKnownThermalPrinterVendor(vendorId);
    return printer ? bulkOut(alt, !forListing) : nullptr;
}

// Releases a libusb context when the operation ends, however it ends.
class Session
{
public:
    // init runs in the body, after the members have their defaults, so those defaults cannot
    // overwrite its results.
    explicit Session(UsbBackend &usb) : m_usb(usb) { m_rc = m_usb.init(&m_context); }
    ~Session()
    {
        // A context that failed to initialise must not be ended. In the functions below, devices
        // and handles have to be given back before this runs.
        if (m_rc == LIBUSB_SUCCESS)
            m_usb.exit(m_context);
    }
    // A copy would end the same context a second time.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    int rc() const { return m_rc; }
    UsbBackend::Context context() const { return m_context; }

private:
    UsbBackend &m_usb;
    UsbBackend::Context m_context = nullptr;
    int m_rc = LIBUSB_ERROR_OTHER;
};

// Carries an open handle out of findTarget. sendData then owns it and has to close it on each way
// out.
struct Target
{
    UsbBackend::Handle handle = nullptr;
    int interfaceNumber = 0;
    quint8 endpoint = 0;
};

// Picks the first device with matching ids that can be opened and offers a usable endpoint. One
// that fails is passed over, so a second printer of the same model still gets its chance. On true
// the handle in target is open; on false none is left open.
bool findTarget(UsbBackend &usb, const QList<UsbBackend::Device> &devices, quint16 vendorId, quint16 productId,
                Target &target)
{
    for (UsbBackend::Device device : devices) {
        UsbBackend::DeviceDescriptor desc;
        if (usb.deviceDescriptor(device, desc) != LIBUSB_SUCCESS || desc.vendorId != vendorId
            || desc.productId != productId)
            continue;
        UsbBackend::Handle handle = nullptr;
        const int rc = usb.open(device, &handle);
        if (rc != LIBUSB_SUCCESS) {
            log()->error(QStringLiteral("Failed to open USB device: %1").arg(UsbBackend::errorName(rc)));
            continue;
        }
        UsbBackend::Config config;
        if (usb.configDescriptor(device, 0, config) == LIBUSB_SUCCESS) {
            for (const UsbBackend::Interface &iface : std::as_const(config.interfaces)) {
                for (const UsbBackend::AltSetting &alt : iface.altSettings) {
                    if (const UsbBackend::Endpoint *ep = printerEndpoint(alt, vendorId, false)) {
                        // The endpoint address is copied because ep points into config, which ends
                        // with this block. Returning here skips the close below and so hands the
                        // open handle to the caller.
                        target = {handle, alt.interfaceNumber, ep->address};
                        return true;
                    }
                }
            }
        }
        usb.close(handle);
    }
    return false;
}

// Sends one chunk; false after logging why it failed.
bool sendChunk(UsbBackend &usb, const Target &target, const QByteArray &chunk, int index, int count, int timeoutMs,
               qint64 &total)
{
    // The device may take a chunk in pieces: if 1500 of 4096 bytes go out, the next transfer
    // starts at offset 1500 with 2596 left. An empty chunk succeeds without a transfer.
    int written = 0;
    int idleTimeouts = 0;
    while (written < chunk.size()) {
        int transferred = 0;
        // Negative time-outs become 0, which libusb takes as no time limit.
        const int rc = usb.bulkTransfer(target.handle, target.endpoint, chunk.constData() + written,
                                        static_cast<int>(chunk.size()) - written, &transferred,
                                        static_cast<unsigned int>(qMax(0, timeoutMs)));
        // Counted before the result is examined, because a transfer that timed out may still have
        // delivered part of its data. Sending those bytes again would print them twice.
        written += transferred;
        total += transferred;
        // A transfer that "succeeds" with nothing taken is no progress either;
        // counting it keeps such a device from spinning here for ever.
        if (rc == LIBUSB_ERROR_TIMEOUT || (rc == LIBUSB_SUCCESS && transferred <= 0)) {
            // A slow printer that keeps taking bytes is never given up on.
            idleTimeouts = transferred > 0 ? 0 : idleTimeouts + 1;
            if (idleTimeouts >= kStallTimeouts) {
                log()->error(QStringLiteral("USB chunk %1/%2 stalled: %3/%4 bytes after %5 timeouts")
                                 .arg(index)
                                 .arg(count)
                                 .arg(written)
                                 .arg(chunk.size())
                                 .arg(kStallTimeouts));
                return false;
            }
            usb.pause(kStallPauseMs);
        } else if (rc < 0) {
            // Any other error ends the chunk at once, with no further attempt.
            log()->error(QStringLiteral("USB chunk %1/%2 failed (rc=%3, wrote %4 of %5 bytes)")
                             .arg(index)
                             .arg(count)
                             .arg(UsbBackend::errorName(rc))
                             .arg(written)
                             .arg(chunk.size()));
            return false;
        }
    }
    return true;
}

} // namespace

UsbPrinterService::UsbPrinterService(QObject *parent)
    : QObject(parent)
{
}

// Applies to all instances, since the pointer belongs to the program and not to one service
// object.
void UsbPrinterService::setBackendForTesting(UsbBackend *testBackend) { s_testBackend = testBackend; }

// Matters only for interfaces with the vendor-specific class; a printer-class interface is
// accepted from any maker.
bool UsbPrinterService::isKnownThermalPrinterVendor(quint16 vendorId)
{
    return vendorId == 0x04B8 || vendorId == 0x0519 || vendorId == 0x1504 || vendorId == 0x154F;
}

// The name "Slip" with ids 0x04B8 and 0x0202 gives "USB: Slip (0x04b8:0x0202)". parseUsbPrinterId
// depends on both the prefix and the bracketed pair.
QString UsbPrinterService::printerName(const QString &productName, quint16 vendorId, quint16 productId)
{
    return QStringLiteral("USB: %1 (0x%2:0x%3)").arg(productName, hex4(vendorId), hex4(productId));
}

QList<UsbDevice> UsbPrinterService::getUsbPrinterList()
{
    UsbBackend &usb = backend();
    Session session(usb);
    // Failures give an empty list, just as a computer without printers does; the log tells them
    // apart.
    if (session.rc() != LIBUSB_SUCCESS) {
        log()->warning(QStringLiteral("Failed to initialize libusb: %1").arg(UsbBackend::errorName(session.rc())));
        return {};
    }
    log()->debug(QStringLiteral("Scanning for USB printers..."));
    QList<UsbBackend::Device> devices;
    const int count = usb.getDevices(session.context(), devices);
    if (count < 0) {
        log()->warning(QStringLiteral("Failed to get USB device list: %1").arg(UsbBackend::errorName(count)));
        return {};
    }
    log()->debug(QStringLiteral("Found %1 USB device(s) to scan").arg(count));

    QList<UsbDevice> printers;
    for (UsbBackend::Device device : std::as_const(devices)) {
        UsbBackend::DeviceDescriptor desc;
        // Devices with a zero id are left out.
        if (usb.deviceDescriptor(device, desc) != LIBUSB_SUCCESS || desc.configurationCount == 0 || desc.vendorId == 0
            || desc.productId == 0)
            continue;
        for (quint8 c = 0; c < desc.configurationCount; ++c) {
            UsbBackend::Config config;
            if (usb.configDescriptor(device, c, config) != LIBUSB_SUCCESS)
                continue;
            for (const UsbBackend::Interface &iface : std::as_const(config.interfaces)) {
                bool qualifies = false;
                // One suitable alternate setting is enough. Entries are made per interface, so a
                // device with two printer interfaces appears twice.
                for (const UsbBackend::AltSetting &alt : iface.altSettings)
                    qualifies = qualifies || printerEndpoint(alt, desc.vendorId, true);
                if (!qualifies)
                    continue;
                UsbBackend::Handle handle = nullptr;
                // Opening is needed to read the product name, so a device that cannot be opened is
                // not listed.
                if (usb.open(device, &handle) != LIBUSB_SUCCESS)
                    continue;
                QByteArray product;
                // Index 0 means the device has no product string. Clearing the text also covers a
                // failed read and leads to the fallback name made from the ids.
                if (desc.productStringIndex == 0
                    || usb.stringDescriptorAscii(handle, desc.productStringIndex, product, kProductNameBytes) <= 0)
                    product.clear();
                const QString name = product.isEmpty()
                    ? QStringLiteral("USB Printer (0x%1:0x%2)").arg(hex4(desc.vendorId), hex4(desc.productId))
                    : QString::fromLatin1(product);
                log()->info(QStringLiteral("Found USB printer: %1 (VendorID: 0x%2, ProductID: 0x%3)")
                                .arg(name, hex4(desc.vendorId), hex4(desc.productId)));
                printers.append({name, desc.vendorId, desc.productId});
                usb.close(handle);
            }
        }
    }
    // The devices go back while the context still exists; session ends it on return.
    usb.freeDevices(devices);
    log()->debug(QStringLiteral("USB printer scan completed. Found %1 printer(s)").arg(printers.size()));
    return printers;
}

QStringList UsbPrinterService::getUsbPrinterNames()
{
    QStringList names;
    for (const UsbDevice &device : getUsbPrinterList())
        names.append(printerName(device.name, device.vendorId, device.productId));
    return names;
}

// The ids are written only when the name parses, so on false the caller's values are unchanged.
bool UsbPrinterService::parseUsbPrinterId(const QString &name, quint16 &vendorId, quint16 &productId)
{
    if (!name.startsWith(QLatin1String("USB:")))
        return false;
    // Greedy: a product name holding a parenthesis of its own does not decide.
    static const QRegularExpression re(QStringLiteral("USB:.*\\(0x([0-9a-fA-F]{4}):0x([0-9a-fA-F]{4})\\)"));
    // The last pair wins. A device without a product string is named "USB: USB Printer
    // (0x04b8:0x0202) (0x04b8:0x0202)", and the ids come from the second bracket.
    const QRegularExpressionMatch match = re.match(name);
    if (!match.hasMatch())
        return false;
    // Four hexadecimal digits fit in 16 bits exactly, so the narrowing loses nothing.
    vendorId = static_cast<quint16>(match.captured(1).toUInt(nullptr, 16));
    productId = static_cast<quint16>(match.captured(2).toUInt(nullptr, 16));
    return true;
}

// Compares the ids alone, so a changed product name still matches. Each call runs a full scan,
// which opens the printers it finds.
bool UsbPrinterService::hasUsbPrinter(const QString &name)
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    if (!parseUsbPrinterId(name, vendorId, productId))
        return false;
    for (const UsbDevice &device : getUsbPrinterList()) {
        if (device.vendorId == vendorId && device.productId == productId)
            return true;
    }
    return false;
}

// True means the device accepted all the bytes, not that they are on paper. Nothing is retried
// from the start after a failure, so part of the data may already have gone out.
bool UsbPrinterService::sendData(const QString &name, const QByteArray &data, int linesPerChunk, int delayMs,
                                 int timeoutMs)
{
    if (!name.startsWith(QLatin1String("USB:"))) {
        log()->error(QStringLiteral("Invalid USB printer name format: %1").arg(name));
        return false;
    }
    quint16 vendorId = 0;
    quint16 productId = 0;
    if (!parseUsbPrinterId(name, vendorId, productId)) {
        log()->error(QStringLiteral("Failed to parse USB printer name: %1").arg(name));
        return false;
    }
    log()->info(QStringLiteral("Sending data to USB printer: VendorID=0x%1, ProductID=0x%2, Size=%3 bytes")
                    .arg(hex4(vendorId), hex4(productId))
                    .arg(data.size()));

    UsbBackend &usb = backend();
    Session session(usb);
    if (session.rc() != LIBUSB_SUCCESS) {
        log()->error(QStringLiteral("Failed to initialize libusb: %1").arg(UsbBackend::errorName(session.rc())));
        return false;
    }
    QList<UsbBackend::Device> devices;
    const int count = usb.getDevices(session.context(), devices);
    if (count < 0) {
        log()->error(QStringLiteral("Failed to get USB device list: %1").arg(UsbBackend::errorName(count)));
        return false;
    }
    Target target;
    const bool found = findTarget(usb, devices, vendorId, productId, target);
    // The list can go before the transfer because the open handle keeps its device alive.
    usb.freeDevices(devices);
    if (!found) {
        log()->error(QStringLiteral("USB printer not found or no write endpoint: VendorID=0x%1, ProductID=0x%2")
                         .arg(hex4(vendorId), hex4(productId)));
        return false;
    }

    bool detached = false;
    // Only a clear 1 leads to a detach; an error code, as on systems without this feature, goes
    // straight on to the claim. The flag ensures that only a driver removed here is attached
    // again.
    if (usb.kernelDriverActive(target.handle, target.interfaceNumber) == 1)
        detached = usb.detachKernelDriver(target.handle, target.interfaceNumber) == LIBUSB_SUCCESS;
    // libusb requires the claim before any transfer on the interface.
    const int claimed = usb.claimInterface(target.handle, target.interfaceNumber);
    if (claimed != LIBUSB_SUCCESS) {
        log()->error(QStringLiteral("Failed to claim USB interface: %1").arg(UsbBackend::errorName(claimed)));
        if (detached)
            usb.attachKernelDriver(target.handle, target.interfaceNumber);
        usb.close(target.handle);
        return false;
    }

    // Zero or fewer lines per chunk sends the data in one piece.
    const QList<QByteArray> chunks =
        linesPerChunk > 0 ? PrintService::chunkByLines(data, linesPerChunk) : QList<QByteArray>{data};
    bool ok = true;
    qint64 total = 0;
    for (int i = 0; i < chunks.size() && ok; ++i) {
        ok = sendChunk(usb, target, chunks.at(i), i + 1, static_cast<int>(chunks.size()), timeoutMs, total);
        // The delay falls between chunks, not after the last: three chunks with a delay of 100 ms
        // pause for 200 ms in total.
        if (ok && i + 1 < chunks.size() && delayMs > 0)
            usb.pause(delayMs);
    }
    // After a complete send the printer gets 200 ms before its interface is released; a failed one
    // is cleaned up at once.
    if (ok)
        usb.pause(kSettleMs);

    // The order matters: the kernel driver cannot take the interface back while it is still
    // claimed, and both calls need the open handle.
    usb.releaseInterface(target.handle, target.interfaceNumber);
    if (detached)
        usb.attachKernelDriver(target.handle, target.interfaceNumber);
    usb.close(target.handle);
    if (ok) {
        log()->info(QStringLiteral("Successfully sent %1 bytes to USB printer in %2 chunk%3")
                        .arg(total)
                        .arg(chunks.size())
                        .arg(chunks.size() == 1 ? QString() : QStringLiteral("s")));
    }
    return ok;
}

// Only logs; scans and sends set up libusb themselves and do not depend on this call.
void UsbPrinterService::init() { log()->info(QStringLiteral("USB Printer Service init called (lazy initialization)")); }

void UsbPrinterService::destroy()
{
    // Every operation owns its libusb context, so no default context is ever
    // left to release here.
    log()->info(QStringLiteral("USB Printer Service destroyed"));
}

} // namespace Tillora::Services::Print
