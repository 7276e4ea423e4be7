/*
 * Takes payment, inquiry, test, settlement and paper-check requests for card terminals and reports
 * each outcome through the paymentCompleted and paymentFailed signals. A request finds its
 * profile, prepare() refuses it or supplies a connected runtime, and send() records it as pending
 * and calls the bank object, whose later signal takes the pending entry out again. A charge is
 * also marked in the settings before it is sent; a mark left by a crash or an unclear failure
 * blocks further charges on that profile until it is settled or cleared. Runtimes are kept per
 * profile id and carry a serial number, so signals from a replaced one are recognised.
 */
#include "services/terminal/edcservice.h"
#include "utils/privatefiles.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "ecrlib/cardfields.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/serialtransport.h"
#include "ecrlib/tcptransport.h"
#include "services/terminal/bankterminal.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QStandardPaths>
#include <QUuid>

#include <type_traits>

namespace Tillora::Services::Cashier {

// The payment screens connect through TerminalPaymentService: a Status or a
// payment or status signal declared again in EdcService would hide the one
// they listen to, and its emissions would never reach them.
static_assert(std::is_same_v<EdcService::Status, TerminalPaymentService::Status>,
              "EdcService must use TerminalPaymentService::Status");
static_assert(std::is_same_v<decltype(&EdcService::profileStatusChanged),
                             decltype(&TerminalPaymentService::profileStatusChanged)>,
              "profileStatusChanged is TerminalPaymentService's signal; do not declare it again in EdcService");
static_assert(std::is_same_v<decltype(&EdcService::paymentCompleted),
                             decltype(&TerminalPaymentService::paymentCompleted)>,
              "paymentCompleted is TerminalPaymentService's signal; do not declare it again in EdcService");
static_assert(std::is_same_v<decltype(&EdcService::paymentFailed), decltype(&TerminalPaymentService::paymentFailed)>,
              "paymentFailed is TerminalPaymentService's signal; do not declare it again in EdcService");

namespace {

Utils::Logger *log() { return Utils::Logger::instance(); }

const QString Wireless = QStringLiteral("wireless");

// Parsed stored list; `readable` false when the text is there but no JSON array.
QList<EdcProfile> parseProfiles(const QString &text, bool *readable = nullptr)
{
    QList<EdcProfile> list;
    if (readable)
        *readable = true;
    // No stored text is a normal first start, not an unreadable list.
    if (text.isEmpty())
        return list;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that is no JSON and JSON of another kind, such as "{}", both count as unreadable.
    if (!doc.isArray()) {
        if (readable)
            *readable = false;
        return list;
    }
    const QJsonArray array = doc.array();
    for (const QJsonValue &value : array) {
        // Array entries that are not objects are skipped, so the list can be shorter than the
        // stored array.
        if (value.isObject())
            list.append(EdcProfile::fromVariantMap(value.toObject().toVariantMap()));
    }
    return list;
}

QString storedProfileText(Config::ConfigManager *config)
{
    return config->settings()->getValue(Config::Keys::SETTINGS_EDC_PROFILES, QVariant()).toString();
}

} // namespace

EdcRuntime::EdcRuntime() = default;

EdcRuntime::~EdcRuntime()
{
    // The bank object first: its destruction ends the worker thread and gives
    // the link back to this thread, which may then close and delete it.
    terminal.reset();
    transport.reset();
}

EdcService::EdcService(Config::ConfigManager *config, QObject *parent)
    : TerminalPaymentService(parent)
    , m_config(config)
{
    // Both types have to be registered before queued signal connections can carry them.
    EcrLib::EcrTransactionResult::registerMetaType();
    qRegisterMetaType<Status>("EdcService::Status");

    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a writable data location the folder name stays empty and the card-terminal logger is
    // given no directory.
    if (!base.isEmpty()) {
        m_logFolder = base + QStringLiteral("/ecr_logs");
        if (!Utils::ensurePrivateFolder(m_logFolder))
            log()->warning(QStringLiteral("EdcService::EdcService - Cannot create card-terminal log folder: %1")
                               .arg(m_logFolder));
        EcrLib::EcrLogger::instance()->setLogDirectory(m_logFolder);
    }
    EcrLib::EcrLogger::instance()->setDebugEnabled(true);

    bool readable = true;
    m_configuredProfiles = parseProfiles(storedProfileText(m_config), &readable);
    if (!readable)
        log()->error(QStringLiteral("EdcService::EdcService - Stored terminal profiles are unreadable; "
                                    "they are kept aside at the next save"));
    log()->info(QStringLiteral("EdcService::EdcService - Loaded %1 terminal profiles").arg(m_configuredProfiles.size()));

    // A mark still stored at start belongs to a charge whose outcome was never recorded, for
    // instance because the program ended while the terminal was working. Restarting therefore does
    // not lift the block on that terminal.
    const QHash<QString, QVariant> marks = storedMarks();
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        m_unresolved.insert(it.key());
        log()->warning(QStringLiteral("EdcService::EdcService - Payment on terminal profile %1 has an unknown outcome "
                                      "since %2; charges there are refused until it is checked")
                           .arg(it.key(), it.value().toMap().value(QStringLiteral("time")).toString()));
    }

    seedKnownPorts();
    m_portPollTimer.setInterval(PortPollIntervalMs);
    connect(&m_portPollTimer, &QTimer::timeout, this, &EdcService::pollPorts);
    m_portPollTimer.start();

