#pragma once

#include "terminal-sim/script.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

#include <memory>

namespace TerminalSim {

class Engine;
class ProtocolModule;

// One request as the terminal understood it, for the records and the log.
struct RequestRecord
{
    QString bank;
    QString type; // the bank's transaction type code ("01")
    QString typeName;
    qint64 amount = 0;
    QString responseCode;
    QString maskedCard;
    bool charged = false;
};

// A scriptable stand-in for a bank card terminal. It runs in its own thread
// and plays the terminal side of a bank protocol (one protocol module per
// bank) on a loopback TCP port or on a pseudo-terminal whose other end the
// program opens as its serial port. It records every frame and handshake byte
// it receives and counts the charges it approved, so a double charge shows.
// All public functions are thread-safe; records are read while it runs.
class Simulator final : public QObject
{
    Q_OBJECT
public:
    enum class Bank { Bca, Bni, Bsi, Mandiri, Bri };
    enum class Link { Tcp, Pty };

    explicit Simulator(Bank bank, QObject *parent = nullptr);
    // A terminal of a bank module made here (tests of a shared protocol core).
    using ModuleFactory = std::function<std::unique_ptr<ProtocolModule>(Engine *)>;
    explicit Simulator(ModuleFactory factory, QObject *parent = nullptr);
    ~Simulator() override;

    // TCP on 127.0.0.1 (port 0: chosen by the system) or a pseudo-terminal.
    bool start(Link link, quint16 port = 0, QString *error = nullptr);
    void stop();
    quint16 tcpPort() const;
    QString ptyPath() const;

    void setDefaultScript(const RequestScript &script);
    void queueScript(const RequestScript &script);

    // Records.
    QList<QByteArray> framesReceived() const; // every frame, re-sends included
    QByteArray handshakesReceived() const; // bytes received outside frames
    QByteArray bytesReceived() const; // everything, as received
    QList<RequestRecord> requests() const;
    int chargeCount() const;
    int answersSent() const; // answer frames started, repeats and earlier answers included
    qint64 chargedTotal() const;
    void clearRecords();

    // Raw bytes to the program, each piece after its delay (ms) from the
    // previous one: for link-level tests.
    void sendRaw(const QList<QPair<int, QByteArray>> &pieces);

    // Called in the simulator's thread once per request (for the program's log).
    void setRequestLogger(std::function<void(const RequestRecord &)> logger);

    static QString bankTag(Bank bank);

    // For the protocol modules (simulator thread).
    RequestScript takeScript();
    void recordFrame(const QByteArray &frame);
    void recordHandshake(char byte);
    void recordBytes(const QByteArray &bytes);
    void recordRequest(const RequestRecord &record);
    void recordAnswerSent();

private:
    friend class Engine;
    mutable QMutex m_mutex; // guards everything below
    RequestScript m_defaultScript;
    QList<RequestScript> m_scripts;
    QList<QByteArray> m_frames;
    QByteArray m_handshakes;
    QByteArray m_bytes;
    QList<RequestRecord> m_requests;
    int m_charges = 0;
    int m_answersSent = 0;
    qint64 m_chargedTotal = 0;
    quint16 m_port = 0;
    QString m_ptyPath;
    std::function<void(const RequestRecord &)> m_logger;

    ModuleFactory m_factory;
    QThread m_thread;
    Engine *m_engine = nullptr; // lives on m_thread

};

} // namespace TerminalSim
