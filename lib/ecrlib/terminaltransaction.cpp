#include "ecrlib/terminaltransaction.h"

#include "ecrlib/ecrlogger.h"
#include "ecrlib/iecrtransport.h"

namespace EcrLib {

void TransactionWorker::refuse(const QString &error)
{
    if (!m_stopping)
        emit transactionFailed(error);
}

TerminalTransaction::TerminalTransaction(const QString &bank, IEcrTransport *transport, TransactionWorker *worker,
                                         bool traceConnections, QObject *parent)
    : QObject(parent), m_bank(bank), m_transport(transport), m_traceConnections(traceConnections), m_worker(worker)
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    EcrTransactionResult::registerMetaType();
    connect(m_worker, &TransactionWorker::transactionCompleted, this, &TerminalTransaction::transactionCompleted,
            Qt::QueuedConnection);
    connect(m_worker, &TransactionWorker::transactionFailed, this, &TerminalTransaction::transactionFailed,
            Qt::QueuedConnection);
    connect(m_worker, &TransactionWorker::protocolLog, this, &TerminalTransaction::protocolLog,
            Qt::QueuedConnection);
    m_thread.start();
}

TerminalTransaction::~TerminalTransaction()
{
    m_worker->stop();
    // Runs after the exchange in progress (queued ones return at once): give
    // the transport back so its owner can close and delete it on its own thread.
    QThread *home = thread();
    IEcrTransport *link = m_transport;
    QMetaObject::invokeMethod(
        m_worker,
        [link, home] {
            if (link && link->thread() == QThread::currentThread())
                link->moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TerminalTransaction::setConfig(const EcrConfig &config)
{
    m_config = config;
    configureProtocol(config);
    // Queued: it reaches the worker in order with the requests.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, config] { worker->setConfig(config); },
                              Qt::QueuedConnection);
}

bool TerminalTransaction::connectToTerminal()
{
    if (m_transport->isOpen())
        m_transport->close();
    const bool ok = m_transport->open(m_config);
    emit connectionStatusChanged(ok);
    if (ok) {
        if (m_traceConnections)
            emit protocolLog(QStringLiteral("Connected to %1").arg(m_config.portName));
        EcrLogger::instance()->logConnection(m_bank, m_config.portName, true, m_config.baudRate);
    }
    return ok;
}

void TerminalTransaction::disconnectFromTerminal()
{
    EcrLogger::instance()->logConnection(m_bank, m_config.portName, false, 0);
    m_transport->close();
    emit connectionStatusChanged(false);
    if (m_traceConnections)
        emit protocolLog(QStringLiteral("Disconnected"));
}

bool TerminalTransaction::isConnected() const
{
    return m_transport->isOpen();
}

void TerminalTransaction::queueBlock(const QByteArray &block)
{
    QMetaObject::invokeMethod(m_worker, "executeTransaction", Qt::QueuedConnection, Q_ARG(QByteArray, block));
}

void TerminalTransaction::refuse(const QString &text)
{
    emit protocolLog(text);
    EcrLogger::instance()->logProtocol(m_bank, text);
    QMetaObject::invokeMethod(m_worker, "refuse", Qt::QueuedConnection, Q_ARG(QString, text));
}

bool TerminalTransaction::linkOnThisThread() const
{
    return m_transport->thread() == QThread::currentThread();
}

} // namespace EcrLib