    // Wireless terminals keep a standing link; wired ones connect on first use.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs from the event loop, after the constructor has returned, so the owner can
            // connect to the status signals first. The loop walks a copy because the stored list
            // may be replaced while a link is being set up.
            const QList<EdcProfile> list = m_configuredProfiles;
            for (const EdcProfile &profile : list) {
                if (profile.connection == Wireless)
                    ensureRuntime(profile);
            }
        },
        Qt::QueuedConnection);
}

EdcService::~EdcService()
{
    m_portPollTimer.stop();
    // Detections first: each cuts its probes short and waits for its thread.
    m_discovery.reset();
    m_autoDetections.clear();
    m_detectedRuntimes.clear();
    disconnectAll();
    log()->info(QStringLiteral("EdcService::~EdcService - Card-terminal service stopped"));
}

QString EdcService::logFolder() const { return m_logFolder; }
int EdcService::profileCount() const { return int(m_configuredProfiles.size()); }
bool EdcService::isPolling() const { return m_portPollTimer.isActive(); }
bool EdcService::isDetecting() const { return m_discovery || !m_autoDetections.empty(); }

void EdcService::setTransportFactory(TransportFactory factory) { m_transportFactory = std::move(factory); }

// The values are read when a connection is built, so a terminal already connected keeps the ones
// it started with.
void EdcService::setTimeouts(int ackTimeoutMs, int responseTimeoutMs)
{
    m_ackTimeoutMs = ackTimeoutMs;
    m_responseTimeoutMs = responseTimeoutMs;
}

// --- profiles ---------------------------------------------------------------

QList<EdcProfile> EdcService::profiles() const { return parseProfiles(storedProfileText(m_config)); }

QList<EdcProfile> EdcService::allProfiles() const { return m_configuredProfiles + m_discoveredProfiles; }

