#pragma once

#include "ecrlib/detection/detectionthread.h"
#include "ecrlib/detection/serialportlist.h"
#include "ecrlib/ecrconfig.h"
#include "services/terminal/terminalpaymentservice.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace EcrLib {
class IEcrTransport;
}

namespace Tillora::Config {
class ConfigManager;
}

namespace Tillora::Services::Cashier {

class BankTerminal;

// The live objects that talk to one terminal: the byte link and the bank's
// transaction object. Owned by EdcService's runtime table; the bank object
// goes first (its worker thread ends and hands the link back), then the link.
struct EdcRuntime
{
    std::unique_ptr<EcrLib::IEcrTransport> transport;
    std::unique_ptr<BankTerminal> terminal;
    QString detectedBank; // "AUTO" profiles only
    // Wired: true once stored. Wireless: true between registration and link loss.
    bool connected = false;
    bool wireless = false; // a standing link to the BRI wireless service, kept while it reconnects
    quint64 serial = 0; // tells this runtime's late signals from a newer one's
    // Torn down once the request in flight has reported: a link error (its
    // text, the status detail then) or a save that changed or dropped it.
    QString linkError;
    bool retire = false;

    EdcRuntime();
    ~EdcRuntime();
};

// The application-wide card-terminal service. Created once by Application
// (QApplication as parent); the constructor starts its own work: the
// card-terminal logs under "ecr_logs", the stored terminal profiles and a
// serial-port poll every 2000 ms.
//
// Keeps the configured terminal profiles ("settings/edc_profiles"), builds a
// runtime per profile on its first request and routes card sales, QRIS
// payments and inquiries, echo tests, settlements and paper checks to it.
// Every request returns at once; its outcome arrives as paymentCompleted
// (approved, card number masked) or paymentFailed(profile id, text), the
// refusals of the request itself included, possibly before the call returns.
//
// Rules that are easy to get wrong:
//  - one request per profile at a time; another is refused as busy;
//  - a charge that fails after the terminal took it has an unknown outcome:
//    the profile refuses charges until clearUnresolvedPayment (or an approved
//    QRIS inquiry there); the mark lives in the settings from before the
//    request goes out until its outcome is known, so a restart keeps it; an
//    approval clears it only after paymentCompleted returned (its listeners
//    keep the approval on disk first);
//  - a runtime is torn down only after its request in flight reported.
//
// Status and the signals profileStatusChanged, paymentCompleted and
// paymentFailed are TerminalPaymentService's (the payment screens connect
// there): emit those, never declare them again here.
class EdcService : public TerminalPaymentService
{
    Q_OBJECT
public:
    static constexpr int PortPollIntervalMs = 2000;
    static constexpr int AckTimeoutMs = 2000;
    static constexpr int MaxRetries = 3;
    static constexpr int ResponseTimeoutMs = 120000;

    // Raw serial device names present (for example "ttyUSB0"); tests replace it.
    using PortLister = EcrLib::Detection::PortLister;
    // What a serial profile's port name opens; tests point "ttyUSB0" at a pseudo-terminal.
    using PortResolver = EcrLib::Detection::PortResolver;
    // A closed link for a profile; tests reach pseudo-terminals and simulators
    // through it. The default makes a TCP link for "tcp", else a serial one.
    using TransportFactory = std::function<std::unique_ptr<EcrLib::IEcrTransport>(const EdcProfile &)>;

    EdcService(Tillora::Config::ConfigManager *config, QObject *parent = nullptr);
    ~EdcService() override;

    QString logFolder() const;
    int profileCount() const;
    bool isPolling() const;

    // --- port polling and discovery (edcservice_discovery.cpp) -----------
    // A new lister is read at once for the ports present "at start".
    void setPortLister(PortLister lister);
    void setPortResolver(PortResolver resolver);
    // One poll, as the timer runs it: plug and unplug statuses, and at most
    // one probe of a new candidate port. The probe runs on a worker thread
    // and reports through the status and protocolLog signals; a call made
    // during a poll or while its probe runs returns at once.
    void pollPorts();
    // Whether a discovery probe or the bank detection of an "AUTO" profile
    // is running (each on its own worker thread).
    bool isDetecting() const;
    // Whether a port name is one a USB-serial terminal shows up under.
    bool isEdcCandidatePort(const QString &portName) const;
    // Ports discovery has probed or skipped; each leaves when it disappears.
    QSet<QString> probedPorts() const;

