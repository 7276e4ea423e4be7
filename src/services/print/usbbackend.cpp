/*
 * Carries out the printer code's USB operations through libusb, handing its pointers out as opaque
 * ones and casting them back when they return. libusb's result codes pass through unchanged. A
 * caller creates a context, lists devices, opens one, claims an interface and transfers, then
 * undoes these steps with the context last. Device lists and configuration descriptors are copied
 * into Qt lists, so libusb's own structures are freed before the calls return.
 */
#include "services/print/usbbackend.h"

#include <QString>
#include <QThread>

#include <libusb.h>

namespace Tillora::Services::Print {

namespace {
libusb_device_handle *h(UsbBackend::Handle handle) { return static_cast<libusb_device_handle *>(handle); }
libusb_device *d(UsbBackend::Device device) { return static_cast<libusb_device *>(device); }
} // namespace

QString UsbBackend::errorName(int code) { return QString::fromUtf8(libusb_error_name(code)); }

int LibusbBackend::init(Context *context)
{
    libusb_context *ctx = nullptr;
    // Passing a pointer asks libusb for a separate context instead of its shared default one, so
    // exit ends only this one.
    const int rc = libusb_init(&ctx);
    *context = ctx;
    return rc;
}

void LibusbBackend::exit(Context context) { libusb_exit(static_cast<libusb_context *>(context)); }

int LibusbBackend::getDevices(Context context, QList<Device> &devices)
{
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(static_cast<libusb_context *>(context), &list);
    // A negative count is a libusb error code; the caller's list is then left as it was.
    if (count < 0)
        return static_cast<int>(count);
    devices.clear();
    // Each device keeps its own reference, so the list itself can go now.
    for (ssize_t i = 0; i < count; ++i)
        devices.append(libusb_ref_device(list[i]));
    // The 1 also drops the list's own reference to each device. What remains is the one taken in
    // the loop above, so the loop has to run first.
    libusb_free_device_list(list, 1);
    return static_cast<int>(count);
}

// Gives back the one reference per device that getDevices took. Clearing the list keeps a second
// call from giving it back twice.
void LibusbBackend::freeDevices(QList<Device> &devices)
{
    for (Device device : std::as_const(devices))
        libusb_unref_device(d(device));
    devices.clear();
}

int LibusbBackend::deviceDescriptor(Device device, DeviceDescriptor &descriptor)
{
    libusb_device_descriptor desc{};
    const int rc = libusb_get_device_descriptor(d(device), &desc);
    // On failure the caller's descriptor keeps its previous values.
    if (rc != LIBUSB_SUCCESS)
        return rc;
    descriptor.vendorId = desc.idVendor;
    descriptor.productId = desc.idProduct;
    descriptor.productStringIndex = desc.iProduct;
    descriptor.configurationCount = desc.bNumConfigurations;
    return LIBUSB_SUCCESS;
}

// The index is the configuration's position, counted from 0, not the value stored in its
// descriptor.
int LibusbBackend::configDescriptor(Device device, quint8 index, Config &config)
{
    libusb_config_descriptor *desc = nullptr;
    const int rc = libusb_get_config_descriptor(d(device), index, &desc);
    if (rc != LIBUSB_SUCCESS)
        return rc;
    config.interfaces.clear();
    for (int i = 0; i < desc->bNumInterfaces; ++i) {
        const libusb_interface &iface = desc->interface[i];
        Interface out;
        // Alternate settings stay separate because each has its own class and endpoints: one
        // interface may offer a bulk endpoint in one setting and none in another.
        for (int a = 0; a < iface.num_altsetting; ++a) {
            const libusb_interface_descriptor &alt = iface.altsetting[a];
            AltSetting setting;
            setting.interfaceNumber = alt.bInterfaceNumber;
            setting.interfaceClass = alt.bInterfaceClass;
            setting.interfaceSubClass = alt.bInterfaceSubClass;
            setting.interfaceProtocol = alt.bInterfaceProtocol;
            for (int e = 0; e < alt.bNumEndpoints; ++e)
                setting.endpoints.append({alt.endpoint[e].bEndpointAddress, alt.endpoint[e].bmAttributes});
            out.altSettings.append(setting);
        }
        config.interfaces.append(out);
    }
    // Everything needed has been copied by value, so nothing in config points into the memory
    // freed here.
    libusb_free_config_descriptor(desc);
    return LIBUSB_SUCCESS;
}

int LibusbBackend::open(Device device, Handle *handle)
{
    // Starts as null so that a failed open gives the caller a null handle.
    libusb_device_handle *opened = nullptr;
    const int rc = libusb_open(d(device), &opened);
    *handle = opened;
    return rc;
}

void LibusbBackend::close(Handle handle) { libusb_close(h(handle)); }

int LibusbBackend::stringDescriptorAscii(Handle handle, quint8 index, QByteArray &text, int maxLength)
{
    QByteArray buffer(maxLength, '\0');
    const int rc = libusb_get_string_descriptor_ascii(h(handle), index, reinterpret_cast<unsigned char *>(buffer.data()),
                                                      maxLength);
    // rc does not count the zero byte libusb puts at the end, so the text holds the characters
    // alone. An error or an empty string leaves it empty.
    text = rc > 0 ? buffer.left(rc) : QByteArray();
    return rc;
}

// Where libusb cannot manage kernel drivers, as on Windows, this gives an error code rather than
// 0, so callers should compare with 1.
int LibusbBackend::kernelDriverActive(Handle handle, int interfaceNumber)
{
    return libusb_kernel_driver_active(h(handle), interfaceNumber);
}

int LibusbBackend::detachKernelDriver(Handle handle, int interfaceNumber)
{
    return libusb_detach_kernel_driver(h(handle), interfaceNumber);
}

int LibusbBackend::attachKernelDriver(Handle handle, int interfaceNumber)
{
    return libusb_attach_kernel_driver(h(handle), interfaceNumber);
}

int LibusbBackend::claimInterface(Handle handle, int interfaceNumber) { return libusb_claim_interface(h(handle), interfaceNumber); }

int LibusbBackend::releaseInterface(Handle handle, int interfaceNumber)
{
    return libusb_release_interface(h(handle), interfaceNumber);
}

// Bytes may have been transferred even when the result is a time-out, so callers must read the
// count as well as the code. A time-out of 0 means no limit.
int LibusbBackend::bulkTransfer(Handle handle, quint8 endpoint, const char *data, int length, int *transferred,
                                unsigned int timeoutMs)
{
    // libusb takes a non-const buffer for both directions; OUT transfers only read it.
    return libusb_bulk_transfer(h(handle), endpoint, reinterpret_cast<unsigned char *>(const_cast<char *>(data)), length,
                                transferred, timeoutMs);
}

void LibusbBackend::pause(int ms)
{
    // A negative value would turn into a huge unsigned delay without this test.
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace Tillora::Services::Print