// Stores the list and brings the live connections in line with it. A runtime is given up when its
// profile was dropped or would now reach the terminal differently; changing a port from COM3 to
// COM5 ends it, changing only the name does not.
void EdcService::saveProfiles(const QList<EdcProfile> &list)
{
    Config::Settings *settings = m_config->settings();
    const QString previous = storedProfileText(m_config);
    bool readable = true;
    // Parsed only to learn whether the old text is readable before it is overwritten.
    parseProfiles(previous, &readable);
    if (!readable) {
        // Whatever the cashier's IT person stored by hand is not lost silently.
        settings->setValue(Config::Keys::SETTINGS_EDC_PROFILES_UNREADABLE, previous);
        log()->error(QStringLiteral("EdcService::saveProfiles - Unreadable stored terminal profiles kept under %1")
                         .arg(Config::Keys::SETTINGS_EDC_PROFILES_UNREADABLE));
    }

    QJsonArray array;
    for (const EdcProfile &profile : list)
        array.append(QJsonObject::fromVariantMap(profile.toVariantMap()));
    settings->setValue(Config::Keys::SETTINGS_EDC_PROFILES,
                       QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    settings->sync();

    QStringList live;
    // The ids are collected first because retireRuntime() can erase entries from the table this
    // loop walks.
    for (const auto &entry : m_runtimes)
        live.append(entry.first);
    for (const QString &id : std::as_const(live)) {
        const auto saved = std::find_if(list.cbegin(), list.cend(), [&id](const EdcProfile &p) { return p.id == id; });
        // Must still see the old settings, so m_configuredProfiles is replaced only after this
        // loop. Otherwise each profile would be compared with itself and no changed connection
        // would be given up.
        const EdcProfile before = findProfileById(id);
        if (saved == list.cend() || !saved->sameConnectionAs(before))
            retireRuntime(id);
    }
    m_configuredProfiles = list;
    log()->info(QStringLiteral("EdcService::saveProfiles - Saved %1 terminal profiles").arg(list.size()));

    // Wireless terminals keep a standing link: (re)connect those without one
    // now; an unchanged one keeps its link and registration.
    for (const EdcProfile &profile : list) {
        // A wireless runtime that is only marked for retirement, because a request is in flight,
        // still counts as present here. finishOutcome() connects it with the new settings once the
        // answer is in.
        if (profile.connection == Wireless && !hasRuntime(profile.id))
            ensureRuntime(profile);
    }
}

QString EdcService::generateProfileId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Configured profiles come before discovered ones, so a configured profile wins if both lists hold
// the same id. Callers check isUsable() to tell a find from the empty profile.
EdcProfile EdcService::findProfileById(const QString &id) const
{
    if (id.isEmpty())
        return EdcProfile();
    for (const QList<EdcProfile> *list : {&m_configuredProfiles, &m_discoveredProfiles}) {
        for (const EdcProfile &profile : *list) {
            if (profile.id == id)
                return profile;
        }
    }
    return EdcProfile();
}

bool EdcService::isEnabled() const
{
    return m_config->settings()->getValue(Config::Keys::SETTINGS_EDC_ENABLED, false).toBool();
}

// --- state ------------------------------------------------------------------

void EdcService::emitProfileStatus(const QString &edcId, Status status, const QString &detail)
{
    // Stored before the signal goes out, so a listener that asks connectedBanks() in response
    // already gets the new state.
    m_statuses.insert(edcId, status);
    emit profileStatusChanged(edcId, status, detail);
}

QSet<QString> EdcService::connectedBanks() const
{
    QSet<QString> banks;
    for (auto it = m_statuses.cbegin(); it != m_statuses.cend(); ++it) {
        if (it.value() != Connected)
            continue;
        // A status can outlast its profile; the lookup then gives an empty bank, which is left
        // out. "AUTO" is left out too because it names no bank.
        const QString bank = findProfileById(it.key()).bank.toUpper();
        if (!bank.isEmpty() && bank != QLatin1String("AUTO"))
            banks.insert(bank);
    }
    return banks;
}

QString EdcService::detectedBankFor(const QString &edcProfileId) const
{
    const auto it = m_runtimes.find(edcProfileId);
    return it == m_runtimes.end() ? QString() : it->second->detectedBank;
}

bool EdcService::hasRuntime(const QString &edcProfileId) const { return m_runtimes.count(edcProfileId) > 0; }

// Translates a profile into the library's connection record. Only the fields of the chosen
// connection kind are filled in, while the time-outs and the retry count apply to all kinds.
EcrLib::EcrConfig EdcService::buildEcrConfig(const EdcProfile &profile) const
{
    EcrLib::EcrConfig config;
    if (profile.connection == QLatin1String("tcp")) {
        config.connectionType = EcrLib::EcrConfig::Tcp;
        config.tcpHost = profile.tcp_host;
        config.tcpPort = profile.tcp_port;
    } else if (profile.connection == Wireless) {
        config.connectionType = EcrLib::EcrConfig::Wireless;
        config.wsUrl = profile.ws_url;
        config.apiKey = profile.api_key;
        config.privateKeyPath = profile.private_key_path;
        config.mid = profile.mid;
        // The two texts are joined without a separator: mid "7100" and pos_serial "02" give
        // "710002".
        config.posId = profile.mid + profile.pos_serial;
        config.edcId = profile.edc_id;
    } else {
        config.connectionType = EcrLib::EcrConfig::Serial;
        config.portName = EcrLib::Detection::resolvePort(m_portResolver, profile.port);
        config.baudRate = profile.baud;
    }
    config.ackTimeoutMs = m_ackTimeoutMs;
    config.maxRetries = MaxRetries;
    config.responseTimeoutMs = m_responseTimeoutMs;
    return config;
}

// --- runtimes ---------------------------------------------------------------

EdcRuntime *EdcService::runtimeFor(const QString &edcId, quint64 serial) const
{
    // A serial of 0 accepts whichever runtime the profile has now. Any other value must match: a
    // signal from runtime 4 that arrives after runtime 5 took its place finds nothing and cannot
    // touch the new one.
    const auto it = m_runtimes.find(edcId);
    if (it == m_runtimes.end() || (serial != 0 && it->second->serial != serial))
        return nullptr;
    return it->second.get();
}

// Returns the profile's live runtime or builds one. For a wired terminal that means link, bank
// object, signal connections, opening, and only then an entry in the table. On failure nothing is
// stored and null is returned, so the next request starts afresh.
EdcRuntime *EdcService::ensureRuntime(const EdcProfile &profile)
{
    // A wireless runtime is reused even while it is not connected, since its link is a standing
    // one. A wired runtime must be connected; anything else is torn down below and rebuilt.
    if (EdcRuntime *existing = runtimeFor(profile.id, 0); existing && (existing->connected || existing->wireless))
        return existing;
    teardownRuntime(profile.id);
    if (profile.connection == Wireless)
        return ensureWirelessRuntime(profile);

    const QString failedText = tr("Failed to connect to %1").arg(profile.name);
    QString bank = profile.bank.toUpper();

    const EcrLib::EcrConfig config = buildEcrConfig(profile);
    std::unique_ptr<EdcRuntime> runtime;
    if (bank == QLatin1String("AUTO")) {
        // Found by the detection that held this request; none: it failed and said why.
        const auto ready = m_detectedRuntimes.find(profile.id);
        if (ready == m_detectedRuntimes.end())
            return nullptr;
        // The detection result is moved out and its entry erased, so it serves one connection.
        // From here on the detected bank replaces "AUTO" in choosing the protocol object.
        runtime = std::move(ready->second);
        m_detectedRuntimes.erase(ready);
        bank = runtime->detectedBank.toUpper();
    } else {
        runtime = newWiredRuntime(profile);
    }
    // The id and serial are copied into the signal handlers instead of a runtime pointer. An
    // outcome that arrives after the runtime was removed is then looked up and not found, rather
    // than reaching freed memory.
    const quint64 serial = runtime->serial;
    const QString id = profile.id;
    runtime->terminal = BankTerminal::create(bank, runtime->transport.get(), config);
    if (!runtime->terminal) {
        emitProfileStatus(id, Disconnected, failedText);
        return nullptr;
    }
    BankTerminal *terminal = runtime->terminal.get();
    connect(terminal, &BankTerminal::completed, this,
            [this, id, serial](const EcrLib::EcrTransactionResult &result) { onTransactionCompleted(id, serial, result); });
    connect(terminal, &BankTerminal::failed, this,
            [this, id, serial](const QString &error) { onTransactionFailed(id, serial, error); });
    connect(terminal, &BankTerminal::protocolLog, this, &EdcService::protocolLog);

    if (!terminal->connectToTerminal()) {
        // Released before the status goes out, so a listener that tries again at once does not
        // find the port or socket still held by this attempt.
        runtime.reset();
        emitProfileStatus(id, Disconnected, failedText);
        return nullptr;
    }
    // The link was opened on this thread and is handed to the bank's worker before the first
    // request. Qt lets an object be pushed only from the thread it lives in, so this has to happen
    // here and not in the worker.
    if (QThread *worker = terminal->linkThread())
        runtime->transport->moveToThread(worker);
    runtime->connected = true;
    EdcRuntime *stored = runtime.get();
    // Stored before the status is emitted, so that listeners already find the runtime. The
    // returned pointer stays valid only as long as the table keeps this entry.
    m_runtimes[id] = std::move(runtime);
    log()->info(QStringLiteral("EdcService::ensureRuntime - Connected to %1 terminal \"%2\" (%3)")
                    .arg(bank, profile.name, id));
    emitProfileStatus(id, Connected, bank);
    return stored;
}

// Creates the link and its error handler but neither opens the link nor enters the runtime in the
// table; the caller does both. A registered factory takes precedence over the profile's connection
// kind.
std::unique_ptr<EdcRuntime> EdcService::newWiredRuntime(const EdcProfile &profile)
{
    auto runtime = std::make_unique<EdcRuntime>();
    runtime->serial = m_nextSerial++;
    const quint64 serial = runtime->serial;
    const QString id = profile.id;
    if (m_transportFactory)
        runtime->transport = m_transportFactory(profile);
    else if (profile.connection == QLatin1String("tcp"))
        runtime->transport = std::make_unique<EcrLib::TcpTransport>();
    else
        runtime->transport = std::make_unique<EcrLib::SerialTransport>();
    // While the runtime is being built no entry carries this serial, so errors
    // of a failing open are ignored there; the build's own result decides.
    connect(runtime->transport.get(), &EcrLib::IEcrTransport::errorOccurred, this,
            [this, id, serial](const QString &error) { onTransportError(id, serial, error); });
    return runtime;
}

// The entry leaves the table before the runtime is destroyed, so link errors raised while it
// closes find no runtime and are ignored. edcId may refer to the key inside that entry, as it does
// when disconnectAll() calls, and must not be read after the erase.
void EdcService::teardownRuntime(const QString &edcId)
{
    const auto it = m_runtimes.find(edcId);
    if (it == m_runtimes.end())
        return;
    std::unique_ptr<EdcRuntime> runtime = std::move(it->second);
    m_runtimes.erase(it);
    runtime.reset();
}

// A runtime with a request in flight is only flagged, because destroying it now would lose the
// answer to a possible charge. finishOutcome() removes it once that answer has been reported.
void EdcService::retireRuntime(const QString &edcId)
{
    const auto it = m_runtimes.find(edcId);
    if (it == m_runtimes.end())
        return;
    if (m_pending.contains(edcId))
        it->second->retire = true;
    else
        teardownRuntime(edcId);
}

void EdcService::disconnectAll()
{
    // Takes the first entry afresh on each round, since every teardown erases one and would
    // invalidate a running iterator.
    while (!m_runtimes.empty())
        teardownRuntime(m_runtimes.begin()->first);
    m_retired.clear();
}

void EdcService::purgeRetired() { m_retired.clear(); }

void EdcService::onTransportError(const QString &edcId, quint64 serial, const QString &error)
{
    EdcRuntime *runtime = runtimeFor(edcId, serial);
    // The runtime is still being built, or has already been removed or replaced.
    if (!runtime)
        return;
    log()->warning(QStringLiteral("EdcService::onTransportError - Terminal link of %1 failed: %2").arg(edcId, error));
    if (m_pending.contains(edcId)) {
        // The exchange in flight still reports; its outcome must reach the cashier first.
        runtime->linkError = error;
        return;
    }
    // With nothing in flight the runtime can go at once; the next request on this profile connects
    // again.
    teardownRuntime(edcId);
    emitProfileStatus(edcId, Disconnected, error);
}

// Runs after an outcome has been reported and carries out what was put off during the exchange:
// dropping a runtime whose link failed or whose settings changed. In the usual case neither
// happened and the connection is kept for the next request.
void EdcService::finishOutcome(const QString &edcId, quint64 serial)
{
    EdcRuntime *runtime = runtimeFor(edcId, serial);
    if (!runtime || (runtime->linkError.isEmpty() && !runtime->retire))
        return;
    const QString linkError = runtime->linkError;
    // Called from inside the bank object's signal: take it out of the table
    // now (the next request builds afresh) and delete it once that returned.
    const auto it = m_runtimes.find(edcId);
    m_retired.push_back(std::move(it->second));
    m_runtimes.erase(it);
    QMetaObject::invokeMethod(this, &EdcService::purgeRetired, Qt::QueuedConnection);
    if (!linkError.isEmpty())
        emitProfileStatus(edcId, Disconnected, linkError);
    // A wireless terminal whose settings were saved during the payment gets
    // its standing link back with them.
    if (const EdcProfile profile = findProfileById(edcId); profile.connection == Wireless)
        QMetaObject::invokeMethod(
            this,
            [this, edcId] {
                // Looked up again when the queued call runs, because by then the profile may have
                // been changed or removed, or another request may have connected it.
                const EdcProfile current = findProfileById(edcId);
                if (current.connection == Wireless && !hasRuntime(edcId))
                    ensureRuntime(current);
            },
            Qt::QueuedConnection);
}

// --- outcomes ---------------------------------------------------------------

namespace {

// Holds a request's id in the answering slot while its answer is emitted.
class AnswerTag
{
public:
    // Remembers the earlier value, so tags can be nested. If the slot holds 7 and an answer to
    // request 3 is emitted, it reads 3 during the emission and 7 again afterwards, even when a
    // listener started a further request in between.
    AnswerTag(quint64 &slot, quint64 id)
        : m_slot(slot)
        , m_previous(slot)
    {
        slot = id;
    }
    ~AnswerTag() { m_slot = m_previous; }
    AnswerTag(const AnswerTag &) = delete;
    AnswerTag &operator=(const AnswerTag &) = delete;

private:
    // A reference, so that the destructor writes back into the service's own member; the slot must
    // outlive the tag.
    quint64 &m_slot;
    quint64 m_previous;
};

} // namespace

// Turns a bank answer into the service's signal, for approvals and declines of every kind of
// operation. The result is taken by value, so the masking below changes this copy only.
void EdcService::onTransactionCompleted(const QString &edcId, quint64 serial, EcrLib::EcrTransactionResult result)
{
    if (!m_pending.contains(edcId)) {
        log()->warning(QStringLiteral("EdcService::onTransactionCompleted - Result of %1 without a request in flight "
                                      "dropped (code %2)")
                           .arg(edcId, result.responseCode));
        return;
    }
    // Taken out before any signal is emitted: a listener may send the next request on this
    // terminal from inside it, and would otherwise be refused as busy.
    const PendingRequest request = m_pending.take(edcId);
    const AnswerTag tag(m_answeringRequestId, request.requestId);
    EdcRuntime *runtime = runtimeFor(edcId, serial);
    // The live terminal is asked first because an "AUTO" profile does not name the real bank, and
    // the masking below depends on the bank's message layout.
    const QString bank = runtime && runtime->terminal ? runtime->terminal->bank() : findProfileById(edcId).bank.toUpper();

    result.edcProfileId = edcId;
    // Card numbers leave the service masked; the library's own result is a copy.
    result.cardNumber = EcrLib::EcrLogger::maskCardNumber(result.cardNumber);
    result.panCashierCard = EcrLib::EcrLogger::maskCardNumber(result.panCashierCard);
    result.rawRequest = EcrLib::CardFields::maskMessage(bank, result.rawRequest);
    result.rawResponse = EcrLib::CardFields::maskMessage(bank, result.rawResponse);
    result.wireRequest = EcrLib::CardFields::maskWire(bank, result.wireRequest);
    result.wireResponse = EcrLib::CardFields::maskWire(bank, result.wireResponse);

    if (isCharge(request.operation) && !result.success)
        removeMark(edcId); // declined: nothing was charged
    bool settlesUnknown = false;
    if (result.success) {
        // remove() is true only if the terminal was blocked, so an ordinary inquiry settles
        // nothing. A declined inquiry never gets here and leaves the block in place, as it does
        // not show what became of the payment.
        if (request.operation == Operation::Inquiry && m_unresolved.remove(edcId)) {
            settlesUnknown = true;
            log()->info(QStringLiteral("EdcService::onTransactionCompleted - Approved QRIS inquiry on %1 settles its "
                                       "unknown payment")
                            .arg(edcId));
        }
        log()->info(QStringLiteral("EdcService::onTransactionCompleted - %1 approved on %2: Rp %3, card %4, approval %5")
                        .arg(bank, edcId)
                        .arg(result.amount)
                        .arg(result.cardNumber, result.approvalCode));
        // The payment screens keep the approval on disk while they hear it; the
        // mark goes only after that, so a crash in between leaves the terminal marked.
        emit paymentCompleted(result);
        // A listener may have sent a new charge on this terminal during the emit. Marks are kept
        // one per profile, so the stored one then belongs to that new charge, and removing it
        // would leave the charge unprotected against a crash.
        const bool newCharge = m_pending.contains(edcId) && isCharge(m_pending.value(edcId).operation);
        if ((isCharge(request.operation) || settlesUnknown) && !newCharge)
            removeMark(edcId);
    } else {
        log()->info(QStringLiteral("EdcService::onTransactionCompleted - %1 declined on %2: %3 %4")
                        .arg(bank, edcId, result.responseCode, result.responseDescription));
        emit paymentFailed(edcId, tr("EDC Declined: %1 - %2").arg(result.responseCode, result.responseDescription));
    }
    finishOutcome(edcId, serial);
}

// Decides whether a failed charge may have gone through. Only a failure the bank object recognises
// as never taken by the terminal frees it for the next charge; every other one leaves it blocked.
void EdcService::onTransactionFailed(const QString &edcId, quint64 serial, const QString &error)
{
    if (!m_pending.contains(edcId)) {
        log()->warning(QStringLiteral("EdcService::onTransactionFailed - Failure of %1 without a request in flight "
                                      "dropped: %2")
                           .arg(edcId, error));
        return;
    }
    const PendingRequest request = m_pending.take(edcId);
    const AnswerTag tag(m_answeringRequestId, request.requestId);
    EdcRuntime *runtime = runtimeFor(edcId, serial);
    // When the runtime is gone there is no one to ask, and the answer is false: a charge then
    // counts as possibly made.
    const bool notTaken = runtime && runtime->terminal && runtime->terminal->isNotTakenFailure(error);
    if (isCharge(request.operation) && !notTaken) {
        // The terminal had the request: the card may have been charged. The
        // mark stays in the settings and is set here before anyone is told.
        m_unresolved.insert(edcId);
        const EdcProfile profile = findProfileById(edcId);
        log()->warning(QStringLiteral("EdcService::onTransactionFailed - %1 of Rp %2 on \"%3\" (%4) has an unknown "
                                      "outcome: %5")
                           .arg(request.operation == Operation::Qris ? QStringLiteral("QRIS payment")
                                                                     : QStringLiteral("Card sale"))
                           .arg(request.amount)
                           .arg(profile.name, edcId, error));
        emit paymentFailed(edcId,
                           error + tr(" — outcome unknown: check the EDC's last transaction before charging again"));
    } else {
        // The terminal never took the request, so the mark written before sending has no charge
        // behind it. Failures of other operations leave marks and blocks as they are.
        if (isCharge(request.operation))
            removeMark(edcId);
        emit paymentFailed(edcId, error);
    }
    finishOutcome(edcId, serial);
}

// --- unknown outcomes ---------------------------------------------------------

QHash<QString, QVariant> EdcService::storedMarks() const
{
    // The marks are one JSON object with profile ids as keys. Absent text, or text that is no JSON
    // object, gives an empty table.
    const QString text =
        m_config->settings()->getValue(Config::Keys::SETTINGS_EDC_UNRESOLVED_PAYMENTS, QVariant()).toString();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object().toVariantHash() : QHash<QString, QVariant>();
}

// Records a charge that is about to be sent, replacing an earlier mark of the same profile.
// m_unresolved is left alone, so a running charge does not count as unknown; that changes only if
// it fails unclearly or the program starts again with the mark still stored.
void EdcService::writeMark(const QString &edcId, qint64 amount, bool qris)
{
    QVariantHash marks = storedMarks();
    marks.insert(edcId, QVariantMap{{QStringLiteral("amount"), amount},
                                    {QStringLiteral("qris"), qris},
                                    {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate)}});
    Config::Settings *settings = m_config->settings();
    settings->setValue(Config::Keys::SETTINGS_EDC_UNRESOLVED_PAYMENTS,
                       QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantHash(marks)).toJson(QJsonDocument::Compact)));
    settings->sync(); // on disk before the request goes out
}

