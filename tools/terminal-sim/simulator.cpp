/*
 * Runs a simulated card terminal on its own thread and carries bytes between a loopback TCP port
 * or pseudo-terminal and a bank's protocol module. Incoming bytes are recorded first and then
 * given to the module, which answers through the engine's write, after and sendPieces. Starting
 * and stopping go through blocking calls into the simulator thread, so the link is opened and torn
 * down where its events are handled. Scripts and records are shared with other threads under one
 * mutex.
 */
#include "terminal-sim/simulator.h"

#include "terminal-sim/bcaterminal.h"
#include "terminal-sim/bniterminal.h"
#include "terminal-sim/familyterminals.h"
#include "terminal-sim/engine.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace TerminalSim {

// --- engine --------------------------------------------------------------------

Engine::Engine(Simulator *simulator, const Simulator::ModuleFactory &factory)
    : m_simulator(simulator), m_module(factory(this))
{
}

Engine::~Engine()
{
    // The module was given this engine, so it goes first, while the link members still exist. The
    // notifier must go before the descriptor it watches is closed.
    m_module.reset();
    delete m_notifier;
    m_pty.close();
}

// Runs on the simulator thread, because sockets and notifiers work only with the event loop of the
// thread they belong to.
bool Engine::start(Simulator::Link link, quint16 port, QString *error)
{
    if (link == Simulator::Link::Tcp) {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, port)) {
            if (error)
                *error = m_server->errorString();
            return false;
        }
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                // One program at a time: a new connection replaces the old one.
                if (m_client)
                    m_client->deleteLater();
                m_client = socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onBytes(socket->readAll()); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // The client is set by now, so write reaches the socket instead of the buffer. The
                // exchange empties the buffer first, so held bytes go out once.
                if (!m_unsent.isEmpty())
                    write(std::exchange(m_unsent, QByteArray()));
            }
        });
        QMutexLocker lock(&m_simulator->m_mutex);
        // With port 0 the system picks the number, so the real one is read back from the server.
        m_simulator->m_port = m_server->serverPort();
        return true;
    }
    if (!m_pty.open(error))
        return false;
    m_notifier = new QSocketNotifier(m_pty.masterFd(), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        const QByteArray bytes = m_pty.readAvailable();
        if (!bytes.isEmpty())
            onBytes(bytes);
    });
    QMutexLocker lock(&m_simulator->m_mutex);
    m_simulator->m_ptyPath = m_pty.slavePath();
    return true;
}

void Engine::onBytes(const QByteArray &bytes)
{
    m_simulator->recordBytes(bytes);
    m_module->bytesReceived(bytes);
}

// A TCP engine never opens the pseudo-terminal, so an open one settles which link is in use.
void Engine::write(const QByteArray &bytes)
{
    if (m_pty.isOpen()) {
        m_pty.write(bytes);
    } else if (m_client) {
        m_client->write(bytes);
        // Pushes the bytes towards the system now, not on the next return to the event loop, which
        // helps keep timed pieces apart.
        m_client->flush();
    } else {
        // The program's connection is not taken up yet (it races the first bytes).
        m_unsent += bytes;
    }
}

// The engine is the timer's context: the callback runs on its thread, and is dropped if the engine
// is deleted first.
void Engine::after(int ms, std::function<void()> fn)
{
    QTimer::singleShot(qMax(0, ms), this, std::move(fn));
}

// Sends the first piece and then calls itself with the rest, so delays add up: 0, 20 and 30 ms put
// the pieces at 0, 20 and 50 ms. stillWanted is asked just before each write; once it says no, the
// remaining pieces are dropped and done is not called.
void Engine::sendPieces(const QList<QPair<int, QByteArray>> &pieces, const std::function<bool()> &stillWanted,
                        const std::function<void()> &done)
{
    if (pieces.isEmpty()) {
        if (done)
            done();
        return;
    }
    const QPair<int, QByteArray> first = pieces.first();
    const QList<QPair<int, QByteArray>> rest = pieces.mid(1);
    // Captures copies, because the timer may run this long after the caller's arguments are gone.
    const auto sendFirst = [this, first, rest, stillWanted, done] {
        if (stillWanted && !stillWanted())
            return;
        write(first.second);
        sendPieces(rest, stillWanted, done);
    };
    if (first.first <= 0)
        sendFirst();
    else
        after(first.first, sendFirst);
}

// --- simulator -----------------------------------------------------------------

namespace {

Simulator::ModuleFactory factoryFor(Simulator::Bank bank)
{
    return [bank](Engine *engine) -> std::unique_ptr<ProtocolModule> {
        switch (bank) {
        case Simulator::Bank::Bca:
            return std::make_unique<BcaTerminal>(engine);
        case Simulator::Bank::Bni:
            return std::make_unique<BniTerminal>(engine);
        case Simulator::Bank::Bsi:
            return std::make_unique<BsiTerminal>(engine);
        case Simulator::Bank::Mandiri:
            return std::make_unique<MandiriTerminal>(engine);
        case Simulator::Bank::Bri:
            return std::make_unique<BriTerminal>(engine);
        }
        return nullptr;
    };
}

} // namespace

