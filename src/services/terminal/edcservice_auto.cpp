/*
 * Finds out by probing which bank a terminal answers for, then replays the request that had to
 * wait for it. startAutoDetection parks the profile, its link and the retry callback in
 * m_autoDetections under the profile id and lets a worker thread probe. finishAutoDetection takes
 * the entry out, puts the outcome in m_detectedRuntimes or m_detectionFailed, runs the callback
 * and then erases both. refuseUnconfirmedCharge later uses the detected bank to stop charges that
 * need a bank set by hand.
 */
#include "services/terminal/edcservice.h"

#include "ecrlib/detection/bankdetector.h"
#include "ecrlib/detection/detectionthread.h"
#include "ecrlib/iecrtransport.h"
#include "services/terminal/edcprofile.h"
#include "utils/logger.h"

#include <algorithm>

namespace Tillora::Services::Cashier {

namespace {
Utils::Logger *log() { return Utils::Logger::instance(); }
} // namespace

quint64 EdcService::nextRequestId()
{
    // A pending resume id is handed out once and zeroed, so a replayed request keeps its first
    // number. With the last id at 7 and 5 resuming, two calls return 5 and then 8.
    if (m_resumingRequestId == 0)
        return ++m_lastRequestId;
    const quint64 id = m_resumingRequestId;
    m_resumingRequestId = 0;
    return id;
}

void EdcService::startAutoDetection(const EdcProfile &profile, const std::function<void()> &again)
{
    emitProfileStatus(profile.id, Detecting, QString());
    auto detection = std::make_unique<AutoDetection>();
    detection->profile = profile;
    detection->again = again;
    detection->requestId = m_answeringRequestId;
    detection->runtime = newWiredRuntime(profile);
    detection->job = std::make_unique<EcrLib::Detection::DetectionThread>(detection->runtime->transport.get(),
                                                                          buildEcrConfig(profile));
    // Everything needed later is read before the move below, which leaves detection null.
    const QString id = profile.id;
    const QString tag = id.left(8);
    const quint64 serial = detection->runtime->serial;
    EcrLib::Detection::DetectionThread *job = detection->job.get();
    m_autoDetections[id] = std::move(detection);
    // The probes run on the job's thread; this one keeps taking events.
    job->start(
        this, [this, tag](const QString &step) { emit protocolLog(QStringLiteral("[AUTO %1] probing %2...").arg(tag, step)); },
        [this, id, serial](bool opened, const EcrLib::Detection::BankDetector::Result &result) {
            finishAutoDetection(id, serial, opened, result);
        });
}

void EdcService::finishAutoDetection(const QString &edcId, quint64 serial, bool opened,
                                     const EcrLib::Detection::BankDetector::Result &result)
{
    // An outcome whose entry is gone, or was replaced by a detection with another serial, is
    // ignored.
    const auto it = m_autoDetections.find(edcId);
    if (it == m_autoDetections.end() || it->second->runtime->serial != serial)
        return;
    std::unique_ptr<AutoDetection> detection = std::move(it->second);
    m_autoDetections.erase(it);
    // The job points at the runtime's transport, so it has to go before that runtime is moved on
    // or destroyed.
    detection->job.reset(); // its thread has ended; the link is back here, closed
    const EdcProfile &profile = detection->profile;

    if (!opened) {
        emitProfileStatus(edcId, Disconnected, tr("Auto-detect: failed to open %1").arg(profile.port));
        m_detectionFailed.insert(edcId);
    } else if (result.bank.isEmpty()) {
        log()->warning(QStringLiteral("EdcService::detectBank - No bank answered on \"%1\" (%2)").arg(profile.name, profile.id));
        emitProfileStatus(edcId, Disconnected, tr("Auto-detect failed: no bank responded to echo"));
        m_detectionFailed.insert(edcId);
    } else {
        log()->info(QStringLiteral("EdcService::detectBank - \"%1\" (%2) answers as %3").arg(profile.name, profile.id, result.bank));
        // A profile whose link changed meanwhile is detected again by the request.
        if (findProfileById(edcId).sameConnectionAs(profile)) {
            detection->runtime->detectedBank = result.bank;
            m_detectedRuntimes[edcId] = std::move(detection->runtime);
        }
    }

    // Set just around the callback: zeroing it afterwards keeps an unused number from reaching the
    // next unrelated request.
    m_resumingRequestId = detection->requestId;
    detection->again();
    m_resumingRequestId = 0;
    m_detectedRuntimes.erase(edcId);
    m_detectionFailed.remove(edcId);
}

bool EdcService::refuseUnconfirmedCharge(const EdcProfile &profile, const EdcRuntime &runtime, Operation operation)
{
    // A BRI terminal answers the family's echo as a BSI one does but reads a
    // charge's amount differently: only the profile's own bank may charge.
    // A discovered profile's bank is what detection found.
    const bool discovered = std::any_of(m_discoveredProfiles.cbegin(), m_discoveredProfiles.cend(),
                                        [&profile](const EdcProfile &p) { return p.id == profile.id; });
    // Case is ignored, so "bsi" counts too. An operation that is not a charge passes with any
    // bank.
    const QString detected = discovered ? profile.bank : runtime.detectedBank;
    if (!isCharge(operation) || detected.toUpper() != QLatin1String("BSI"))
        return false;
    fail(profile.id, tr("EDC bank not confirmed: set the bank of %1 in its profile").arg(profile.name));
    return true;
}

} // namespace Tillora::Services::Cashier