void EdcService::removeMark(const QString &edcId)
{
    QVariantHash marks = storedMarks();
    // Nothing is written when the profile has no mark, so this can be called without checking
    // first.
    if (!marks.remove(edcId))
        return;
    Config::Settings *settings = m_config->settings();
    // With the last mark gone, the setting itself is removed rather than stored as an empty
    // object.
    if (marks.isEmpty())
        settings->remove(Config::Keys::SETTINGS_EDC_UNRESOLVED_PAYMENTS);
    else
        settings->setValue(Config::Keys::SETTINGS_EDC_UNRESOLVED_PAYMENTS,
                           QString::fromUtf8(
                               QJsonDocument(QJsonObject::fromVariantHash(marks)).toJson(QJsonDocument::Compact)));
    settings->sync();
}

// Tells of known-unclear payments only; a charge still in flight is not counted.
bool EdcService::hasUnresolvedPayment(const QString &profileId) const { return m_unresolved.contains(profileId); }

void EdcService::clearUnresolvedPayment(const QString &profileId)
{
    if (!m_unresolved.remove(profileId))
        return;
    // A charge in flight keeps its own mark until its outcome is known.
    const auto pending = m_pending.constFind(profileId);
    if (pending == m_pending.cend() || !isCharge(pending->operation))
        removeMark(profileId);
    log()->info(QStringLiteral("EdcService::clearUnresolvedPayment - Unknown payment on %1 checked and cleared").arg(profileId));
}

