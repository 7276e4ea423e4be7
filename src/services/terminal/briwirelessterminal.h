#pragma once

#include "ecrlib/bri/briwirelessclient.h"
#include "ecrlib/bri/briwirelesstransaction.h"
#include "services/terminal/bankterminal.h"

#include <QTimer>

namespace Tillora::Services::Cashier {

// A BRI wireless terminal as the card-terminal service drives it: the signed
// link to the vendor's service and the transaction object on it, with the
// wait for each answer (the record's response time). An answer that does
// not come in time fails the request with the transaction id to check; if
// it comes later it is audited as stray and completes nothing.
class BriWirelessTerminal final : public BankTerminal
{
    Q_OBJECT
public:
    // `privateKeyPem` goes to the link only.
    BriWirelessTerminal(const EcrLib::EcrConfig &config, const QByteArray &privateKeyPem, QObject *parent = nullptr);
    ~BriWirelessTerminal() override;

    QString bank() const override { return QStringLiteral("BRI"); }
    // Starts the standing link; false when the URL was refused (openError() says why).
    bool connectToTerminal() override;
    QThread *linkThread() override { return nullptr; }
    QString openError() const { return m_openError; }

    void sale(qint64 amount) override;
    void qrisPayment(qint64 amount) override;
    // Ten or more digits: a QRIS reference; anything else: a transaction id.
    void qrisInquiry(const QString &reference) override;
    void echoTest() override;
    void settlement() override;
    bool isNotTakenFailure(const QString &error) const override;

    EcrLib::Bri::BriWirelessClient *client() { return &m_client; }
    EcrLib::Bri::BriWirelessTransaction *transaction() { return &m_transaction; }

private:
    void run(const QString &type, bool charge, const std::function<void()> &call);
    void onAnswerTimeout();

    EcrLib::EcrConfig m_config;
    QByteArray m_privateKeyPem;
    QString m_openError;
    QString m_waitingType; // transaction type of the request in flight
    bool m_waitingCharge = false;
    // Declared in this order so the transaction object goes before its link.
    EcrLib::Bri::BriWirelessClient m_client;
    EcrLib::Bri::BriWirelessTransaction m_transaction;
    QTimer m_answerTimer;
};

} // namespace Tillora::Services::Cashier
