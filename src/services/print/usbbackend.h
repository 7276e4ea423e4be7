#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace Tillora::Services::Print {

// The libusb calls the USB printer code makes, behind an interface so tests
// can script devices, failures and stalls. The codes returned are libusb's
// (LIBUSB_SUCCESS, LIBUSB_ERROR_TIMEOUT, ...). Contexts, devices and handles
// are opaque to the caller; a device stays valid until freeDevices, a handle
// until close (it holds its own reference to the device).
class UsbBackend
{
public:
    using Context = void *;
    using Device = void *;
    using Handle = void *;

    struct Endpoint
    {
        quint8 address = 0;    // bit 7 set: IN
        quint8 attributes = 0; // bits 0-1: transfer type (2 bulk)
    };
    struct AltSetting
    {
        quint8 interfaceNumber = 0;
        quint8 interfaceClass = 0;
        quint8 interfaceSubClass = 0;
        quint8 interfaceProtocol = 0;
        QList<Endpoint> endpoints;
    };
    struct Interface
    {
        QList<AltSetting> altSettings;
    };
    struct Config
    {
        QList<Interface> interfaces;
    };
    struct DeviceDescriptor
    {
        quint16 vendorId = 0;
        quint16 productId = 0;
        quint8 productStringIndex = 0;
        quint8 configurationCount = 0;
    };

    virtual ~UsbBackend() = default;

    virtual int init(Context *context) = 0;
    virtual void exit(Context context) = 0;
    // Count of devices (>= 0) or an error code.
    virtual int getDevices(Context context, QList<Device> &devices) = 0;
    virtual void freeDevices(QList<Device> &devices) = 0;
    virtual int deviceDescriptor(Device device, DeviceDescriptor &descriptor) = 0;
    virtual int configDescriptor(Device device, quint8 index, Config &config) = 0;
    virtual int open(Device device, Handle *handle) = 0;
    virtual void close(Handle handle) = 0;
    // The string descriptor as ASCII, at most maxLength bytes; byte count or an error code.
    virtual int stringDescriptorAscii(Handle handle, quint8 index, QByteArray &text, int maxLength) = 0;
    // 1 active, 0 not, or an error code.
    virtual int kernelDriverActive(Handle handle, int interfaceNumber) = 0;
    virtual int detachKernelDriver(Handle handle, int interfaceNumber) = 0;
    virtual int attachKernelDriver(Handle handle, int interfaceNumber) = 0;
    virtual int claimInterface(Handle handle, int interfaceNumber) = 0;
    virtual int releaseInterface(Handle handle, int interfaceNumber) = 0;
    virtual int bulkTransfer(Handle handle, quint8 endpoint, const char *data, int length, int *transferred,
                             unsigned int timeoutMs) = 0;
    // Blocks the caller between chunks and after a time-out.
    virtual void pause(int ms) = 0;

    // libusb's name of an error code, such as "LIBUSB_ERROR_TIMEOUT".
    static QString errorName(int code);
};

// The real libusb-1.0.
class LibusbBackend final : public UsbBackend
{
public:
    int init(Context *context) override;
    void exit(Context context) override;
    int getDevices(Context context, QList<Device> &devices) override;
    void freeDevices(QList<Device> &devices) override;
    int deviceDescriptor(Device device, DeviceDescriptor &descriptor) override;
    int configDescriptor(Device device, quint8 index, Config &config) override;
    int open(Device device, Handle *handle) override;
    void close(Handle handle) override;
    int stringDescriptorAscii(Handle handle, quint8 index, QByteArray &text, int maxLength) override;
    int kernelDriverActive(Handle handle, int interfaceNumber) override;
    int detachKernelDriver(Handle handle, int interfaceNumber) override;
    int attachKernelDriver(Handle handle, int interfaceNumber) override;
    int claimInterface(Handle handle, int interfaceNumber) override;
    int releaseInterface(Handle handle, int interfaceNumber) override;
    int bulkTransfer(Handle handle, quint8 endpoint, const char *data, int length, int *transferred,
                     unsigned int timeoutMs) override;
    void pause(int ms) override;
};

} // namespace Tillora::Services::Print