// --- routing and requests -------------------------------------------------------

EdcProfile EdcService::resolveProfileForPaymentMethod(const QString &methodName) const
{
    // An empty name is refused up front, because it contains an empty bank text and could match a
    // profile that has none.
    if (methodName.isEmpty())
        return EdcProfile();
    const QString name = methodName.toUpper();
    // The upper-cased method name is searched for each bank tag, and the first match in list order
    // wins: "Debit Bca" becomes "DEBIT BCA" and selects the first BCA profile. "AUTO" profiles are
    // passed over because their tag says nothing about the bank.
    for (const EdcProfile &profile : m_configuredProfiles) {
        const QString bank = profile.bank.toUpper();
        if (bank == QLatin1String("AUTO"))
            continue;
        // An empty bank is in every name: such a profile ends the configured walk.
        if (name.contains(bank)) {
            if (profile.isUsable())
                return profile;
            break;
        }
    }
    // Discovered terminals are tried only when no usable configured one was found. They are
    // returned without a usability check, so callers test isUsable() themselves.
    for (const EdcProfile &profile : m_discoveredProfiles) {
        const QString bank = profile.bank.toUpper();
        if (bank != QLatin1String("AUTO") && name.contains(bank))
            return profile;
    }
    return EdcProfile();
}

QString EdcService::resolvedBankForPaymentMethod(const QString &methodName) const
{
    const EdcProfile profile = resolveProfileForPaymentMethod(methodName);
    return profile.isUsable() ? profile.bank.toUpper() : QString();
}

