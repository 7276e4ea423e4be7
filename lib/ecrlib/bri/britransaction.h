#pragma once

#include "ecrlib/bri/brimessage.h"
#include "ecrlib/frametransaction.h"

namespace EcrLib::Bri {

using BriTransactionWorker = FrameTransactionWorker;

// A connected BRI serial or TCP terminal (see FrameTransaction for threads,
// ordering and ownership). Failure texts begin "BRI: ". A charge of 0 or less
// or above 999,999,999,999 Rupiah, or an instalment tenor outside 0 to 99
// months, does not fit its field and is refused before anything is written.
class BriTransaction final : public FrameTransaction
{
    Q_OBJECT
public:
    static constexpr qint64 MaxAmount = 999999999999LL;
    static constexpr int MaxTenor = 99;

    explicit BriTransaction(IEcrTransport *transport, QObject *parent = nullptr);

    void executeAsync(const BriRequest &request) { queue(request); }
    EcrTransactionResult executeSync(const BriRequest &request) { return runSync(request); }

    void sale(qint64 amount);
    void saleInstallment(qint64 amount, const QString &plan, int tenor);
    void voidTransaction(const QString &trace);
    void settlement();
    void echoTest();
    void checkConnection();
    void qrisPayment(qint64 amount);
    void qrisCheckStatus(const QString &reference);
    void getLastTransaction();
    void getAnyTransaction(const QString &reference);

    static const FrameBank &frameBank();
};

} // namespace EcrLib::Bri
