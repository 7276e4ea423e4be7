/*
 * Drives the BSI, Mandiri and BRI terminals with one template, instantiated for the transaction
 * class that the bank tag selects. Requests go straight to that class, and its signals come back
 * through the shared FrameTransaction base, so the relays are written once. Where the banks'
 * operations differ in name or arguments, the branch is chosen at compile time and a class needs
 * only its own variant.
 */
#include "services/terminal/bankterminal.h"

#include "ecrlib/bri/britransaction.h"
#include "ecrlib/bsi/bsitransaction.h"
#include "ecrlib/mandiri/mandiritransaction.h"

#include <type_traits>

namespace Tillora::Services::Cashier {

namespace {

using EcrLib::Bri::BriTransaction;
using EcrLib::Bsi::BsiTransaction;
using EcrLib::Mandiri::MandiriTransaction;

// The BSI, Mandiri and BRI serial terminals: one shape, the bank's own
// operation names picked at compile time.
template <class Transaction>
class FamilyTerminal final : public BankTerminal
{
public:
    FamilyTerminal(EcrLib::IEcrTransport *transport, const EcrLib::EcrConfig &config) : m_transaction(transport)
    {
        m_transaction.setConfig(config);
        connect(&m_transaction, &EcrLib::FrameTransaction::transactionCompleted, this, &BankTerminal::completed);
        connect(&m_transaction, &EcrLib::FrameTransaction::transactionFailed, this, &BankTerminal::failed);
        connect(&m_transaction, &EcrLib::FrameTransaction::protocolLog, this, &BankTerminal::protocolLog);
    }

    QString bank() const override { return m_transaction.bank(); }
    bool connectToTerminal() override { return m_transaction.connectToTerminal(); }
    QThread *linkThread() override { return m_transaction.workerThread(); }

    void sale(qint64 amount) override
    {
        // Mandiri's sale takes a second argument, which is fixed at 0 here; the other two take the
        // amount alone.
        if constexpr (std::is_same_v<Transaction, MandiriTransaction>)
            m_transaction.sale(amount, 0);
        else
            m_transaction.sale(amount);
    }
    void qrisPayment(qint64 amount) override { m_transaction.qrisPayment(amount); }
    void qrisInquiry(const QString &reference) override
    {
        // BRI looks a payment up with its status check, BSI and Mandiri with their any-transaction
        // query.
        if constexpr (std::is_same_v<Transaction, BriTransaction>)
            m_transaction.qrisCheckStatus(reference);
        else
            m_transaction.qrisAnyTransaction(reference);
    }
    void echoTest() override { m_transaction.echoTest(); }
    void settlement() override { m_transaction.settlement(); }
    bool supportsCheckPaper() const override { return std::is_same_v<Transaction, MandiriTransaction>; }
    void checkPaper() override
    {
        // For BSI and BRI this does nothing and no outcome follows, so callers must ask
        // supportsCheckPaper() first or they would wait forever.
        if constexpr (std::is_same_v<Transaction, MandiriTransaction>)
            m_transaction.checkPaper();
    }

    bool isNotTakenFailure(const QString &error) const override
    {
        // Reported before a byte of the request reached the terminal.
        const QString tag = m_transaction.bank() + QStringLiteral(": ");
        // The prefix follows the bank: with a bank() of "BSI" the first text is "BSI: Failed to
        // send - no ACK". The range errors are matched by their start because the rest varies.
        return error == tag + QStringLiteral("Failed to send - no ACK")
               || error.startsWith(tag + QStringLiteral("Amount out of range:"))
               || error.startsWith(tag + QStringLiteral("Tenor out of range:"));
    }

private:
    // A member, so it is destroyed (its worker thread ended) before the
    // QObject base releases this object's children.
    Transaction m_transaction;
};

} // namespace

// Tags are compared exactly, so "Bsi" gives null; the service passes them in upper case.
std::unique_ptr<BankTerminal> createFamilyTerminal(const QString &bank, EcrLib::IEcrTransport *transport,
                                                   const EcrLib::EcrConfig &config)
{
    if (bank == QLatin1String("BSI"))
        return std::make_unique<FamilyTerminal<BsiTransaction>>(transport, config);
    if (bank == QLatin1String("MANDIRI"))
        return std::make_unique<FamilyTerminal<MandiriTransaction>>(transport, config);
    if (bank == QLatin1String("BRI"))
        return std::make_unique<FamilyTerminal<BriTransaction>>(transport, config);
    return nullptr;
}

} // namespace Tillora::Services::Cashier
