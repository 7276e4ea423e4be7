/*
 * Drives a BNI terminal through the interface the card-terminal service uses, by handing each
 * request straight to the bank's own transaction object. The three signals of that object are
 * relayed as they come, so an approval, a decline or a failure text reaches the service unchanged.
 * The object is configured and connected to the relays at construction, before connectToTerminal()
 * or a request can run.
 */
#include "services/terminal/bankterminal.h"

#include "ecrlib/bni/bnitransaction.h"

namespace Tillora::Services::Cashier {

namespace {

class BniTerminal final : public BankTerminal
{
public:
    BniTerminal(EcrLib::IEcrTransport *transport, const EcrLib::EcrConfig &config) : m_transaction(transport)
    {
        m_transaction.setConfig(config);
        connect(&m_transaction, &EcrLib::Bni::BniTransaction::transactionCompleted, this, &BankTerminal::completed);
        connect(&m_transaction, &EcrLib::Bni::BniTransaction::transactionFailed, this, &BankTerminal::failed);
        connect(&m_transaction, &EcrLib::Bni::BniTransaction::protocolLog, this, &BankTerminal::protocolLog);
    }

    QString bank() const override { return QStringLiteral("BNI"); }
    bool connectToTerminal() override { return m_transaction.connectToTerminal(); }
    QThread *linkThread() override { return m_transaction.workerThread(); }
    void sale(qint64 amount) override { m_transaction.sale(amount); }
    void qrisPayment(qint64 amount) override { m_transaction.generateAndCheckQris(amount); }
    void qrisInquiry(const QString &reference) override { m_transaction.checkPaymentQris(reference); }
    void echoTest() override { m_transaction.echoTest(); }
    void settlement() override { m_transaction.settlement(); }
    // The texts must match the transaction object's wording: the missing acknowledgement as a
    // whole, the range error by its start, since the rest varies. A charge failure not recognised
    // here counts as an unknown outcome and blocks further charges.
    bool isNotTakenFailure(const QString &error) const override
    {
        // Both are reported before a byte of the request reached the terminal.
        return error == QLatin1String("BNI: Failed to send - no ACK")
               || error.startsWith(QLatin1String("BNI: Amount out of range:"));
    }

private:
    // A member, so it is destroyed (its worker thread ended) before the
    // QObject base releases this object's children.
    EcrLib::Bni::BniTransaction m_transaction;
};

} // namespace

std::unique_ptr<BankTerminal> createBniTerminal(EcrLib::IEcrTransport *transport, const EcrLib::EcrConfig &config)
{
    return std::make_unique<BniTerminal>(transport, config);
}

} // namespace Tillora::Services::Cashier
