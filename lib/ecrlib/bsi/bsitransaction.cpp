/*
 * Binds the shared frame transaction to BSI. frameBank() supplies the tag, the link factory, the
 * answer reader, the type names and a function that recovers the amount from request data; the
 * constructor hands this to FrameTransaction. Each operation then builds a BsiRequest and queues
 * it, the two charges adding the amount and the limit their field width sets.
 */
#include "ecrlib/bsi/bsitransaction.h"

#include "ecrlib/bsi/bsiprotocol.h"

namespace EcrLib::Bsi {

const FrameBank &BsiTransaction::frameBank()
{
    static const FrameBank bank{
        QStringLiteral("BSI"),
        [] { return std::unique_ptr<CommandFrameProtocol>(new BsiProtocol); },
        &readAnswerAs<BsiResponse>,
        &transactionTypeName,
        [](char type, char subType, const QByteArray &data) -> qint64 {
            // Only the first amount is read back: a sale of 1500 starts with "00001500", so the
            // left 8 characters give 1500. The widths must match those used by the request
            // builders.
            if (type == '1' && subType == '0')
                return data.left(BsiRequest::CardAmountWidth).toLongLong();
            if (type == '<' && subType == '0')
                return data.left(BsiRequest::QrisAmountWidth).toLongLong();
            return 0;
        },
    };
    return bank;
}

BsiTransaction::BsiTransaction(IEcrTransport *transport, QObject *parent)
    : FrameTransaction(frameBank(), transport, parent)
{
}

void BsiTransaction::sale(qint64 amount)
{
    queueCharge(BsiRequest::sale(amount, 0), amount, MaxCardAmount);
}

void BsiTransaction::voidTransaction(const QString &trace)
{
    queue(BsiRequest::voidTransaction(trace));
}

void BsiTransaction::settlement()
{
    queue(BsiRequest::settlement());
}

void BsiTransaction::echoTest()
{
    queue(BsiRequest::echoTest());
}

void BsiTransaction::qrisPayment(qint64 amount)
{
    queueCharge(BsiRequest::qrisPayment(amount, 0), amount, MaxQrisAmount);
}

void BsiTransaction::qrisLastTransaction()
{
    queue(BsiRequest::qrisLastTransaction());
}

void BsiTransaction::qrisAnyTransaction(const QString &reference)
{
    queue(BsiRequest::qrisAnyTransaction(reference));
}

} // namespace EcrLib::Bsi
