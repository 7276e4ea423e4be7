#pragma once

#include "ecrlib/frametransaction.h"
#include "ecrlib/mandiri/mandirimessage.h"

namespace EcrLib::Mandiri {

using MandiriTransactionWorker = FrameTransactionWorker;

// A connected Mandiri terminal (see FrameTransaction for threads, ordering
// and ownership). Failure texts begin "MANDIRI: ". The only bank with a paper
// check. A sale or QRIS payment of 0 or less or above 999,999,999,999 Rupiah
// (12 digits) is refused before anything is written.
class MandiriTransaction final : public FrameTransaction
{
    Q_OBJECT
public:
    static constexpr qint64 MaxAmount = 999999999999LL;

    explicit MandiriTransaction(IEcrTransport *transport, QObject *parent = nullptr);

    void executeAsync(const MandiriRequest &request) { queue(request); }
    EcrTransactionResult executeSync(const MandiriRequest &request) { return runSync(request); }

    void sale(qint64 amount, qint64 secondAmount);
    void voidTransaction(const QString &trace);
    void settlement();
    void echoTest();
    void checkPaper();
    void cardInfo();
    void qrisPayment(qint64 amount);
    void qrisRefund(const QString &reference);
    void qrisLastTransaction();
    void qrisAnyTransaction(const QString &reference);

    static const FrameBank &frameBank();
};

} // namespace EcrLib::Mandiri
