/*
 * Turns each Mandiri operation into a MandiriRequest and hands it to the queue of
 * FrameTransaction. Sales and QRIS payments go through queueCharge with their amount and its upper
 * limit, the rest through queue. What is particular to this bank, from the link to the answer
 * reader, sits in the one FrameBank given to the base class.
 */
#include "ecrlib/mandiri/mandiritransaction.h"

#include "ecrlib/mandiri/mandiriprotocol.h"

namespace EcrLib::Mandiri {

const FrameBank &MandiriTransaction::frameBank()
{
    // Static because the constructor passes it on before the object itself exists, and one table
    // serves all instances.
    static const FrameBank bank{
        QStringLiteral("MANDIRI"),
        [] { return std::unique_ptr<CommandFrameProtocol>(new MandiriProtocol); },
        &readAnswerAs<MandiriResponse>,
        &transactionTypeName,
        [](char type, char subType, const QByteArray &data) -> qint64 {
            // Reads the charged amount back out of the request: "000000150000000000005000" gives
            // 150000, as the cut at 12 leaves the second amount out. Other requests, refunds
            // included, give 0.
            if ((type == '1' || type == '<') && subType == '0')
                return data.left(MandiriRequest::AmountWidth).toLongLong();
            return 0;
        },
    };
    return bank;
}

MandiriTransaction::MandiriTransaction(IEcrTransport *transport, QObject *parent)
    : FrameTransaction(frameBank(), transport, parent)
{
}

void MandiriTransaction::sale(qint64 amount, qint64 secondAmount)
{
    // A second amount above 0 goes out in a field of its own: it must fit too.
    if (secondAmount > 0 && !accept(secondAmount, 0, MaxAmount, QStringLiteral("Amount")))
        return;
    // A refused second amount returns before this point, so nothing is queued for it.
    queueCharge(MandiriRequest::sale(amount, secondAmount), amount, MaxAmount);
}

void MandiriTransaction::voidTransaction(const QString &trace)
{
    queue(MandiriRequest::voidTransaction(trace));
}

void MandiriTransaction::settlement()
{
    queue(MandiriRequest::settlement());
}

void MandiriTransaction::echoTest()
{
    queue(MandiriRequest::echoTest());
}

void MandiriTransaction::checkPaper()
{
    queue(MandiriRequest::checkPaper());
}

void MandiriTransaction::cardInfo()
{
    queue(MandiriRequest::cardInfo());
}

void MandiriTransaction::qrisPayment(qint64 amount)
{
    // The second amount is fixed at 0, so the data holds one amount field.
    queueCharge(MandiriRequest::qrisPayment(amount, 0), amount, MaxAmount);
}

void MandiriTransaction::qrisRefund(const QString &reference)
{
    queue(MandiriRequest::qrisRefund(reference));
}

void MandiriTransaction::qrisLastTransaction()
{
    queue(MandiriRequest::qrisLastTransaction());
}

void MandiriTransaction::qrisAnyTransaction(const QString &reference)
{
    queue(MandiriRequest::qrisAnyTransaction(reference));
}

} // namespace EcrLib::Mandiri