    // --- profiles --------------------------------------------------------
    // The stored list, read afresh from the settings.
    QList<EdcProfile> profiles() const;
    // The configured profiles followed by the discovered ones.
    QList<EdcProfile> allProfiles() const;
    // Stores the whole list and drops the runtimes of profiles that left it
    // or whose connection fields changed (after their request in flight).
    void saveProfiles(const QList<EdcProfile> &list);
    static QString generateProfileId();

    // --- state -----------------------------------------------------------
    // Upper-case banks of the profiles last reported Connected ("AUTO" ones skipped).
    QSet<QString> connectedBanks() const;
    // The bank found at run time for an "AUTO" profile; empty when none.
    QString detectedBankFor(const QString &edcProfileId) const;
    bool hasRuntime(const QString &edcProfileId) const;
    EcrLib::EcrConfig buildEcrConfig(const EdcProfile &profile) const;

    // --- requests and queries ---------------------------------------------
    bool isEnabled() const override;
    EdcProfile resolveProfileForPaymentMethod(const QString &methodName) const override;
    QString resolvedBankForPaymentMethod(const QString &methodName) const override;
    bool isEdcConnectedForPaymentMethod(const QString &methodName) const override;
    void requestPaymentForMethod(const QString &methodName, long long amount, bool isQris) override;
    void requestPaymentWithProfile(const QString &edcProfileId, long long amount, bool isQris);
    void inquiryQrisOnProfile(const QString &profileId, const QString &reference) override;
    void testEdcProfile(const QString &edcProfileId);
    void settleEdcProfile(const QString &edcProfileId);
    void checkPaperEdcProfile(const QString &edcProfileId);
    bool hasUnresolvedPayment(const QString &profileId) const override;
    void clearUnresolvedPayment(const QString &profileId) override;

    // --- request ids --------------------------------------------------------
    // Every request call gets a fresh id; its refusal or its outcome is
    // emitted while answeringRequestId() holds that id (0 outside such an
    // emission), so a screen waiting for one request tells it from another
    // request's answer on the same profile.
    quint64 lastRequestId() const { return m_lastRequestId; }
    quint64 answeringRequestId() const { return m_answeringRequestId; }

    // --- seams (tests only; the program never sets them) -----------------
    void setTransportFactory(TransportFactory factory);
    void setTimeouts(int ackTimeoutMs, int responseTimeoutMs);

signals:
    // A trace line of a terminal's protocol.
    void protocolLog(const QString &message);

private:
    enum class Operation { Sale, Qris, Inquiry, Test, Settlement, PaperCheck };
    struct PendingRequest
    {
        Operation operation = Operation::Test;
        qint64 amount = 0;
        quint64 requestId = 0;
    };
    static bool isCharge(Operation operation)
    {
        return operation == Operation::Sale || operation == Operation::Qris;
    }

    EdcProfile findProfileById(const QString &id) const;
    void emitProfileStatus(const QString &edcId, Status status, const QString &detail);
    void fail(const QString &edcProfileId, const QString &error);

    EdcRuntime *runtimeFor(const QString &edcId, quint64 serial) const;
    EdcRuntime *ensureRuntime(const EdcProfile &profile);
    // A runtime with a fresh serial and its closed link, errors wired.
    std::unique_ptr<EdcRuntime> newWiredRuntime(const EdcProfile &profile);
    // The "AUTO" half (edcservice_auto.cpp): the request that needs the
    // bank is held while detection runs on a worker thread, then made again
    // (with its request id) to find the runtime or the failure waiting.
    void startAutoDetection(const EdcProfile &profile, const std::function<void()> &again);
    void finishAutoDetection(const QString &edcId, quint64 serial, bool opened,
                             const EcrLib::Detection::BankDetector::Result &result);
    quint64 nextRequestId();
    // A charge on a bank known only from detection that may read the amount
    // otherwise: refused (true) before anything is sent.
    bool refuseUnconfirmedCharge(const EdcProfile &profile, const EdcRuntime &runtime, Operation operation);
    // Discovery (edcservice_discovery.cpp).
    void seedKnownPorts();
    void tryAutoDiscoverPort(const QString &portName);
    void finishDiscovery(quint64 serial, bool opened, const EcrLib::Detection::BankDetector::Result &result);
    void dropDiscovered(const QString &edcId);
    // Ports a printer or the pole display is set up on: never probed.
    QSet<QString> portsOfOtherDevices() const;
    // The wireless half (edcservice_wireless.cpp).
    EdcRuntime *ensureWirelessRuntime(const EdcProfile &profile);
    bool wirelessReady(const EdcProfile &profile, const EdcRuntime &runtime, const QString &noRoute);
    void teardownRuntime(const QString &edcId);
    // Tears down now, or after the request in flight has reported.
    void retireRuntime(const QString &edcId);
    void disconnectAll();
    void purgeRetired();

