#pragma once

#include "ecrlib/bsi/bsimessage.h"
#include "ecrlib/frametransaction.h"

namespace EcrLib::Bsi {

using BsiTransactionWorker = FrameTransactionWorker;

// A connected BSI terminal (see FrameTransaction for threads, ordering and
// ownership). Failure texts begin "BSI: ". A card sale above 99,999,999 or a
// QRIS payment above 999,999,999,999 Rupiah does not fit its field and is
// refused, as is any amount of 0 or less.
class BsiTransaction final : public FrameTransaction
{
    Q_OBJECT
public:
    static constexpr qint64 MaxCardAmount = 99999999LL;
    static constexpr qint64 MaxQrisAmount = 999999999999LL;

    explicit BsiTransaction(IEcrTransport *transport, QObject *parent = nullptr);

    void executeAsync(const BsiRequest &request) { queue(request); }
    EcrTransactionResult executeSync(const BsiRequest &request) { return runSync(request); }

    void sale(qint64 amount);
    void voidTransaction(const QString &trace);
    void settlement();
    void echoTest();
    void qrisPayment(qint64 amount);
    void qrisLastTransaction();
    void qrisAnyTransaction(const QString &reference);

    static const FrameBank &frameBank();
};

} // namespace EcrLib::Bsi
