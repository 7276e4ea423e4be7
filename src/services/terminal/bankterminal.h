#pragma once

#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;

namespace EcrLib {
class IEcrTransport;
}

namespace Tillora::Services::Cashier {

// The bank side of one connected terminal, as the card-terminal service
// drives it: one implementation per bank protocol, each wrapping that bank's
// transaction object. Every operation queues one exchange and returns at
// once; its outcome arrives later as completed (approved or declined: check
// result.success) or failed (no usable answer). The service routes by the
// operations a bank offers, so a bank without one answers false there and
// sends nothing.
class BankTerminal : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~BankTerminal() override = default;

    // Upper-case bank tag ("BCA").
    virtual QString bank() const = 0;
    // Opens the link with the record given at creation; false when it fails.
    virtual bool connectToTerminal() = 0;
    // The thread the link must live in once connected (its bank worker); null
    // when it stays on the caller's thread.
    virtual QThread *linkThread() = 0;

    virtual void sale(qint64 amount) = 0;
    virtual void qrisPayment(qint64 amount) = 0;
    virtual void qrisInquiry(const QString &reference) = 0;
    virtual void echoTest() = 0;
    virtual void settlement() = 0;
    virtual bool supportsCheckPaper() const { return false; }
    virtual void checkPaper() {}

    // True for the failure that says the terminal never took the request (no
    // acknowledgement): a charge that failed so is known not to have happened.
    virtual bool isNotTakenFailure(const QString &error) const = 0;

    // The object for a bank tag on a closed link, configured with the record;
    // null for a bank this program cannot drive yet.
    static std::unique_ptr<BankTerminal> create(const QString &bank, EcrLib::IEcrTransport *transport,
                                                const EcrLib::EcrConfig &config);

signals:
    void completed(const EcrLib::EcrTransactionResult &result);
    void failed(const QString &error);
    void protocolLog(const QString &message);
};

} // namespace Tillora::Services::Cashier
