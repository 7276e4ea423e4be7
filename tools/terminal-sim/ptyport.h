#pragma once

#include <QByteArray>
#include <QString>

namespace TerminalSim {

// The terminal's end of a pseudo-terminal pair: the program under test opens
// slavePath() as its serial port. Raw mode, no echo. The simulator keeps one
// slave descriptor of its own open, so the program may close and reopen its
// port any number of times without the master seeing a hang-up.
class PtyPort final
{
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort &) = delete;
    PtyPort &operator=(const PtyPort &) = delete;

    bool open(QString *error = nullptr);
    void close();
    bool isOpen() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

    // Non-blocking read of what is there; empty when nothing is.
    QByteArray readAvailable();
    bool write(const QByteArray &bytes);

private:
    int m_master = -1;
    int m_keepAlive = -1;
    QString m_slavePath;
};

} // namespace TerminalSim
