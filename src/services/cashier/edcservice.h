#pragma once

#include "services/cashier/terminalpaymentservice.h"

#include <QStringList>
#include <QTimer>

#include <functional>

namespace Tillora::Config {
class ConfigManager;
}

namespace Tillora::Services::Cashier {

// The application-wide card-terminal service. Created once by Application
// (QApplication as parent); the constructor starts its own work: the
// card-terminal log folder, the stored terminal profiles and a serial-port
// poll every 2000 ms.
//
// It drives no terminal yet: it answers "not enabled" to the payment screens,
// resolves no profile and fails every payment request at once. Status and the
// signals profileStatusChanged, paymentCompleted and paymentFailed are
// TerminalPaymentService's (the payment screens connect there): emit those,
// never declare them again here.
class EdcService : public TerminalPaymentService
{
    Q_OBJECT
public:
    static constexpr int PortPollIntervalMs = 2000;

    // Raw serial device names present (for example "ttyUSB0"); tests replace it.
    using PortLister = std::function<QStringList()>;

    EdcService(Config::ConfigManager *config, QObject *parent = nullptr);
    ~EdcService() override;

    QString logFolder() const;
    int profileCount() const;
    // Terminal-capable serial ports seen by the last poll.
    QStringList serialPorts() const;
    bool isPolling() const;

    void setPortLister(PortLister lister);
    void pollSerialPorts();

    // Whether a device name is a USB-serial adapter a terminal may sit on.
    static bool isTerminalPortName(const QString &portName);

    bool isEnabled() const override;
    EdcProfile resolveProfileForPaymentMethod(const QString &methodName) const override;
    QString resolvedBankForPaymentMethod(const QString &methodName) const override;
    bool isEdcConnectedForPaymentMethod(const QString &methodName) const override;
    void requestPaymentForMethod(const QString &methodName, long long amount, bool isQris) override;
    void inquiryQrisOnProfile(const QString &profileId, const QString &reference) override;
    bool hasUnresolvedPayment(const QString &profileId) const override;
    void clearUnresolvedPayment(const QString &profileId) override;

signals:
    void serialPortsChanged(const QStringList &ports);

private:
    QStringList terminalPorts() const;
    void loadProfiles();

    Config::ConfigManager *m_config;
    QString m_logFolder;
    int m_profileCount = 0;
    QStringList m_ports;
    QTimer m_portPollTimer;
    PortLister m_portLister;
};

} // namespace Tillora::Services::Cashier
