/*
 * Answers the USB calls from the public devices list instead of real hardware. getDevices() hands
 * out pointers that are really list positions plus one, open() passes the same value on as the
 * handle, and dev() turns either back into the device. Do not remove or reorder devices while such
 * pointers are in use. Failure flags choose the error codes, and the counters raised by init(),
 * getDevices() and open() must be brought back to zero by exit(), freeDevices() and close() for
 * allReleased() to hold.
 */
#include "support/scriptedusbbackend.h"

#include "services/print/usbprinterservice.h"

#include <libusb.h>

namespace Tillora::Test {

using Tillora::Services::Print::UsbPrinterService;

ScriptedUsbBackend::FakeDevice ScriptedUsbBackend::printer(quint16 vendorId, quint16 productId, const QByteArray &product,
                                                           quint8 cls, quint8 subClass, quint8 protocol,
                                                           quint8 outEndpoint)
{
    FakeDevice device;
    device.descriptor.vendorId = vendorId;
    device.descriptor.productId = productId;
    // In USB an index of 0 means there is no string, so a non-zero one tells the caller there is a
    // product name to ask for. stringDescriptorAscii() ignores the index itself.
    device.descriptor.productStringIndex = 2;
    device.descriptor.configurationCount = 1;
    device.product = product;
    AltSetting alt;
    alt.interfaceNumber = 0;
    alt.interfaceClass = cls;
    alt.interfaceSubClass = subClass;
    alt.interfaceProtocol = protocol;
    // The top bit of an endpoint address marks IN, so 0x82 is an IN endpoint and the default 0x01
    // an OUT one. With IN listed first, code that takes the first endpoint without checking its
    // direction picks the wrong one.
    alt.endpoints = {{0x82, 2}, {outEndpoint, 2}};
    device.configs = {Config{{Interface{{alt}}}}};
    return device;
}

ScriptedUsbBackend::ScriptedUsbBackend() { UsbPrinterService::setBackendForTesting(this); }

// Clears the backend instead of putting an earlier one back, so keep only one of these alive at a
// time.
ScriptedUsbBackend::~ScriptedUsbBackend() { UsbPrinterService::setBackendForTesting(nullptr); }

int ScriptedUsbBackend::init(Context *context)
{
    // A failed init counts no context, so the caller owes no exit().
    if (initRc != LIBUSB_SUCCESS) {
        *context = nullptr;
        return initRc;
    }
    ++m_contexts;
    ++m_contextsOpened;
    *context = this;
    return LIBUSB_SUCCESS;
}

void ScriptedUsbBackend::exit(Context) { --m_contexts; }

int ScriptedUsbBackend::getDevices(Context, QList<Device> &list)
{
    if (listRc < 0)
        return listRc;
    list.clear();
    for (int i = 0; i < devices.size(); ++i)
        list.append(ref(i));
    m_deviceRefs += static_cast<int>(list.size());
    return static_cast<int>(list.size());
}

void ScriptedUsbBackend::freeDevices(QList<Device> &list)
{
    // The count comes from the list handed in, so it must come back as long as getDevices() filled
    // it, and be read before the clear.
    m_deviceRefs -= static_cast<int>(list.size());
    list.clear();
}

int ScriptedUsbBackend::deviceDescriptor(Device device, DeviceDescriptor &descriptor)
{
    const FakeDevice &d = dev(device);
    if (d.descriptorFails)
        return LIBUSB_ERROR_IO;
    descriptor = d.descriptor;
    return LIBUSB_SUCCESS;
}

int ScriptedUsbBackend::configDescriptor(Device device, quint8 index, Config &config)
{
    const FakeDevice &d = dev(device);
    // A printer() device has one configuration: index 0 works, and index 1 fails just as
    // configFails does.
    if (d.configFails || index >= d.configs.size())
        return LIBUSB_ERROR_NOT_FOUND;
    config = d.configs.at(index);
    return LIBUSB_SUCCESS;
}

int ScriptedUsbBackend::open(Device device, Handle *handle)
{
    FakeDevice &d = dev(device);
    // Logged before the failure check, so refused attempts show up in calls too, while only a
    // successful open adds a handle to give back.
    d.calls.append(QStringLiteral("open"));
    if (d.openFails) {
        *handle = nullptr;
        return LIBUSB_ERROR_ACCESS;
    }
    ++m_handles;
    *handle = device;
    return LIBUSB_SUCCESS;
}

void ScriptedUsbBackend::close(Handle handle)
{
    dev(handle).calls.append(QStringLiteral("close"));
    --m_handles;
}

int ScriptedUsbBackend::stringDescriptorAscii(Handle handle, quint8, QByteArray &text, int maxLength)
{
    const FakeDevice &d = dev(handle);
    if (d.stringFails)
        return LIBUSB_ERROR_PIPE;
    text = d.product.left(maxLength - 1); // libusb keeps room for the terminating zero
    return static_cast<int>(text.size());
}

int ScriptedUsbBackend::kernelDriverActive(Handle handle, int) { return dev(handle).kernelDriverActive ? 1 : 0; }

int ScriptedUsbBackend::detachKernelDriver(Handle handle, int interfaceNumber)
{
    FakeDevice &d = dev(handle);
    d.calls.append(QStringLiteral("detach %1").arg(interfaceNumber));
    // kernelDriverActive() answers 0 from here until attachKernelDriver() sets the flag again.
    d.kernelDriverActive = false;
    return LIBUSB_SUCCESS;
}

int ScriptedUsbBackend::attachKernelDriver(Handle handle, int interfaceNumber)
{
    FakeDevice &d = dev(handle);
    d.calls.append(QStringLiteral("attach %1").arg(interfaceNumber));
    d.kernelDriverActive = true;
    return LIBUSB_SUCCESS;
}

int ScriptedUsbBackend::claimInterface(Handle handle, int interfaceNumber)
{
    FakeDevice &d = dev(handle);
    d.calls.append(QStringLiteral("claim %1").arg(interfaceNumber));
    return d.claimFails ? LIBUSB_ERROR_BUSY : LIBUSB_SUCCESS;
}

int ScriptedUsbBackend::releaseInterface(Handle handle, int interfaceNumber)
{
    dev(handle).calls.append(QStringLiteral("release %1").arg(interfaceNumber));
    return LIBUSB_SUCCESS;
}

int ScriptedUsbBackend::bulkTransfer(Handle handle, quint8 endpoint, const char *data, int length, int *transferred,
                                     unsigned int timeoutMs)
{
    FakeDevice &d = dev(handle);
    // Endpoint 1 with 12 bytes and a 5000 ms time-out is logged as "bulk 0x01 12 5000ms".
    d.calls.append(QStringLiteral("bulk 0x%1 %2 %3ms").arg(endpoint, 2, 16, QLatin1Char('0')).arg(length).arg(timeoutMs));
    d.offered.append(length);
    Transfer step{LIBUSB_SUCCESS, -1};
    if (!d.script.isEmpty())
        step = d.script.takeFirst();
    // Of 10 bytes offered, an accept of 4 takes 4, an accept of 20 takes 10, and -1 takes all 10.
    const int taken = step.accept < 0 ? length : qMin(step.accept, length);
    // The bytes are kept and counted whatever the step's return code, because a libusb transfer
    // can time out with part of the data already sent.
    d.received.append(data, taken);
    *transferred = taken;
    return step.rc;
}

// Only notes the pause without sleeping, so retry waits cost a test no time.
void ScriptedUsbBackend::pause(int ms) { pauses.append(ms); }

} // namespace Tillora::Test
