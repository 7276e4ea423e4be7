#pragma once

#include "ecrlib/ecrtransactionresult.h"
#include "services/terminal/edcprofile.h"

#include <QObject>
#include <QString>

namespace Tillora::Services::Cashier {

// What the payment screens need of the card-terminal service: route a payment
// method to its terminal profile, start a card or QRIS payment or a QRIS status
// inquiry, and settle a payment whose outcome the terminal left unknown.
// EdcService implements it; tests put a scripted stand-in in its place.
//
// Replies are broadcast to every listener: paymentCompleted carries an
// approved result stamped with the profile id; paymentFailed carries the
// profile id (empty for a few set-up errors) and a text. A failure can be
// emitted before requestPaymentForMethod or inquiryQrisOnProfile returns.
class TerminalPaymentService : public QObject
{
    Q_OBJECT
public:
    enum Status { Disconnected = 0, Detecting = 1, Connected = 2 };
    Q_ENUM(Status)

    using QObject::QObject;
    ~TerminalPaymentService() override = default;

    // The stored switch that turns terminal payments on.
    virtual bool isEnabled() const = 0;
    // The profile whose bank tag occurs in the upper-cased method name; the
    // empty profile when none does.
    virtual EdcProfile resolveProfileForPaymentMethod(const QString &methodName) const = 0;
    // Upper-cased bank tag of that profile, empty when none.
    virtual QString resolvedBankForPaymentMethod(const QString &methodName) const = 0;
    // True when that profile's terminal is connected.
    virtual bool isEdcConnectedForPaymentMethod(const QString &methodName) const = 0;
    // Starts a card sale (or a QRIS payment) of a whole-Rupiah amount.
    virtual void requestPaymentForMethod(const QString &methodName, long long amount, bool isQris) = 0;
    // Asks a profile's terminal for the status of an earlier QRIS payment.
    virtual void inquiryQrisOnProfile(const QString &profileId, const QString &reference) = 0;

    // A profile whose last payment has an unknown outcome refuses new
    // payments until the cashier has checked the terminal and this is cleared.
    virtual bool hasUnresolvedPayment(const QString &profileId) const = 0;
    virtual void clearUnresolvedPayment(const QString &profileId) = 0;

    // An approved result ("00") of a whole-Rupiah amount, as a terminal slip shows it.
    static EcrLib::EcrTransactionResult approvedResult(const QString &profileId, const QString &approvalCode,
                                                       const QString &rrn, qint64 amount)
    {
        EcrLib::EcrTransactionResult result;
        result.success = true;
        result.responseCode = QStringLiteral("00");
        result.approvalCode = approvalCode;
        result.rrn = rrn;
        result.amount = amount;
        result.edcProfileId = profileId;
        return result;
    }

signals:
    void paymentCompleted(const EcrLib::EcrTransactionResult &result);
    void paymentFailed(const QString &edcProfileId, const QString &error);
    void profileStatusChanged(const QString &edcId, Tillora::Services::Cashier::TerminalPaymentService::Status status,
                              const QString &detail);
};

} // namespace Tillora::Services::Cashier
