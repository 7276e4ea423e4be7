// EdcService: the standing links of BRI wireless terminals.
#include "ecrlib/ecrsignature.h"
#include "services/terminal/briwirelessterminal.h"
#include "services/terminal/edcservice.h"
#include "utils/logger.h"

#include <QFile>

namespace Tillora::Services::Cashier {

// Builds a new runtime on each call, wires its signals, stores it under the profile id and only
// then opens the link. m_runtimes owns what is returned, and an entry already stored under that id
// is replaced. Null means the signing key could not be read; a returned runtime may still be
// unconnected, which wirelessReady checks before a request goes out.
EdcRuntime *EdcService::ensureWirelessRuntime(const EdcProfile &profile)
{
    Utils::Logger *log = Utils::Logger::instance();
    const QString id = profile.id;
    QString why;
    QByteArray pem = EcrLib::EcrSignature::readSigningKey(profile.private_key_path, &why);
    if (pem.isEmpty()) {
        log->warning(QStringLiteral("EdcService::ensureWirelessRuntime - Private key of \"%1\" (%2) unusable: %3 (%4)")
                         .arg(profile.name, id, profile.private_key_path, why));
        emitProfileStatus(id, Disconnected, tr("Private key tidak terbaca: %1").arg(profile.private_key_path));
        return nullptr;
    }

    const EcrLib::EcrConfig config = buildEcrConfig(profile);
    auto runtime = std::make_unique<EdcRuntime>();
    // Tells this runtime from an earlier one of the same profile: the handlers below look it up by
    // id and serial, and do nothing when no such runtime is found.
    runtime->serial = m_nextSerial++;
    runtime->wireless = true;
    const quint64 serial = runtime->serial;
    auto owned = std::make_unique<BriWirelessTerminal>(config, pem);
    // Overwrites this function's copy of the key. It has to follow the construction above, which
    // still reads it.
    pem.fill('\0');
    BriWirelessTerminal *terminal = owned.get();
    runtime->terminal = std::move(owned);
    EcrLib::Bri::BriWirelessClient *client = terminal->client();

    // The POS registers on every connection; only then does it take requests.
    connect(client, &EcrLib::WebSocketEcrClient::connected, this, [this, id, serial, client, config] {
        // An open socket is not enough to be ready, so the status stays at Detecting and connected
        // stays unset until registrationDone arrives.
        if (!runtimeFor(id, serial))
            return;
        client->registerPos(config.posId, config.mid);
        emitProfileStatus(id, Detecting, tr("Registrasi POS…"));
    });
    connect(client, &EcrLib::Bri::BriWirelessClient::registrationDone, this, [this, id, serial] {
        EdcRuntime *runtime = runtimeFor(id, serial);
        if (!runtime)
            return;
        // The one place here that sets the flag, so requests pass only after the POS has
        // registered.
        runtime->connected = true;
        Utils::Logger::instance()->info(QStringLiteral("EdcService - BRI wireless terminal %1 registered").arg(id));
        emitProfileStatus(id, Connected, QStringLiteral("BRI"));
    });
    connect(client, &EcrLib::WebSocketEcrClient::disconnected, this, [this, id, serial] {
        EdcRuntime *runtime = runtimeFor(id, serial);
        if (!runtime)
            return;
        // Only the flag drops; the runtime and its handlers stay, so the next connected signal
        // registers the POS again and the flag returns with registrationDone.
        runtime->connected = false;
        Utils::Logger::instance()->warning(
            QStringLiteral("EdcService - BRI wireless link of %1 lost; it reconnects by itself").arg(id));
        emitProfileStatus(id, Disconnected, tr("Koneksi terputus — reconnect otomatis"));
    });
    connect(client, &EcrLib::WebSocketEcrClient::errorOccurred, this,
            [this](const QString &error) { emit protocolLog(QStringLiteral("[BRI wireless] %1").arg(error)); });
    connect(terminal, &BankTerminal::completed, this,
            [this, id, serial](const EcrLib::EcrTransactionResult &result) { onTransactionCompleted(id, serial, result); });
    connect(terminal, &BankTerminal::failed, this,
            [this, id, serial](const QString &error) { onTransactionFailed(id, serial, error); });
    connect(terminal, &BankTerminal::protocolLog, this, &EdcService::protocolLog);

    EdcRuntime *stored = runtime.get();
    // Stored before connectToTerminal, because signals raised while connecting look the runtime up
    // here and would otherwise be dropped.
    m_runtimes[id] = std::move(runtime);
    emitProfileStatus(id, Detecting, tr("Menghubungkan…"));
    if (!terminal->connectToTerminal()) {
        // The runtime stays (not connected): requests are refused until a
        // save gives the profile a usable address.
        log->warning(QStringLiteral("EdcService::ensureWirelessRuntime - Link of \"%1\" (%2) refused: %3")
                         .arg(profile.name, id, terminal->openError()));
        emitProfileStatus(id, Disconnected, terminal->openError());
    }
    return stored;
}

// Reports the reason through fail() when it returns false. The bank is tested first, so a profile
// of another bank gets the caller's noRoute text even while its link is down; "bri" in lower case
// is accepted.
bool EdcService::wirelessReady(const EdcProfile &profile, const EdcRuntime &runtime, const QString &noRoute)
{
    // Only a BRI profile has a routing row for the wireless link.
    if (profile.bank.toUpper() != QLatin1String("BRI")) {
        fail(profile.id, noRoute);
        return false;
    }
    if (!runtime.connected) {
        fail(profile.id, tr("EDC BRI wireless belum terhubung — menunggu koneksi vendor"));
        return false;
    }
    return true;
}

} // namespace Tillora::Services::Cashier
