/*
 * Watches the serial ports for card terminals and answers the payment screens as a till with no
 * terminal configured. Construction prepares a log folder, counts the stored profiles, takes a
 * first port list and then starts a timer; each tick compares a fresh list with m_ports and
 * signals a difference. The stored profiles are only counted: profile lookups return empty values
 * and payment or inquiry requests end in paymentFailed, whatever was stored or plugged in.
 */
#include "services/cashier/edcservice.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "utils/logger.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSerialPortInfo>
#include <QStandardPaths>

#include <type_traits>

namespace Tillora::Services::Cashier {

// The payment screens connect through TerminalPaymentService: a Status or a
// payment or status signal declared again in EdcService would hide the one
// they listen to, and its emissions would never reach them.
static_assert(std::is_same_v<EdcService::Status, TerminalPaymentService::Status>,
              "EdcService must use TerminalPaymentService::Status");
// A pointer to an inherited member has the type of the class that declares it. Redeclaring the
// signal in EdcService would change the left-hand type and stop the build here.
static_assert(std::is_same_v<decltype(&EdcService::profileStatusChanged),
                             decltype(&TerminalPaymentService::profileStatusChanged)>,
              "profileStatusChanged is TerminalPaymentService's signal; do not declare it again in EdcService");
static_assert(std::is_same_v<decltype(&EdcService::paymentCompleted),
                             decltype(&TerminalPaymentService::paymentCompleted)>,
              "paymentCompleted is TerminalPaymentService's signal; do not declare it again in EdcService");
static_assert(std::is_same_v<decltype(&EdcService::paymentFailed), decltype(&TerminalPaymentService::paymentFailed)>,
              "paymentFailed is TerminalPaymentService's signal; do not declare it again in EdcService");

// The config is dereferenced during construction, so it must be non-null and its settings ready by
// then.
EdcService::EdcService(Config::ConfigManager *config, QObject *parent)
    : TerminalPaymentService(parent)
    , m_config(config)
{
    // The location is empty when the platform offers none; m_logFolder is then left unset. If
    // creating the folder fails, the path is kept and only a warning is logged, so logFolder()
    // does not prove that the folder exists.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!base.isEmpty()) {
        m_logFolder = base + QStringLiteral("/ecr_logs");
        if (!QDir().mkpath(m_logFolder))
            Utils::Logger::instance()->warning(
                QStringLiteral("EdcService::EdcService - Cannot create card-terminal log folder: %1").arg(m_logFolder));
    }

    loadProfiles();

    // Taken before the timer starts, so ports already present at start-up form the baseline and
    // are not announced as a change.
    m_ports = terminalPorts();
    Utils::Logger::instance()->info(
        QStringLiteral("EdcService::EdcService - Serial ports present: %1").arg(m_ports.join(QStringLiteral(", "))));

    m_portPollTimer.setInterval(PortPollIntervalMs);
    connect(&m_portPollTimer, &QTimer::timeout, this, &EdcService::pollSerialPorts);
    m_portPollTimer.start();
}

EdcService::~EdcService()
{
    m_portPollTimer.stop();
    Utils::Logger::instance()->info(QStringLiteral("EdcService::~EdcService - Card-terminal service stopped"));
}

QString EdcService::logFolder() const { return m_logFolder; }
int EdcService::profileCount() const { return m_profileCount; }
QStringList EdcService::serialPorts() const { return m_ports; }
bool EdcService::isPolling() const { return m_portPollTimer.isActive(); }

// Only stores the lister; m_ports keeps its old value until the next poll, which signals if the
// new source gives a different list. An empty lister returns to the system's own port list.
void EdcService::setPortLister(PortLister lister) { m_portLister = std::move(lister); }

// The match is case-sensitive and expects a bare name without a directory: "ttyUSB0" and
// "cu.usbserial-1410" pass, while "ttyS0", "COM3" and "tty.usbserial-1410" do not.
bool EdcService::isTerminalPortName(const QString &portName)
{
    static const QStringList prefixes = {
        QStringLiteral("ttyUSB"), QStringLiteral("ttyACM"), QStringLiteral("cu.usbmodem"),
        QStringLiteral("cu.usbserial"), QStringLiteral("cu.wchusbserial"), QStringLiteral("cu.SLAB_USBtoUART")};
    for (const QString &prefix : prefixes) {
        if (portName.startsWith(prefix))
            return true;
    }
    return false;
}