bool EdcService::isEdcConnectedForPaymentMethod(const QString &methodName) const
{
    const EdcProfile profile = resolveProfileForPaymentMethod(methodName);
    if (!profile.isUsable())
        return false;
    // A wired terminal is connected by the request that needs it, and again
    // after a link error: it is always offered, and a failed connection
    // arrives as the request's failure. Only a wireless terminal's standing
    // link decides by its status.
    if (profile.connection != Wireless)
        return true;
    // A profile that has not reported a status yet counts as disconnected.
    return m_statuses.value(profile.id, Disconnected) == Connected;
}

// Reports a request that was turned down before sending. The pending table is not touched, so when
// a second request is refused as busy, the one in flight still gets its own outcome.
void EdcService::fail(const QString &edcProfileId, const QString &error)
{
    log()->warning(QStringLiteral("EdcService - Request on %1 refused: %2").arg(edcProfileId, error));
    emit paymentFailed(edcProfileId, error);
}

// The gate in front of every request: it checks the profile, then whether the terminal is free,
// blocked and of a known bank, and only then connects. Null tells the caller to stop without
// reporting again, because the refusal has been dealt with or the request waits for a detection.
// In the latter case `again` repeats the whole request later.
EdcRuntime *EdcService::prepare(const EdcProfile &profile, const QString &givenId, Operation operation,
                                const QString &notFound, const QString &connectFailed, const QString &noRoute,
                                const std::function<void()> &again)
{
    if (!profile.isUsable()) {
        fail(givenId, notFound);
        return nullptr;
    }
    // One exchange per profile at a time: m_pending holds a single entry per id, and a second
    // request would overwrite the first and take its answer. A running detection uses the terminal
    // as well and also counts as busy.
    if (m_pending.contains(profile.id) || m_autoDetections.count(profile.id)) {
        fail(profile.id, tr("EDC is busy with another request"));
        return nullptr;
    }
    // Only charges are held back. Inquiries, tests and settlements still pass, so the unknown
    // payment can be looked into from here.
    if (isCharge(operation) && m_unresolved.contains(profile.id)) {
        fail(profile.id, tr("Previous payment on %1 has an unknown outcome: check the EDC before charging again")
                             .arg(profile.name.isEmpty() ? profile.id : profile.name));
        return nullptr;
    }
    // A bank no routing row names is refused as such, without touching its port.
    static const QStringList knownBanks = {QStringLiteral("AUTO"), QStringLiteral("BCA"), QStringLiteral("BNI"),
                                           QStringLiteral("BSI"), QStringLiteral("MANDIRI"), QStringLiteral("BRI")};
    if (!knownBanks.contains(profile.bank.toUpper())) {
        fail(profile.id, noRoute);
        return nullptr;
    }
    // Detection starts only if no result and no failure is waiting. Without the second test, a
    // request repeated after a failed detection would start another search; this way it reaches
    // ensureRuntime(), gets null and reports the failed connection.
    if (profile.bank.toUpper() == QLatin1String("AUTO") && !m_detectedRuntimes.count(profile.id)
        && !m_detectionFailed.contains(profile.id)) {
        const EdcRuntime *existing = runtimeFor(profile.id, 0);
        if (!existing || !existing->connected) {
            startAutoDetection(profile, again);
            return nullptr;
        }
    }
    // connectFailed still contains its "%1", which is filled with the profile name here. That
    // branch falls through to the final return, where runtime is null as well.
    EdcRuntime *runtime = ensureRuntime(profile);
    if (!runtime)
        fail(profile.id, connectFailed.arg(profile.name));
    else if (runtime->wireless && !wirelessReady(profile, *runtime, noRoute))
        return nullptr;
    else if (refuseUnconfirmedCharge(profile, *runtime, operation))
        return nullptr;
    return runtime;
}

