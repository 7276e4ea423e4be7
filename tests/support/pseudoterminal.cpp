/*
 * Stands in for a serial device with a pseudo-terminal pair: the code under test opens the slave
 * path, while this class works the master end. A thread started by the constructor reads the
 * master at a settable rate and stores time-stamped chunks under a mutex, from which received()
 * and arrivals() copy. write() sends bytes the other way on the caller's thread, and
 * lineSettings() reads back the serial settings made on the slave.
 */
#include "support/pseudoterminal.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace Tillora::Test {

PseudoTerminal::PseudoTerminal()
{
    m_clock.start();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return;
    }
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        ::close(master);
        return;
    }
    // Raw mode turns off echo, line buffering and newline translation, which would otherwise alter
    // binary data on its way through.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    // Reached only when both ends are open; the early returns leave no thread running. The slave
    // stays open here so that the master sees no hang-up when the other user closes its end.
    m_master = master;
    m_slave = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    m_reader = std::thread([this] { readLoop(); });
}

PseudoTerminal::~PseudoTerminal()
{
    // The reader uses m_master, so it is joined before the descriptors are closed.
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

PseudoTerminal::LineSettings PseudoTerminal::lineSettings() const
{
    // The settings belong to the terminal, not to one descriptor, so what another opener of the
    // slave has set shows up here.
    LineSettings line;
    termios tio{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &tio) != 0)
        return line;
    switch (::cfgetospeed(&tio)) {
    case B1200: line.baud = 1200; break;
    case B2400: line.baud = 2400; break;
    case B4800: line.baud = 4800; break;
    case B9600: line.baud = 9600; break;
    case B19200: line.baud = 19200; break;
    case B38400: line.baud = 38400; break;
    case B57600: line.baud = 57600; break;
    case B115200: line.baud = 115200; break;
    default: line.baud = -1; break;
    }
    switch (tio.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
    }
    line.parity = (tio.c_cflag & PARENB) != 0;
    line.twoStopBits = (tio.c_cflag & CSTOPB) != 0;
    line.xonXoff = (tio.c_iflag & (IXON | IXOFF)) != 0;
    line.rtsCts = (tio.c_cflag & CRTSCTS) != 0;
    return line;
}

void PseudoTerminal::setReadRate(int bytesPerSecond)
{
    m_readRate = bytesPerSecond;
}

void PseudoTerminal::readLoop()
{
    char buffer[4096];
    // Paced reading: what may have been read by now at the rate, counted from
    // when the rate was set or the line went idle.
    int pacedRate = 0;
    qint64 pacedSince = 0;
    qint64 pacedBytes = 0;
    while (!m_stop) {
        const int rate = m_readRate;
        // A negative rate stops reading, so unread bytes pile up in the kernel and, once its
        // buffer is full, hold the writer up.
        if (rate < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        size_t wanted = sizeof buffer;
        if (rate > 0) {
            if (rate != pacedRate) {
                pacedRate = rate;
                pacedSince = m_clock.elapsed();
                pacedBytes = 0;
            }
            // What the rate permits so far, less what was read: at 1000 bytes per second, 50 ms in
            // with 30 bytes read, 50 * 1000 / 1000 - 30 = 20 more may be taken.
            const qint64 allowed = (m_clock.elapsed() - pacedSince) * rate / 1000 - pacedBytes;
            if (allowed <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            wanted = static_cast<size_t>(qMin<qint64>(allowed, static_cast<qint64>(sizeof buffer)));
        } else {
            // Forgetting the rate makes a later return to the same one start a fresh count.
            pacedRate = 0;
        }
        pollfd pfd{m_master, POLLIN, 0};
        // The 20 ms limit lets the loop notice m_stop and a changed rate on a silent line.
        const int ready = ::poll(&pfd, 1, 20);
        if (ready <= 0 || !(pfd.revents & POLLIN)) {
            if (rate > 0) { // an idle line does not bank time for later
                pacedSince = m_clock.elapsed();
                pacedBytes = 0;
            }
            continue;
        }
        const ssize_t n = ::read(m_master, buffer, wanted);
        if (n > 0 && rate > 0)
            pacedBytes += n;
        if (n <= 0)
            continue;
        QMutexLocker lock(&m_mutex);
        m_arrivals.append({m_clock.elapsed(), QByteArray(buffer, static_cast<int>(n))});
    }
}

QByteArray PseudoTerminal::received() const
{
    QMutexLocker lock(&m_mutex);
    QByteArray all;
    for (const Arrival &a : m_arrivals)
        all.append(a.bytes);
    return all;
}

// Chunks follow the reader's read() calls, so one write by the other end may be split or joined
// with the next.
QList<PseudoTerminal::Arrival> PseudoTerminal::arrivals() const
{
    QMutexLocker lock(&m_mutex);
    return m_arrivals;
}

void PseudoTerminal::clear()
{
    QMutexLocker lock(&m_mutex);
    m_arrivals.clear();
}

bool PseudoTerminal::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    // write() may take only part of the bytes, so the rest is sent from done onwards.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace Tillora::Test