QStringList EdcService::terminalPorts() const
{
    QStringList names;
    if (m_portLister) {
        names = m_portLister();
    } else {
        const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo &info : infos)
            names.append(info.portName());
    }
    // Names from a custom lister pass through the same filter as the system's.
    QStringList ports;
    for (const QString &name : std::as_const(names)) {
        if (isTerminalPortName(name))
            ports.append(name);
    }
    // The poll compares lists element by element, so without sorting a mere change in enumeration
    // order would count as a change. For example, ttyUSB1, ttyS0, ttyACM0 becomes ttyACM0,
    // ttyUSB1.
    ports.sort();
    return ports;
}

void EdcService::pollSerialPorts()
{
    const QStringList ports = terminalPorts();
    // A device unplugged and plugged back in under the same name between two polls leaves the
    // lists equal and goes unnoticed.
    if (ports == m_ports)
        return;
    // Updated before the signal, so a slot that calls serialPorts() already gets the new list.
    m_ports = ports;
    Utils::Logger::instance()->info(
        QStringLiteral("EdcService::pollSerialPorts - Serial ports changed: %1").arg(ports.join(QStringLiteral(", "))));
    emit serialPortsChanged(ports);
}

bool EdcService::isEnabled() const { return false; }

// The empty profile fails isUsable(), which is how callers learn that no terminal serves the
// method.
EdcProfile EdcService::resolveProfileForPaymentMethod(const QString &methodName) const
{
    Q_UNUSED(methodName);
    return EdcProfile();
}

QString EdcService::resolvedBankForPaymentMethod(const QString &methodName) const
{
    Q_UNUSED(methodName);
    return QString();
}

bool EdcService::isEdcConnectedForPaymentMethod(const QString &methodName) const
{
    Q_UNUSED(methodName);
    return false;
}

// The failure is emitted before this returns, so a directly connected slot runs inside the call.
// The profile id is empty because no profile was resolved.
void EdcService::requestPaymentForMethod(const QString &methodName, long long amount, bool isQris)
{
    Q_UNUSED(amount);
    Q_UNUSED(isQris);
    emit paymentFailed(QString(), QStringLiteral("No EDC terminal configured for payment method: %1").arg(methodName));
}

// Unlike a payment request, the failure repeats the caller's profile id, so a listener can match
// it to its inquiry.
void EdcService::inquiryQrisOnProfile(const QString &profileId, const QString &reference)
{
    Q_UNUSED(reference);
    emit paymentFailed(profileId, QStringLiteral("EDC profile not found: %1").arg(profileId));
}

// No payment is ever started here, so none can be left unresolved and clearing one has nothing to
// do.
bool EdcService::hasUnresolvedPayment(const QString &profileId) const
{
    Q_UNUSED(profileId);
    return false;
}

void EdcService::clearUnresolvedPayment(const QString &profileId) { Q_UNUSED(profileId); }

void EdcService::loadProfiles()
{
    const QString stored = m_config->settings()->getValue(Config::Keys::SETTINGS_EDC_PROFILES, QString()).toString();
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    // Entries are counted without looking inside them: "[{},{}]" gives 2, while an object or
    // broken JSON gives 0.
    m_profileCount = doc.isArray() ? int(doc.array().size()) : 0;
    // An empty setting means no profiles were saved and passes without a warning; only text that
    // is not a JSON array is reported.
    if (!stored.isEmpty() && !doc.isArray())
        Utils::Logger::instance()->warning(QStringLiteral("EdcService::loadProfiles - Stored terminal profiles are unreadable"));
    Utils::Logger::instance()->info(QStringLiteral("EdcService::loadProfiles - Loaded %1 terminal profiles").arg(m_profileCount));
}

} // namespace Tillora::Services::Cashier