// The order matters: the mark is on disk before the terminal can act, and the pending entry exists
// before the call. A bank object may report a failure while still inside call(), and an outcome
// without a pending entry would be dropped.
void EdcService::send(const QString &edcId, EdcRuntime *runtime, const PendingRequest &request,
                      const std::function<void(BankTerminal *)> &call)
{
    if (isCharge(request.operation))
        writeMark(edcId, request.amount, request.operation == Operation::Qris);
    PendingRequest tagged = request;
    tagged.requestId = m_answeringRequestId; // the id of the request call running now
    m_pending.insert(edcId, tagged);
    call(runtime->terminal.get());
}

void EdcService::requestPaymentForMethod(const QString &methodName, long long amount, bool isQris)
{
    const AnswerTag tag(m_answeringRequestId, nextRequestId());
    const EdcProfile profile = resolveProfileForPaymentMethod(methodName);
    if (!profile.isUsable()) {
        // No profile was found, so the failure carries an empty id.
        fail(QString(), tr("No EDC terminal configured for payment method: %1").arg(methodName));
        return;
    }
    requestPaymentWithProfile(profile.id, amount, isQris);
}

void EdcService::requestPaymentWithProfile(const QString &edcProfileId, long long amount, bool isQris)
{
    const AnswerTag tag(m_answeringRequestId, nextRequestId());
    const EdcProfile profile = findProfileById(edcProfileId);
    // Checked only for a usable profile, so that an unknown id is reported by prepare() as not
    // found and not as a wrong amount. Zero and negative amounts stop here, before a connection is
    // made or a mark written.
    if (profile.isUsable() && amount <= 0) {
        fail(profile.id, tr("Invalid amount: %1").arg(amount));
        return;
    }
    const Operation operation = isQris ? Operation::Qris : Operation::Sale;
    // The repeat step captures its arguments by value because it may run long after this call has
    // returned. It goes through the full request again, so the profile is looked up afresh and
    // every check is repeated.
    EdcRuntime *runtime =
        prepare(profile, edcProfileId, operation, tr("EDC profile not found: %1").arg(edcProfileId),
                tr("Failed to connect to EDC: %1"), tr("Unknown bank: %1").arg(profile.bank),
                [this, edcProfileId, amount, isQris] { requestPaymentWithProfile(edcProfileId, amount, isQris); });
    if (!runtime)
        return;
    if (!runtime->terminal) {
        fail(profile.id, tr("Unknown bank: %1").arg(profile.bank));
        return;
    }
    log()->info(QStringLiteral("EdcService::requestPaymentWithProfile - %1 of Rp %2 on \"%3\" (%4)")
                    .arg(isQris ? QStringLiteral("QRIS payment") : QStringLiteral("Card sale"))
                    .arg(amount)
                    .arg(profile.name, profile.id));
    send(profile.id, runtime, {operation, amount}, [amount, isQris](BankTerminal *terminal) {
        if (isQris)
            terminal->qrisPayment(amount);
        else
            terminal->sale(amount);
    });
}

