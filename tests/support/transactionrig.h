#pragma once

#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/iecrtransport.h"
#include "support/terminallink.h"
#include "terminal-sim/simulator.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace Tillora::Test {

// Audit lines of today's exchanges (connect and disconnect lines left out).
QList<EcrLib::EcrLogger::AuditEntry> auditedExchanges();
// True when a file under `folder` holds `card` in clear or as a hex dump.
bool filesHoldCard(const QString &folder, const QByteArray &card);

// One simulated terminal and a connected bank transaction object whose
// transport belongs to its worker thread, as the terminal service sets it
// up; the card-terminal logs go to a folder of their own.
template <typename Transaction>
struct TransactionRig
{
    static constexpr int ResponseTimeoutMs = 2500;

    explicit TransactionRig(TerminalSim::Simulator::Bank bank) : sim(bank) {}

    QTemporaryDir logs;
    TerminalSim::Simulator sim;
    std::unique_ptr<EcrLib::IEcrTransport> transport;
    std::unique_ptr<Transaction> transaction;
    std::unique_ptr<QSignalSpy> completed;
    std::unique_ptr<QSignalSpy> failed;
    QStringList protocolLines;

    bool start(TerminalSim::Simulator::Link link, bool handToWorker = true, int responseTimeoutMs = ResponseTimeoutMs)
    {
        EcrLib::EcrLogger::instance()->setLogDirectory(logs.path());
        EcrLib::EcrLogger::instance()->setDebugEnabled(true);
        if (!sim.start(link))
            return false;
        EcrLib::EcrConfig config = terminalConfig(sim, link);
        transport = transportFor(link);
        config.ackTimeoutMs = 1000; // roomy: a loaded machine must not turn a late ACK into a retry
        config.responseTimeoutMs = responseTimeoutMs;
        transaction = std::make_unique<Transaction>(transport.get());
        completed = std::make_unique<QSignalSpy>(transaction.get(), &Transaction::transactionCompleted);
        failed = std::make_unique<QSignalSpy>(transaction.get(), &Transaction::transactionFailed);
        QObject::connect(transaction.get(), &Transaction::protocolLog, transaction.get(),
                         [this](const QString &line) { protocolLines << line; });
        transaction->setConfig(config);
        if (!transaction->connectToTerminal())
            return false;
        if (handToWorker)
            transport->moveToThread(transaction->workerThread());
        return true;
    }

    int outcomes() const { return int(completed->size() + failed->size()); }
    QList<EcrLib::EcrLogger::AuditEntry> exchanges() const { return auditedExchanges(); }
    bool logsHoldTheCard(const QByteArray &card = "4556737586899855") const { return filesHoldCard(logs.path(), card); }
};

} // namespace Tillora::Test
