#pragma once

#include "terminal-sim/ptyport.h"
#include "terminal-sim/simulator.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace TerminalSim {

class Engine;

// The terminal side of one bank's protocol. Gets every byte the program
// sends, answers through the engine; all in the simulator's thread.
class ProtocolModule
{
public:
    explicit ProtocolModule(Engine *engine) : m_engine(engine) {}
    virtual ~ProtocolModule() = default;
    virtual void bytesReceived(const QByteArray &bytes) = 0;

protected:
    Engine *m_engine;
};

// Owns the link (TCP server and its one client, or the pseudo-terminal) and
// the protocol module; lives in the simulator's thread.
class Engine final : public QObject
{
    Q_OBJECT
public:
    Engine(Simulator *simulator, const Simulator::ModuleFactory &factory);
    ~Engine() override;

    bool start(Simulator::Link link, quint16 port, QString *error);
    void write(const QByteArray &bytes);
    // Sends the pieces one after another, each after its delay; dropped when
    // `generation` no longer matches by the time a piece is due.
    void sendPieces(const QList<QPair<int, QByteArray>> &pieces, const std::function<bool()> &stillWanted,
                    const std::function<void()> &done = {});
    void after(int ms, std::function<void()> fn);
    Simulator *simulator() const { return m_simulator; }

private:
    void onBytes(const QByteArray &bytes);

    Simulator *m_simulator;
    std::unique_ptr<ProtocolModule> m_module;
    QTcpServer *m_server = nullptr;
    QPointer<QTcpSocket> m_client;
    QByteArray m_unsent; // written before any program connected
    PtyPort m_pty;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace TerminalSim