QString EdcService::noInquiryRoute(const QString &bank) const
{
    // The text quotes the bank tag, or "unknown" when that is empty.
    return tr("Inquiry QRIS belum ter-wire untuk bank '%1' (EDC profile mungkin tidak terdeteksi). "
              "Konfirmasi pembayaran customer via aplikasi bank manual.")
        .arg(bank.isEmpty() ? QStringLiteral("unknown") : bank);
}

// Asks the terminal about an earlier QRIS payment. It is allowed while the profile is blocked by
// an unknown payment, and an approved answer lifts that block.
void EdcService::inquiryQrisOnProfile(const QString &profileId, const QString &reference)
{
    const AnswerTag tag(m_answeringRequestId, nextRequestId());
    const EdcProfile profile = findProfileById(profileId);
    EdcRuntime *runtime = prepare(profile, profileId, Operation::Inquiry, tr("EDC profile not found: %1").arg(profileId),
                                  tr("Failed to connect to EDC: %1"), noInquiryRoute(profile.bank.toUpper()),
                                  [this, profileId, reference] { inquiryQrisOnProfile(profileId, reference); });
    if (!runtime)
        return;
    // The reference is checked after prepare(), so a busy or unreachable terminal is reported
    // ahead of a missing reference. Blanks around it are removed, and one made only of blanks
    // counts as missing.
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty()) {
        fail(profile.id, tr("Inquiry QRIS membutuhkan Reference Number dari transaksi QRIS sebelumnya"));
        return;
    }
    if (!runtime->terminal) {
        fail(profile.id, noInquiryRoute(runtime->detectedBank.isEmpty() ? profile.bank.toUpper()
                                                                        : runtime->detectedBank.toUpper()));
        return;
    }
    // The amount is 0 because an inquiry moves no money; it is not a charge and writes no mark.
    send(profile.id, runtime, {Operation::Inquiry, 0},
         [trimmed](BankTerminal *terminal) { terminal->qrisInquiry(trimmed); });
}

// Sends an echo test through the same path as a payment. Its outcome also arrives as
// paymentCompleted or paymentFailed, but it neither writes a mark nor lifts a block.
void EdcService::testEdcProfile(const QString &edcProfileId)
{
    const AnswerTag tag(m_answeringRequestId, nextRequestId());
    const EdcProfile profile = findProfileById(edcProfileId);
    EdcRuntime *runtime = prepare(profile, edcProfileId, Operation::Test, tr("EDC profile not found"),
                                  tr("Failed to connect to %1"), tr("Unknown bank: %1").arg(profile.bank),
                                  [this, edcProfileId] { testEdcProfile(edcProfileId); });
    if (!runtime)
        return;
    if (!runtime->terminal) {
        fail(profile.id, tr("Unknown bank: %1").arg(profile.bank));
        return;
    }
    send(profile.id, runtime, {Operation::Test, 0}, [](BankTerminal *terminal) { terminal->echoTest(); });
}

// A successful settlement does not lift the block left by an unknown payment; only an approved
// QRIS inquiry or clearUnresolvedPayment() does.
void EdcService::settleEdcProfile(const QString &edcProfileId)
{
    const AnswerTag tag(m_answeringRequestId, nextRequestId());
    const EdcProfile profile = findProfileById(edcProfileId);
    EdcRuntime *runtime =
        prepare(profile, edcProfileId, Operation::Settlement, tr("EDC profile not found"), tr("Failed to connect to %1"),
                tr("Settlement not supported for %1").arg(profile.bank),
                [this, edcProfileId] { settleEdcProfile(edcProfileId); });
    if (!runtime)
        return;
    if (!runtime->terminal) {
        fail(profile.id, tr("Settlement not supported for %1").arg(profile.bank));
        return;
    }
    send(profile.id, runtime, {Operation::Settlement, 0}, [](BankTerminal *terminal) { terminal->settlement(); });
}

void EdcService::checkPaperEdcProfile(const QString &edcProfileId)
{
    const AnswerTag tag(m_answeringRequestId, nextRequestId());
    const EdcProfile profile = findProfileById(edcProfileId);
    const QString paperOnly = tr("Check Paper is only supported on Mandiri EDC terminals");
    EdcRuntime *runtime = prepare(profile, edcProfileId, Operation::PaperCheck, tr("EDC profile not found"),
                                  tr("Failed to connect to %1"), paperOnly,
                                  [this, edcProfileId] { checkPaperEdcProfile(edcProfileId); });
    if (!runtime)
        return;
    // The detected bank goes first, so an "AUTO" profile that turned out to be a Mandiri terminal
    // is accepted. This can be judged only after prepare(), when detection has finished.
    const QString bank = runtime->detectedBank.isEmpty() ? profile.bank.toUpper() : runtime->detectedBank.toUpper();
    // The check must come before send(): a bank object without paper check ignores the call and
    // never answers, and the pending entry would keep the terminal busy.
    if (bank != QLatin1String("MANDIRI") || !runtime->terminal || !runtime->terminal->supportsCheckPaper()) {
        fail(profile.id, paperOnly);
        return;
    }
    send(profile.id, runtime, {Operation::PaperCheck, 0}, [](BankTerminal *terminal) { terminal->checkPaper(); });
}

} // namespace Tillora::Services::Cashier
