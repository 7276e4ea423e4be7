#include "services/cashier/edcservice.h"

#include "ecrlib/detection/bankdetector.h"
#include "ecrlib/iecrtransport.h"
#include "services/cashier/edcprofile.h"
#include "utils/logger.h"

#include <algorithm>

namespace Tillora::Services::Cashier {

namespace {
Utils::Logger *log() { return Utils::Logger::instance(); }
} // namespace

QString EdcService::detectBank(const EdcProfile &profile, EcrLib::IEcrTransport *transport,
                               const EcrLib::EcrConfig &config)
{
    emitProfileStatus(profile.id, Detecting, QString());
    if (!transport->open(config)) {
        emitProfileStatus(profile.id, Disconnected, tr("Auto-detect: failed to open %1").arg(profile.port));
        return QString();
    }
    EcrLib::Detection::BankDetector detector;
    const QString tag = profile.id.left(8);
    connect(&detector, &EcrLib::Detection::BankDetector::detectionProgress, this, [this, tag](const QString &step) {
        emit protocolLog(QStringLiteral("[AUTO %1] probing %2...").arg(tag, step));
    });
    // Blocks this thread for the probes; the link's reads are bounded.
    const EcrLib::Detection::BankDetector::Result result = detector.detect(transport);
    transport->close();

    if (result.bank.isEmpty()) {
        log()->warning(QStringLiteral("EdcService::detectBank - No bank answered on \"%1\" (%2)").arg(profile.name, profile.id));
        emitProfileStatus(profile.id, Disconnected, tr("Auto-detect failed: no bank responded to echo"));
        return QString();
    }
    log()->info(QStringLiteral("EdcService::detectBank - \"%1\" (%2) answers as %3").arg(profile.name, profile.id, result.bank));
    return result.bank;
}

bool EdcService::refuseUnconfirmedCharge(const EdcProfile &profile, const EdcRuntime &runtime, Operation operation)
{
    // A BRI terminal answers the family's echo as a BSI one does but reads a
    // charge's amount differently: only the profile's own bank may charge.
    // A discovered profile's bank is what detection found.
    const bool discovered = std::any_of(m_discoveredProfiles.cbegin(), m_discoveredProfiles.cend(),
                                        [&profile](const EdcProfile &p) { return p.id == profile.id; });
    const QString detected = discovered ? profile.bank : runtime.detectedBank;
    if (!isCharge(operation) || detected.toUpper() != QLatin1String("BSI"))
        return false;
    fail(profile.id, tr("EDC bank not confirmed: set the bank of %1 in its profile").arg(profile.name));
    return true;
}

} // namespace Tillora::Services::Cashier
