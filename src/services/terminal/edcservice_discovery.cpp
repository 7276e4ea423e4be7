/*
 * Watches the serial ports, reports configured terminals as they come and go, and looks for
 * terminals on new ports. pollPorts compares the current listing with m_knownPorts, retires the
 * runtimes of vanished ports and gives at most one new candidate to tryAutoDiscoverPort. That
 * lists a provisional profile and starts a threaded probe held in m_discovery; while it is held,
 * further polls return at once. finishDiscovery releases it and either drops the profile or gives
 * it the bank that answered.
 */
#include "services/terminal/edcservice.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "ecrlib/detection/bankdetector.h"
#include "ecrlib/serialtransport.h"
#include "services/terminal/edcprofile.h"
#include "utils/logger.h"

#include <algorithm>

namespace Tillora::Services::Cashier {

namespace {

Utils::Logger *log() { return Utils::Logger::instance(); }

const QString SerialConnection = QStringLiteral("serial");

bool isWatchedSerial(const EdcProfile &profile)
{
    return profile.connection == SerialConnection && !profile.port.isEmpty();
}

// A configured device text as a port name: "/dev/ttyUSB0" and "ttyUSB0" name the same port.
QString portNameOf(const QString &device)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text. In "/dev/ttyUSB0" the
    // last slash is at 4, and mid(5) leaves "ttyUSB0".
    const QString trimmed = device.trimmed();
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Clears a flag when the scope ends, however it ends.
struct FlagGuard
{
    // A reference, so the caller's own flag is cleared and not a copy.
    bool &flag;
    ~FlagGuard() { flag = false; }
};

} // namespace

void EdcService::setPortLister(PortLister lister)
{
    // Another lister may see other ports, so the known set is rebuilt from it straight away.
    m_portLister = std::move(lister);
    seedKnownPorts();
}

void EdcService::setPortResolver(PortResolver resolver) { m_portResolver = std::move(resolver); }

QSet<QString> EdcService::probedPorts() const { return m_probedPorts; }

bool EdcService::isEdcCandidatePort(const QString &portName) const
{
    // macOS USB modem and USB-serial adapters, then the Linux ones; case matters.
    static const QStringList kAllowPrefixes = {
        QStringLiteral("cu.usbmodem"),       QStringLiteral("cu.usbserial"), QStringLiteral("cu.wchusbserial"),
        QStringLiteral("cu.SLAB_USBtoUART"), QStringLiteral("ttyUSB"),       QStringLiteral("ttyACM")};
    if (portName.isEmpty())
        return false;
    // "ttyUSB0" passes; "ttyS0" and "TTYUSB0" do not.
    return std::any_of(kAllowPrefixes.cbegin(), kAllowPrefixes.cend(),
                       [&portName](const QString &prefix) { return portName.startsWith(prefix); });
}

void EdcService::seedKnownPorts()
{
    // Only configured ports count as seen: a configured terminal present at
    // start is not reported as plugged in at the first poll.
    const QStringList listed = EcrLib::Detection::listPorts(m_portLister);
    const QSet<QString> present(listed.cbegin(), listed.cend());
    // A configured port that is absent now stays out of the set, so its later arrival is reported
    // as a change.
    m_knownPorts.clear();
    for (const EdcProfile &profile : std::as_const(m_configuredProfiles)) {
        if (isWatchedSerial(profile) && present.contains(profile.port))
            m_knownPorts.insert(profile.port);
    }
}

QSet<QString> EdcService::portsOfOtherDevices() const
{
    // Probe frames sent to a receipt printer would print, or act as its commands.
    static const QLatin1String serialPrinter("Serial:");
    Config::Settings *settings = m_config->settings();
    QSet<QString> ports;
    // Both printer settings count only when they start with "Serial:". "Serial:/dev/ttyUSB0"
    // yields "ttyUSB0", while a printer name without that prefix adds no port.
    for (const QString &key : {Config::Keys::SETTINGS_PRINTER_NAME, Config::Keys::SETTINGS_CASHIER_PRINTER}) {
        const QString printer = settings->getValue(key, QString()).toString();
        if (printer.startsWith(serialPrinter))
            ports.insert(portNameOf(printer.mid(serialPrinter.size())));
    }
    // The display setting holds a bare device with no prefix. When unset it yields an empty name,
    // which the next line takes out.
    ports.insert(portNameOf(settings->getValue(Config::Keys::SETTINGS_CUSTOMER_DISPLAY_DEVICE, QString()).toString()));
    ports.remove(QString());
    return ports;
}

void EdcService::pollPorts()
{
    // A probe in flight holds the poll as a blocking one did: the port
    // states move on only once its outcome is known.
    if (m_polling || m_discovery)
        return;
    // The status signals below run foreign slots in the middle of the poll. Should one of them
    // lead back here, the flag turns the nested poll away before it can work on half-updated port
    // sets.
    m_polling = true;
    const FlagGuard guard{m_polling};

    const QStringList listed = EcrLib::Detection::listPorts(m_portLister);
    const QSet<QString> present(listed.cbegin(), listed.cend());
    // Walked in name order, so which of several new ports goes first is repeatable.
    QStringList sorted = present.values();
    sorted.sort();
    if (present != m_loggedPorts) {
        log()->info(QStringLiteral("EdcService::pollPorts — %1 port(s) available: %2")
                        .arg(sorted.size())
                        .arg(sorted.join(QStringLiteral(", "))));
        m_loggedPorts = present;
    }

    // A copy, because a slot reached by the status signal may change the configured list while it
    // is being walked.
    const QList<EdcProfile> configured = m_configuredProfiles;
    for (const EdcProfile &profile : configured) {
        if (!isWatchedSerial(profile))
            continue;
        // Only a change is reported: a port that was there and still is, or was missing and still
        // is, emits nothing.
        const bool before = m_knownPorts.contains(profile.port);
        const bool now = present.contains(profile.port);
        if (before && !now) {
            // A request in flight reports first; the runtime goes after it.
            retireRuntime(profile.id);
            emitProfileStatus(profile.id, Disconnected, tr("EDC unplugged (%1)").arg(profile.port));
        } else if (!before && now) {
            emitProfileStatus(profile.id, Disconnected, tr("EDC detected on %1 — ready to connect").arg(profile.port));
        }
    }

    // Walked from the end, so that removing an entry does not shift the ones still to be visited.
    for (qsizetype i = m_discoveredProfiles.size() - 1; i >= 0; --i) {
        // Copied, since the entry leaves the list before its id and port are used.
        const EdcProfile profile = m_discoveredProfiles.at(i);
        if (present.contains(profile.port))
            continue;
        m_discoveredProfiles.removeAt(i); // gone for whoever the status reaches
        retireRuntime(profile.id);
        emitProfileStatus(profile.id, Disconnected, tr("EDC unplugged (%1)").arg(profile.port));
        // A slot may have shortened the list further. With i at 3 and one entry left, i becomes 1
        // and the loop goes on at index 0 instead of reading past the end.
        i = std::min(i, m_discoveredProfiles.size());
    }

    // Ports that already belong to a configured or discovered profile are not probed. The set is
    // built after the loops above, whose slots may have changed either list.
    QSet<QString> claimed;
    for (const EdcProfile &profile : std::as_const(m_configuredProfiles)) {
        if (isWatchedSerial(profile))
            claimed.insert(profile.port);
    }
    for (const EdcProfile &profile : std::as_const(m_discoveredProfiles))
        claimed.insert(profile.port);

    // A port that has disappeared is forgotten here, so plugging it in again earns a new probe.
    // One that stays present is tried once, whatever the outcome.
    for (auto it = m_probedPorts.begin(); it != m_probedPorts.end();) {
        if (present.contains(*it))
            ++it;
        else
            it = m_probedPorts.erase(it);
    }

    const QSet<QString> otherDevices = portsOfOtherDevices();
    for (const QString &name : std::as_const(sorted)) {
        if (claimed.contains(name) || m_probedPorts.contains(name))
            continue;
        // Marked before the port is judged, so a skipped port is logged once and not at every
        // poll. Names behind the break stay unmarked: if ttyUSB0 and ttyUSB1 appear together and
        // both qualify, ttyUSB0 is probed now and ttyUSB1 by a poll after that probe has ended.
        m_probedPorts.insert(name);
        if (otherDevices.contains(name)) {
            log()->info(QStringLiteral("EdcService::pollPorts — skipping %1: set up as the receipt printer or the "
                                       "customer display")
                            .arg(name));
        } else if (isEdcCandidatePort(name)) {
            log()->info(QStringLiteral("EdcService::pollPorts — new candidate port %1, running auto-discovery").arg(name));
            tryAutoDiscoverPort(name);
            break; // one probe at a time: each takes seconds
        } else {
            log()->debug(QStringLiteral("EdcService::pollPorts — skipping %1: not a known EDC port pattern").arg(name));
        }
    }

    // Replaced last, because the before/now comparison above needs the previous listing.
    m_knownPorts = present;
}

// Removes the first profile with this id and leaves the list as it is when there is none.
void EdcService::dropDiscovered(const QString &edcId)
{
    for (qsizetype i = m_discoveredProfiles.size() - 1; i >= 0; --i) {
        if (m_discoveredProfiles.at(i).id == edcId) {
            m_discoveredProfiles.removeAt(i);
            return;
        }
    }
}

void EdcService::tryAutoDiscoverPort(const QString &portName)
{
    EdcProfile candidate;
    candidate.id = generateProfileId();
    candidate.name = tr("Auto: %1 (detecting…)").arg(portName);
    candidate.bank = QStringLiteral("AUTO");
    candidate.connection = SerialConnection;
    candidate.port = portName;
    // The probe runs at this speed, and the terminal keeps it: it answered at it.
    candidate.baud = EdcProfile::DefaultBaud;
    // Listed before the status goes out, so a listener can find the profile behind the id, and
    // later polls see its port as claimed.
    m_discoveredProfiles.append(candidate);
    const QString id = candidate.id;
    const QString shortId = id.left(8);

    emitProfileStatus(id, Detecting, QString());
    emit protocolLog(tr("[DISCOVER] probing %1…").arg(portName));
    log()->info(QStringLiteral("EdcService: starting discovery probe on %1 (candidate id=%2)").arg(portName, shortId));

    auto probe = std::make_unique<DiscoveryProbe>();
    probe->transport = std::make_unique<EcrLib::SerialTransport>();
    probe->job = std::make_unique<EcrLib::Detection::DetectionThread>(probe->transport.get(), buildEcrConfig(candidate));
    probe->candidateId = id;
    probe->portName = portName;
    probe->serial = m_nextSerial++;
    // The serial and the job pointer are taken before probe is moved into m_discovery and becomes
    // null.
    const quint64 serial = probe->serial;
    EcrLib::Detection::DetectionThread *job = probe->job.get();
    // Stored before the job starts, since finishDiscovery accepts an outcome only if the serial
    // matches the probe held here.
    m_discovery = std::move(probe);
    // The open and the probes run on the job's thread; this one keeps taking events.
    job->start(
        this,
        [this, shortId](const QString &step) { emit protocolLog(tr("[DISCOVER %1] probing %2…").arg(shortId, step)); },
        [this, serial](bool opened, const EcrLib::Detection::BankDetector::Result &result) {
            finishDiscovery(serial, opened, result);
        });
}

void EdcService::finishDiscovery(quint64 serial, bool opened, const EcrLib::Detection::BankDetector::Result &result)
{
    // An outcome that arrives after its probe was dropped or replaced is ignored.
    if (!m_discovery || m_discovery->serial != serial)
        return;
    // The move empties m_discovery, which lets polling resume whichever way this method ends.
    const std::unique_ptr<DiscoveryProbe> probe = std::move(m_discovery);
    probe->job.reset(); // its thread has ended; the link is back here, closed
    const QString id = probe->candidateId;
    const QString portName = probe->portName;
    const QString shortId = id.left(8);

    if (!opened) {
        // Dropped before the status is emitted, so a listener that reads the list no longer meets
        // the failed candidate. The port stays in m_probedPorts and is not tried again until it
        // has been gone for a poll.
        dropDiscovered(id);
        emitProfileStatus(id, Disconnected, tr("Auto-discovery: failed to open %1").arg(portName));
        log()->warning(QStringLiteral("EdcService: discovery failed to open %1").arg(portName));
        return;
    }
    if (result.bank.isEmpty()) {
        dropDiscovered(id);
        emitProfileStatus(id, Disconnected, tr("Auto-discovery: no bank responded on %1").arg(portName));
        log()->warning(QStringLiteral("EdcService: no bank responded on %1 — probe failed").arg(portName));
        return;
    }

    const QString bank = result.bank.toUpper();
    // A terminal that answered turns the stored switch on if it was off; sync() writes the setting
    // out now instead of at some later time.
    if (!isEnabled()) {
        Config::Settings *settings = m_config->settings();
        settings->setValue(Config::Keys::SETTINGS_EDC_ENABLED, true);
        settings->sync();
        emit protocolLog(tr("[DISCOVER] auto-enabled EDC integration (first successful discovery on %1)").arg(portName));
        log()->info(QStringLiteral("EdcService: card-terminal payments switched on by the first discovery (%1 on %2)")
                        .arg(bank, portName));
    }
    // Found again by id, as positions in the list may have moved while the probe ran. The bank
    // replaces "AUTO" before Connected is emitted, so listeners read the final tag.
    for (EdcProfile &profile : m_discoveredProfiles) {
        if (profile.id == id) {
            profile.bank = bank;
            profile.name = tr("Auto: %1 on %2").arg(bank, portName);
            break;
        }
    }
    emitProfileStatus(id, Connected, bank);
    emit protocolLog(tr("[DISCOVER] %1 identified as %2").arg(portName, bank));
    log()->info(QStringLiteral("EdcService: identified %1 as %2 (profile id=%3)").arg(portName, bank, shortId));
}

} // namespace Tillora::Services::Cashier
