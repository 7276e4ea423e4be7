/*
 * Plays the terminal service from a script, so a test decides how each payment or inquiry ends.
 * Tests queue answers through the chainable methods; a request that gets past the routing and
 * unresolved checks, or any inquiry, takes one answer from the front of that shared queue. Results
 * come back as signals, either inside the call or through the event loop. The set of unresolved
 * profiles ties the calls together: a failure can add a profile to it, and payments there are then
 * refused until it is removed.
 */
#include "faketerminalpaymentservice.h"

#include <QMetaObject>
#include <QPointer>

namespace Tillora::Test {

using Services::Cashier::EdcProfile;

FakeTerminalPaymentService::FakeTerminalPaymentService(QObject *parent)
    : TerminalPaymentService(parent)
{
}

void FakeTerminalPaymentService::addProfile(const QString &id, const QString &bank, bool connected)
{
    m_profiles.append({id, bank, connected});
}

// The stored flag changes before the signal goes out, so a slot that asks for the connection state
// already sees the new one. An id that matches no profile changes nothing but is still announced.
void FakeTerminalPaymentService::setConnected(const QString &id, bool connected)
{
    for (Profile &profile : m_profiles) {
        if (profile.id == id)
            profile.connected = connected;
    }
    emitStatus(id, connected ? Connected : Disconnected, connected ? QString() : QStringLiteral("Link lost"));
}

void FakeTerminalPaymentService::emitStatus(const QString &id, Status status, const QString &detail)
{
    emit profileStatusChanged(id, status, detail);
}

FakeTerminalPaymentService &FakeTerminalPaymentService::failBeforeReturn(const QString &profileId,
                                                                          const QString &error)
{
    m_script.append({Kind::FailNow, profileId, error, {}});
    return *this;
}

// The profile id is copied from the result for the queue entry; the completion signal carries only
// the result itself.
FakeTerminalPaymentService &FakeTerminalPaymentService::approveLater(const EcrLib::EcrTransactionResult &result)
{
    m_script.append({Kind::ApproveLater, result.edcProfileId, QString(), result});
    return *this;
}

FakeTerminalPaymentService &FakeTerminalPaymentService::failLater(const QString &profileId, const QString &error)
{
    m_script.append({Kind::FailLater, profileId, error, {}});
    return *this;
}

FakeTerminalPaymentService &FakeTerminalPaymentService::stayQuiet()
{
    m_script.append({Kind::Quiet, QString(), QString(), {}});
    return *this;
}

// The mark waits for a failure scripted with this same profile id and is used up by it; failures
// for other profiles leave it in place.
FakeTerminalPaymentService &FakeTerminalPaymentService::markUnresolvedOnFailure(const QString &profileId)
{
    m_unresolveOnFailure.insert(profileId);
    return *this;
}

void FakeTerminalPaymentService::setUnresolved(const QString &profileId, bool unresolved)
{
    if (unresolved)
        m_unresolved.insert(profileId);
    else
        m_unresolved.remove(profileId);
}

EcrLib::EcrTransactionResult FakeTerminalPaymentService::approval(const QString &profileId,
                                                                  const QString &approvalCode, const QString &rrn,
                                                                  qint64 amount)
{
    return approvedResult(profileId, approvalCode, rrn, amount);
}

EdcProfile FakeTerminalPaymentService::resolveProfileForPaymentMethod(const QString &methodName) const
{
    const QString upper = methodName.toUpper();
    if (upper.isEmpty())
        return EdcProfile();
    // An explicit route wins over the bank tag and must match the method name exactly, case
    // included. If the routed id has no profile, the search falls through to the tags.
    if (m_routes.contains(methodName)) {
        for (const Profile &profile : m_profiles) {
            if (profile.id == m_routes.value(methodName))
                return EdcProfile{profile.id, QStringLiteral("EDC %1").arg(profile.bank), profile.bank};
        }
    }
    // The first added match wins: with tags "AB" then "ABC", the method "Debit abc" resolves to
    // "AB". An empty tag would match every name, so it is skipped; an "AUTO" profile is reached
    // only by a route.
    for (const Profile &profile : m_profiles) {
        const QString bank = profile.bank.toUpper();
        if (!bank.isEmpty() && bank != QLatin1String("AUTO") && upper.contains(bank))
            return EdcProfile{profile.id, QStringLiteral("EDC %1").arg(profile.bank), profile.bank};
    }
    return EdcProfile();
}

QString FakeTerminalPaymentService::resolvedBankForPaymentMethod(const QString &methodName) const
{
    const EdcProfile profile = resolveProfileForPaymentMethod(methodName);
    return profile.isUsable() ? profile.bank.toUpper() : QString();
}

bool FakeTerminalPaymentService::isEdcConnectedForPaymentMethod(const QString &methodName) const
{
    const EdcProfile profile = resolveProfileForPaymentMethod(methodName);
    for (const Profile &p : m_profiles) {
        if (profile.isUsable() && p.id == profile.id)
            return p.connected;
    }
    return false;
}

// Refused requests are recorded too, but they fail before the call returns and leave the script
// untouched, so the next accepted request gets that answer.
void FakeTerminalPaymentService::requestPaymentForMethod(const QString &methodName, long long amount, bool isQris)
{
    m_requests.append({methodName, amount, isQris});
    const EdcProfile profile = resolveProfileForPaymentMethod(methodName);
    if (!profile.isUsable()) {
        emit paymentFailed(QString(),
                           QStringLiteral("No EDC terminal configured for payment method: %1").arg(methodName));
        return;
    }
    if (m_unresolved.contains(profile.id)) {
        emit paymentFailed(profile.id, QStringLiteral("Previous payment on %1 has an unknown outcome: check the EDC "
                                                      "before charging again")
                                           .arg(profile.name));
        return;
    }
    answerNext();
}

// Unlike a payment, an inquiry is not held back by an unresolved profile. The answer carries the
// scripted profile id, not the one asked about.
void FakeTerminalPaymentService::inquiryQrisOnProfile(const QString &profileId, const QString &reference)
{
    m_inquiries.append({profileId, reference});
    answerNext();
}

void FakeTerminalPaymentService::clearUnresolvedPayment(const QString &profileId)
{
    m_cleared.append(profileId);
    m_unresolved.remove(profileId);
}

void FakeTerminalPaymentService::answerNext()
{
    if (m_script.isEmpty())
        return;
    // The answer leaves the queue before any signal, so a slot that starts another request gets
    // the next one.
    const Answer answer = m_script.takeFirst();
    // Captures a copy because a queued failure runs after this function has returned. The profile
    // becomes unresolved at delivery, just before the signal, so slots already see it blocked.
    auto fail = [this, answer] {
        if (m_unresolveOnFailure.remove(answer.profileId))
            m_unresolved.insert(answer.profileId);
        emit paymentFailed(answer.profileId, answer.error);
    };
    switch (answer.kind) {
    case Kind::FailNow:
        fail();
        break;
    case Kind::ApproveLater:
        // Needs a running event loop; with this object as context, the call is dropped if the
        // service is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, answer] { emit paymentCompleted(answer.result); }, Qt::QueuedConnection);
        break;
    case Kind::FailLater:
        QMetaObject::invokeMethod(this, fail, Qt::QueuedConnection);
        break;
    case Kind::Quiet:
        break;
    }
}

} // namespace Tillora::Test
