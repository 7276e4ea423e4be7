#pragma once

#include "services/terminal/terminalpaymentservice.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Tillora::Test {

// A scripted card-terminal service for payment-screen tests. Profiles are
// routed like the real service (first profile whose bank tag occurs in the
// upper-cased method name). Each request or inquiry takes the next scripted
// answer: a failure before the call returns, an approval or failure delivered
// later (queued, with the profile id the test chooses), or silence (also when
// nothing is scripted). Everything asked is recorded.
class FakeTerminalPaymentService final : public Services::Cashier::TerminalPaymentService
{
    Q_OBJECT
public:
    struct Request
    {
        QString methodName;
        long long amount = 0;
        bool isQris = false;
    };
    struct Inquiry
    {
        QString profileId;
        QString reference;
    };

    explicit FakeTerminalPaymentService(QObject *parent = nullptr);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    void addProfile(const QString &id, const QString &bank, bool connected = true);
    // A method whose name carries no bank tag served by a profile (as a terminal set up for it).
    void routeMethod(const QString &methodName, const QString &profileId) { m_routes.insert(methodName, profileId); }
    // Changes a profile's connection and announces it like the service does.
    void setConnected(const QString &id, bool connected);
    void emitStatus(const QString &id, Status status, const QString &detail = QString());

    // Scripted answers, used in order by requests and inquiries alike.
    FakeTerminalPaymentService &failBeforeReturn(const QString &profileId, const QString &error);
    FakeTerminalPaymentService &approveLater(const EcrLib::EcrTransactionResult &result);
    FakeTerminalPaymentService &failLater(const QString &profileId, const QString &error);
    FakeTerminalPaymentService &stayQuiet();
    // Marks a profile's last payment as of unknown outcome (the service then
    // refuses payments there) when the next scripted failure is delivered.
    FakeTerminalPaymentService &markUnresolvedOnFailure(const QString &profileId);
    void setUnresolved(const QString &profileId, bool unresolved);

    // An approved result as a terminal gives it.
    static EcrLib::EcrTransactionResult approval(const QString &profileId, const QString &approvalCode,
                                                 const QString &rrn, qint64 amount);

    QList<Request> requests() const { return m_requests; }
    QList<Inquiry> inquiries() const { return m_inquiries; }
    QStringList clearedUnresolved() const { return m_cleared; }

    bool isEnabled() const override { return m_enabled; }
    Services::Cashier::EdcProfile resolveProfileForPaymentMethod(const QString &methodName) const override;
    QString resolvedBankForPaymentMethod(const QString &methodName) const override;
    bool isEdcConnectedForPaymentMethod(const QString &methodName) const override;
    void requestPaymentForMethod(const QString &methodName, long long amount, bool isQris) override;
    void inquiryQrisOnProfile(const QString &profileId, const QString &reference) override;
    bool hasUnresolvedPayment(const QString &profileId) const override { return m_unresolved.contains(profileId); }
    void clearUnresolvedPayment(const QString &profileId) override;

private:
    struct Profile
    {
        QString id;
        QString bank;
        bool connected = true;
    };
    enum class Kind { FailNow, ApproveLater, FailLater, Quiet };
    struct Answer
    {
        Kind kind = Kind::Quiet;
        QString profileId;
        QString error;
        EcrLib::EcrTransactionResult result;
    };

    void answerNext();

    bool m_enabled = true;
    QList<Profile> m_profiles;
    QList<Answer> m_script;
    QList<Request> m_requests;
    QList<Inquiry> m_inquiries;
    QSet<QString> m_unresolved;
    QSet<QString> m_unresolveOnFailure;
    QStringList m_cleared;
    QHash<QString, QString> m_routes;
};

} // namespace Tillora::Test
