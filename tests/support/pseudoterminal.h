#pragma once

// A pseudo-terminal pair standing in for a serial device: the code under test
// opens slavePath() like any serial port, and a reader thread collects what
// arrives on the other side (with arrival times), so a blocking writer on the
// test's own thread never fills the terminal's buffer. The slave side is kept
// open and in raw mode here too, so bytes pass unchanged and the master never
// sees a hang-up between two opens. write() sends bytes towards the device
// opener (for code that reads answers).

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <thread>

namespace Tillora::Test {

class PseudoTerminal final
{
public:
    struct Arrival
    {
        qint64 atMs = 0; // since the pair was opened
        QByteArray bytes;
    };

    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // The clock arrivals are stamped with.
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    QByteArray received() const;
    QList<Arrival> arrivals() const;
    void clear();
    bool write(const QByteArray &bytes);
    // The line as the opener has set it up now.
    struct LineSettings
    {
        int baud = 0; // output speed in bits per second
        int dataBits = 0;
        bool parity = false;
        bool twoStopBits = false;
        bool xonXoff = false;
        bool rtsCts = false;
    };
    LineSettings lineSettings() const;

    // How fast the device takes bytes in: 0 as fast as they come, a rate in
    // bytes per second (960 is a 9600 baud 8N1 line), or -1 to stop reading
    // (the kernel's buffers fill and the writer stalls).
    void setReadRate(int bytesPerSecond);

private:
    void readLoop();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QElapsedTimer m_clock;
    mutable QMutex m_mutex;
    QList<Arrival> m_arrivals;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_readRate{0};
    std::thread m_reader;
};

} // namespace Tillora::Test
