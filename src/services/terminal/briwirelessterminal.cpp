/*
 * Runs requests to a BRI wireless terminal over a standing link and limits the wait for each
 * answer. Every request goes through run(), which notes its type, starts the answer timer and then
 * sends. The transaction object's answer stops the timer and is relayed; if the timer fires first,
 * the request is abandoned and reported as failed. The noted type and charge flag describe one
 * request at a time, so a caller must wait for an outcome before sending again.
 */
#include "services/terminal/briwirelessterminal.h"

#include "ecrlib/ecrlogger.h"

#include <QRegularExpression>

namespace Tillora::Services::Cashier {

BriWirelessTerminal::BriWirelessTerminal(const EcrLib::EcrConfig &config, const QByteArray &privateKeyPem,
                                         QObject *parent)
    : BankTerminal(parent)
    , m_config(config)
    , m_privateKeyPem(privateKeyPem)
    , m_transaction(&m_client)
{
    m_transaction.setConfig(config);
    m_transaction.setEdcId(config.edcId);
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &BriWirelessTerminal::onAnswerTimeout);
    connect(&m_transaction, &EcrLib::Bri::BriWirelessTransaction::transactionCompleted, this,
            [this](const EcrLib::EcrTransactionResult &result) {
                // Stopped before the emit: a listener may start the next request from inside the
                // signal, and stopping afterwards would end that request's timer.
                m_answerTimer.stop();
                emit completed(result);
            });
    connect(&m_transaction, &EcrLib::Bri::BriWirelessTransaction::transactionFailed, this, [this](const QString &error) {
        m_answerTimer.stop();
        emit failed(error);
    });
    connect(&m_transaction, &EcrLib::Bri::BriWirelessTransaction::protocolLog, this, &BankTerminal::protocolLog);
}

BriWirelessTerminal::~BriWirelessTerminal() { m_privateKeyPem.fill('\0'); }

bool BriWirelessTerminal::connectToTerminal()
{
    // Collects the error reported while open() runs. The lambda holds a reference to this local
    // text, so it must be disconnected before the function returns.
    QString refusal;
    const QMetaObject::Connection watch =
        connect(&m_client, &EcrLib::WebSocketEcrClient::errorOccurred, this, [&refusal](const QString &e) { refusal = e; });
    const bool started = m_client.open(m_config.wsUrl, m_config.apiKey, m_privateKeyPem);
    disconnect(watch);
    m_openError = started ? QString() : refusal;
    // The link keeps its own copy; this one is not needed any more.
    m_privateKeyPem.fill('\0');
    m_privateKeyPem.clear();
    return started;
}

void BriWirelessTerminal::run(const QString &type, bool charge, const std::function<void()> &call)
{
    m_waitingType = type;
    m_waitingCharge = charge;
    // Started first: a send that fails at once reports inside call() and stops it.
    m_answerTimer.start(m_config.responseTimeoutMs);
    call();
}

void BriWirelessTerminal::sale(qint64 amount)
{
    run(QStringLiteral("saleRegular"), true, [this, amount] { m_transaction.sale(amount); });
}

void BriWirelessTerminal::qrisPayment(qint64 amount)
{
    run(QStringLiteral("qrisBri"), true, [this, amount] { m_transaction.qrisPayment(amount); });
}

void BriWirelessTerminal::qrisInquiry(const QString &reference)
{
    // "1234567890" is checked as a QRIS reference; "123456789", one digit short, and
    // "AB1234567890" are looked up as transaction ids.
    static const QRegularExpression digitsOnly(QStringLiteral("^\\d{10,}$"));
    if (digitsOnly.match(reference).hasMatch())
        run(QStringLiteral("checkStatusQR"), false, [this, reference] { m_transaction.qrisCheckStatus(reference, QString()); });
    else
        run(QStringLiteral("getAnyStatus"), false, [this, reference] { m_transaction.getAnyTransaction(reference); });
}

void BriWirelessTerminal::echoTest()
{
    run(QStringLiteral("echoTest"), false, [this] { m_transaction.echoTest(); });
}

void BriWirelessTerminal::settlement()
{
    run(QStringLiteral("settlement"), false, [this] { m_transaction.settlement(); });
}

bool BriWirelessTerminal::isNotTakenFailure(const QString &error) const
{
    // Both are reported before anything left this machine.
    return error == QLatin1String("BRI wireless: sendTransaction failed")
           || error == QLatin1String("BRI wireless: invalid amount");
}

void BriWirelessTerminal::onAnswerTimeout()
{
    // Given up before anything is reported, so that a late answer can no longer complete this
    // request.
    const QString uid = m_transaction.abandonPending();
    // Divided as a floating-point number to keep fractions: 1500 ms reads "1.5 s".
    QString text = QStringLiteral("BRI wireless: no answer from the EDC within %1 s")
                       .arg(QString::number(m_config.responseTimeoutMs / 1000.0));
    if (m_waitingCharge && !m_transaction.transactionId().isEmpty())
        text += QStringLiteral(" — cek status transaksi dengan transactionId %1 sebelum mengulang pembayaran")
                    .arg(m_transaction.transactionId());
    EcrLib::EcrTransactionResult result;
    result.responseDescription = text;
    result.transactionId = m_waitingCharge ? m_transaction.transactionId() : QString();
    EcrLib::EcrLogger::instance()->logTransaction(bank(), m_waitingType, result, QByteArray(), QByteArray(),
                                                   m_config.responseTimeoutMs);
    EcrLib::EcrLogger::instance()->logProtocol(bank(), QStringLiteral("Wireless request uid=%1 timed out").arg(uid));
    // This text is not one that isNotTakenFailure() knows, so the service treats a timed-out
    // charge as possibly paid.
    emit failed(text);
}

} // namespace Tillora::Services::Cashier
