/*
 * Tracks the one submission that a sale must not lose while its outcome is open. beginSubmission
 * holds a copy, settle decides after a failure whether it stays held, and pendingRecord stores it
 * as JSON that readHeld checks before restoreHeld puts it back. A flag beside it marks a
 * submission kept from a dialog's approval, and dropDialogApproval lets go of no other kind.
 */
#include "ui/widgets/cashier/sale.h"

#include <utility>

namespace Tillora::UI::Widgets::Cashier {

void Sale::releaseHeld()
{
    m_held.reset();
}

void Sale::beginSubmission(const SaleSubmission &submission)
{
    m_submitting = submission;
    SaleSubmission inFlight = submission;
    // From here on the sale may have gone out, so the held copy turns Unknown and completesOnF2 no
    // longer accepts more lines for it.
    if (inFlight.outcome == Outcome::NotRecorded)
        inFlight.outcome = Outcome::Unknown;
    m_held = inFlight; // the sale as paid replaces what a dialog kept at the approval
    m_approvalKeptInDialog = false;
}

Sale::Settled Sale::settle(const SaleSubmission &submission, Failure failure)
{
    SaleSubmission kept = submission;
    // NumberTaken outranks Unknown: a submission already marked so keeps that mark when a later
    // try ends with an unknown outcome.
    if (failure == Failure::OutcomeUnknown && kept.outcome != Outcome::NumberTaken)
        kept.outcome = Outcome::Unknown;
    else if (failure == Failure::NumberTaken)
        kept.outcome = Outcome::NumberTaken;
    if (!kept.mustBeKept()) {
        if (!m_held)
            return Settled::Open;
        m_held.reset();
        m_approvalKeptInDialog = false;
        return Settled::Released;
    }
    m_held = kept;
    m_approvalKeptInDialog = false;
    return Settled::Kept;
}

bool Sale::keepDialogApproval(const SaleSubmission &submission)
{
    m_held = submission;
    // True only for the first approval since the flag was cleared; later ones replace the
    // submission and return false.
    return !std::exchange(m_approvalKeptInDialog, true);
}

bool Sale::dropDialogApproval()
{
    if (!std::exchange(m_approvalKeptInDialog, false))
        return false;
    m_held.reset();
    return true;
}

bool Sale::completesOnF2() const
{
    // A sale that went out is resent exactly as it went; only one never sent may get more lines.
    return m_held && m_held->outcome == Outcome::NotRecorded && m_held->paymentsShort();
}

std::optional<SaleSubmission> Sale::readHeld(const QJsonObject &held, QString *problem)
{
    std::optional<SaleSubmission> submission = SaleSubmission::fromStoredJson(held, problem);
    if (submission && !submission->mustBeKept()) {
        if (problem)
            *problem = QStringLiteral("a kept sale without a terminal approval or an open outcome");
        return std::nullopt;
    }
    return submission;
}

void Sale::restoreHeld(const SaleSubmission &submission)
{
    m_number = submission.number;
    m_held = submission;
    m_approvalKeptInDialog = false;
}

PendingSaleWriter::Sale Sale::pendingRecord(int customerId, const QString &customerName, const QString &createdAt,
                                            Services::Cashier::CartService::Snapshot cart) const
{
    return PendingSaleWriter::Sale{
        customerId, customerName, {}, m_number, createdAt, m_held ? m_held->toStoredJson() : QJsonObject(),
        std::move(cart),
    };
}

} // namespace Tillora::UI::Widgets::Cashier
