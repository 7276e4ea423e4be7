#pragma once

// A USB bus for tests, in place of libusb: devices with their descriptors,
// failures at each step, and a script of how bulk transfers go (time-outs,
// partial writes, errors). It records what the code did: the bytes each
// device received, the calls in order, the pauses it asked for, and whether
// every context, device reference and handle was given back. Installs itself
// for UsbPrinterService while it lives.

#include "services/print/usbbackend.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace Tillora::Test {

class ScriptedUsbBackend final : public Tillora::Services::Print::UsbBackend
{
public:
    struct Transfer
    {
        int rc = 0;     // libusb code the transfer returns
        int accept = -1; // bytes it takes (-1: all that were offered)
    };

    struct FakeDevice
    {
        DeviceDescriptor descriptor;
        QByteArray product;          // product string; empty: none
        QList<Config> configs;
        bool descriptorFails = false;
        bool configFails = false;
        bool openFails = false;
        bool stringFails = false;
        bool kernelDriverActive = false;
        bool claimFails = false;
        QList<Transfer> script;      // consumed one per transfer; afterwards every transfer takes all

        QByteArray received;         // everything taken by bulk transfers
        QList<int> offered;          // length of every bulk transfer asked for
        QStringList calls;           // "open", "claim 0", "bulk 0x01 12", "release 0", "close", ...
    };

    // A device with one configuration holding one interface with one alternate
    // setting of the given class, with a bulk IN and a bulk OUT endpoint.
    static FakeDevice printer(quint16 vendorId, quint16 productId, const QByteArray &product, quint8 cls = 7,
                              quint8 subClass = 1, quint8 protocol = 2, quint8 outEndpoint = 0x01);

    ScriptedUsbBackend();
    ~ScriptedUsbBackend() override;
    ScriptedUsbBackend(const ScriptedUsbBackend &) = delete;
    ScriptedUsbBackend &operator=(const ScriptedUsbBackend &) = delete;

    QList<FakeDevice> devices;
    int initRc = 0;       // libusb_init's answer
    int listRc = 0;       // a negative value fails the device list
    QList<int> pauses;    // every pause asked for, in ms

    // Everything opened was given back.
    bool allReleased() const { return m_contexts == 0 && m_deviceRefs == 0 && m_handles == 0; }
    int contextsOpened() const { return m_contextsOpened; }

    int init(Context *context) override;
    void exit(Context context) override;
    int getDevices(Context context, QList<Device> &list) override;
    void freeDevices(QList<Device> &list) override;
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

private:
    FakeDevice &dev(void *p) { return devices[static_cast<int>(reinterpret_cast<quintptr>(p)) - 1]; }
    static void *ref(int index) { return reinterpret_cast<void *>(static_cast<quintptr>(index + 1)); }

    int m_contexts = 0;
    int m_contextsOpened = 0;
    int m_deviceRefs = 0;
    int m_handles = 0;
};

} // namespace Tillora::Test
