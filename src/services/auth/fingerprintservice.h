#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace Tillora::Services::Auth {

// The fingerprint readers the settings screen offers (a fixed list: no reader is
// probed), a simulated reader test and a reachability test of a fingerprint
// backend. Both tests return at once and finish later from the event loop; they
// do nothing once the service is gone.
class FingerprintService final : public QObject
{
    Q_OBJECT
public:
    explicit FingerprintService(QObject *parent = nullptr);

    QStringList getAvailableDevices() const;
    bool isDeviceConnected(const QString &name) const;
    void testDevice(const QString &name);
    void testBackend(const QString &url);

    static constexpr int DeviceTestDelayMs = 1000;
    static constexpr int BackendTestDelayMs = 50;
    static constexpr int BackendTimeoutMs = 5000;

signals:
    void deviceTestCompleted(bool success, const QString &message);
    void backendTestCompleted(bool success, const QString &message);
    void testProgress(const QString &message);
    void error(const QString &error);

private:
    QStringList m_devices;
};

} // namespace Tillora::Services::Auth