Simulator::Simulator(Bank bank, QObject *parent) : Simulator(factoryFor(bank), parent) {}

Simulator::Simulator(ModuleFactory factory, QObject *parent) : QObject(parent), m_factory(std::move(factory))
{
    m_thread.setObjectName(QStringLiteral("terminal-sim"));
}

Simulator::~Simulator()
{
    stop();
}

QString Simulator::bankTag(Bank bank)
{
    switch (bank) {
    case Bank::Bca:
        return QStringLiteral("BCA");
    case Bank::Bni:
        return QStringLiteral("BNI");
    case Bank::Bsi:
        return QStringLiteral("BSI");
    case Bank::Mandiri:
        return QStringLiteral("MANDIRI");
    case Bank::Bri:
        return QStringLiteral("BRI");
    }
    return QString();
}

bool Simulator::start(Link link, quint16 port, QString *error)
{
    stop();
    m_thread.start();
    // The engine has no parent, since Qt refuses to move an object with a parent to another
    // thread.
    m_engine = new Engine(this, m_factory);
    m_engine->moveToThread(&m_thread);
    bool ok = false;
    QString why;
    // Blocking keeps the captured references valid and has the port or path ready on return.
    // Called from the simulator's own thread it would wait for itself forever.
    QMetaObject::invokeMethod(
        m_engine, [&] { ok = m_engine->start(link, port, &why); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = why;
        // The thread and engine already exist after a failed open, so they are taken down again.
        stop();
    }
    return ok;
}

void Simulator::stop()
{
    if (!m_thread.isRunning())
        return;
    Engine *engine = m_engine;
    // Deleted on its own thread while that event loop still runs; after quit nothing would serve
    // this call and it would block.
    QMetaObject::invokeMethod(engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
    m_engine = nullptr;
    m_thread.quit();
    m_thread.wait();
    QMutexLocker lock(&m_mutex);
    m_port = 0;
    m_ptyPath.clear();
}

quint16 Simulator::tcpPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_port;
}

QString Simulator::ptyPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_ptyPath;
}

void Simulator::setDefaultScript(const RequestScript &script)
{
    QMutexLocker lock(&m_mutex);
    m_defaultScript = script;
}

void Simulator::queueScript(const RequestScript &script)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.append(script);
}

// Queued scripts are used up in order, one per call; once the queue is empty the default serves
// repeatedly.
RequestScript Simulator::takeScript()
{
    QMutexLocker lock(&m_mutex);
    return m_scripts.isEmpty() ? m_defaultScript : m_scripts.takeFirst();
}

QList<QByteArray> Simulator::framesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames;
}

QByteArray Simulator::handshakesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_handshakes;
}

QByteArray Simulator::bytesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

QList<RequestRecord> Simulator::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int Simulator::chargeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_charges;
}

int Simulator::answersSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_answersSent;
}

void Simulator::recordAnswerSent()
{
    QMutexLocker lock(&m_mutex);
    ++m_answersSent;
}

qint64 Simulator::chargedTotal() const
{
    QMutexLocker lock(&m_mutex);
    return m_chargedTotal;
}

// Scripts stay as they are, so a queued one still applies to the next request.
void Simulator::clearRecords()
{
    QMutexLocker lock(&m_mutex);
    m_frames.clear();
    m_handshakes.clear();
    m_bytes.clear();
    m_requests.clear();
    m_charges = 0;
    m_chargedTotal = 0;
    m_answersSent = 0;
}

// Returns before anything is sent, and does nothing while the simulator is stopped.
void Simulator::sendRaw(const QList<QPair<int, QByteArray>> &pieces)
{
    if (!m_engine)
        return;
    Engine *engine = m_engine;
    QMetaObject::invokeMethod(engine, [engine, pieces] { engine->sendPieces(pieces, {}); },
                              Qt::QueuedConnection);
}

void Simulator::setRequestLogger(std::function<void(const RequestRecord &)> logger)
{
    QMutexLocker lock(&m_mutex);
    m_logger = std::move(logger);
}

void Simulator::recordFrame(const QByteArray &frame)
{
    QMutexLocker lock(&m_mutex);
    m_frames.append(frame);
}

void Simulator::recordHandshake(char byte)
{
    QMutexLocker lock(&m_mutex);
    m_handshakes.append(byte);
}

void Simulator::recordBytes(const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_bytes.append(bytes);
}

void Simulator::recordRequest(const RequestRecord &record)
{
    std::function<void(const RequestRecord &)> logger;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(record);
        if (record.charged) {
            ++m_charges;
            m_chargedTotal += record.amount;
        }
        // The logger is copied and called after the lock is released, so it may read the records
        // itself without a deadlock. It already finds this request counted.
        logger = m_logger;
    }
    if (logger)
        logger(record);
}

} // namespace TerminalSim