    // The checks every request shares, in order; emits the refusal and
    // returns null, or the runtime to hand the request to.
    // `again` makes the request anew (an "AUTO" profile's detection holds it).
    EdcRuntime *prepare(const EdcProfile &profile, const QString &givenId, Operation operation,
                        const QString &notFound, const QString &connectFailed, const QString &noRoute,
                        const std::function<void()> &again);
    QString noInquiryRoute(const QString &bank) const;
    void send(const QString &edcId, EdcRuntime *runtime, const PendingRequest &request,
              const std::function<void(BankTerminal *)> &call);

    void onTransactionCompleted(const QString &edcId, quint64 serial, EcrLib::EcrTransactionResult result);
    void onTransactionFailed(const QString &edcId, quint64 serial, const QString &error);
    void onTransportError(const QString &edcId, quint64 serial, const QString &error);
    // After an outcome: drops the runtime when a link error or a save asked to.
    void finishOutcome(const QString &edcId, quint64 serial);

    QHash<QString, QVariant> storedMarks() const;
    void writeMark(const QString &edcId, qint64 amount, bool qris);
    void removeMark(const QString &edcId);

    Tillora::Config::ConfigManager *m_config;
    QString m_logFolder;
    std::map<QString, std::unique_ptr<EdcRuntime>> m_runtimes; // ascending id
    std::vector<std::unique_ptr<EdcRuntime>> m_retired; // deleted once the signal that retired them returned
    QList<EdcProfile> m_configuredProfiles;
    QList<EdcProfile> m_discoveredProfiles;
    QHash<QString, Status> m_statuses; // never shrinks
    QHash<QString, PendingRequest> m_pending;
    QSet<QString> m_unresolved;
    QTimer m_portPollTimer;
    PortLister m_portLister;
    PortResolver m_portResolver;
    bool m_polling = false;
    QSet<QString> m_knownPorts; // present at the end of the previous poll
    QSet<QString> m_probedPorts;
    QSet<QString> m_loggedPorts; // the port set last written to the log
    TransportFactory m_transportFactory;
    int m_ackTimeoutMs = AckTimeoutMs;
    int m_responseTimeoutMs = ResponseTimeoutMs;
    quint64 m_nextSerial = 1;
    quint64 m_lastRequestId = 0;
    quint64 m_answeringRequestId = 0;
    quint64 m_resumingRequestId = 0; // the held request's id while it is made again

    // A discovery probe in flight: the link goes after the thread that uses it.
    struct DiscoveryProbe
    {
        std::unique_ptr<EcrLib::IEcrTransport> transport;
        std::unique_ptr<EcrLib::Detection::DetectionThread> job;
        QString candidateId;
        QString portName;
        quint64 serial = 0;
    };
    std::unique_ptr<DiscoveryProbe> m_discovery;
    // An "AUTO" profile's detection in flight, and the request it holds.
    struct AutoDetection
    {
        EdcProfile profile;
        std::unique_ptr<EdcRuntime> runtime;
        std::unique_ptr<EcrLib::Detection::DetectionThread> job;
        std::function<void()> again;
        quint64 requestId = 0;
    };
    std::map<QString, std::unique_ptr<AutoDetection>> m_autoDetections;
    // Between a detection's end and its request made again.
    std::map<QString, std::unique_ptr<EdcRuntime>> m_detectedRuntimes;
    QSet<QString> m_detectionFailed;
};

} // namespace Tillora::Services::Cashier
