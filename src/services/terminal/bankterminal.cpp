#include "services/terminal/bankterminal.h"

#include "ecrlib/bca/bcatransaction.h"

namespace Tillora::Services::Cashier {

// One per bank, each in its own bankterminal_<bank>.cpp.
std::unique_ptr<BankTerminal> createBniTerminal(EcrLib::IEcrTransport *transport, const EcrLib::EcrConfig &config);
// BSI, MANDIRI and BRI (bankterminal_family.cpp); null for any other bank.
std::unique_ptr<BankTerminal> createFamilyTerminal(const QString &bank, EcrLib::IEcrTransport *transport,
                                                   const EcrLib::EcrConfig &config);

namespace {

class BcaTerminal final : public BankTerminal
{
public:
    BcaTerminal(EcrLib::IEcrTransport *transport, const EcrLib::EcrConfig &config)
        : m_transaction(transport)
    {
        m_transaction.setConfig(config);
        connect(&m_transaction, &EcrLib::Bca::BcaTransaction::transactionCompleted, this, &BankTerminal::completed);
        connect(&m_transaction, &EcrLib::Bca::BcaTransaction::transactionFailed, this, &BankTerminal::failed);
        connect(&m_transaction, &EcrLib::Bca::BcaTransaction::protocolLog, this, &BankTerminal::protocolLog);
    }

    QString bank() const override { return QStringLiteral("BCA"); }
    bool connectToTerminal() override { return m_transaction.connectToTerminal(); }
    QThread *linkThread() override { return m_transaction.workerThread(); }
    void sale(qint64 amount) override { m_transaction.saleDebitCredit(amount); }
    void qrisPayment(qint64 amount) override { m_transaction.paymentQris(amount); }
    void qrisInquiry(const QString &reference) override { m_transaction.inquiryQris(reference); }
    void echoTest() override { m_transaction.echoTest(); }
    void settlement() override { m_transaction.settlement(); }
    bool isNotTakenFailure(const QString &error) const override
    {
        // Both are reported before a byte of the request reached the terminal.
        return error == QLatin1String("Failed to send request - no ACK from EDC")
               || error.startsWith(QLatin1String("Amount out of range:"));
    }

private:
    // A member, so it is destroyed (its worker thread ended) before the
    // QObject base releases this object's children.
    EcrLib::Bca::BcaTransaction m_transaction;
};

} // namespace

std::unique_ptr<BankTerminal> BankTerminal::create(const QString &bank, EcrLib::IEcrTransport *transport,
                                                   const EcrLib::EcrConfig &config)
{
    if (bank == QLatin1String("BCA"))
        return std::make_unique<BcaTerminal>(transport, config);
    if (bank == QLatin1String("BNI"))
        return createBniTerminal(transport, config);
    return createFamilyTerminal(bank, transport, config);
}

} // namespace Tillora::Services::Cashier
