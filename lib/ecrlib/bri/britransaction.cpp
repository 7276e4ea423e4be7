/*
 * Supplies the BRI part of a shared transaction engine: callbacks that create the protocol, read
 * an answer, name a type and find the requested amount. The operations build a request and queue
 * it; charges also pass their amount and upper limit.
 */
#include "ecrlib/bri/britransaction.h"

#include "ecrlib/bri/briprotocol.h"

namespace EcrLib::Bri {

// Built on the first call and kept until the program ends, so all transactions share one table.
const FrameBank &BriTransaction::frameBank()
{
    static const FrameBank bank{
        QStringLiteral("BRI"),
        [] { return std::unique_ptr<CommandFrameProtocol>(new BriProtocol); },
        &readAnswerAs<BriResponse>,
        &transactionTypeName,
        [](char type, char subType, const QByteArray &data) -> qint64 {
            // Only these types start with an amount: "000000005000" gives 5000, and the second
            // amount behind it is left out. For others, such as a void, the digits would be a
            // trace number, hence 0.
            if ((type == '1' && (subType == '0' || subType == '1')) || (type == BriRequest::QrisType && subType == '8'))
                return data.left(BriRequest::AmountWidth).toLongLong();
            return 0;
        },
    };
    return bank;
}

BriTransaction::BriTransaction(IEcrTransport *transport, QObject *parent)
    : FrameTransaction(frameBank(), transport, parent)
{
}

void BriTransaction::sale(qint64 amount)
{
    queueCharge(BriRequest::sale(amount, 0), amount, MaxAmount);
}

void BriTransaction::saleInstallment(qint64 amount, const QString &plan, int tenor)
{
    // Checked before the request is built, because the tenor field has just two digits.
    if (!accept(tenor, 0, MaxTenor, QStringLiteral("Tenor")))
        return;
    queueCharge(BriRequest::saleInstallment(amount, plan, tenor, 0), amount, MaxAmount);
}

void BriTransaction::voidTransaction(const QString &trace)
{
    queue(BriRequest::voidTransaction(trace));
}

void BriTransaction::settlement()
{
    queue(BriRequest::settlement());
}

void BriTransaction::echoTest()
{
    queue(BriRequest::echoTest());
}

void BriTransaction::checkConnection()
{
    queue(BriRequest::checkConnection());
}

void BriTransaction::qrisPayment(qint64 amount)
{
    queueCharge(BriRequest::qrisPayment(amount, 0), amount, MaxAmount);
}

void BriTransaction::qrisCheckStatus(const QString &reference)
{
    queue(BriRequest::qrisCheckStatus(reference));
}

void BriTransaction::getLastTransaction()
{
    queue(BriRequest::getLastTransaction());
}

void BriTransaction::getAnyTransaction(const QString &reference)
{
    queue(BriRequest::getAnyTransaction(reference));
}

} // namespace EcrLib::Bri
