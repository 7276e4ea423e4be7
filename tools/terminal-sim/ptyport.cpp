/*
 * Opens a pseudo-terminal pair and moves raw bytes through its master side. open() creates the
 * pair, then holds the slave open and sets it raw; close() undoes this and can be called
 * repeatedly. Reads take what is waiting and return, while write() keeps trying until all bytes
 * are out or a real error occurs.
 */
#include "terminal-sim/ptyport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace TerminalSim {

namespace {

void makeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return;
    // Raw mode stops echo, line buffering and control-character handling, which would alter binary
    // frames.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
}

} // namespace

PtyPort::~PtyPort()
{
    close();
}

bool PtyPort::open(QString *error)
{
    // Reopening must not leak the descriptors of an earlier pair.
    close();
    const auto failed = [this, error](const char *what) {
        // The text is built before close(), which may overwrite errno.
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
        close();
        return false;
    };
    // Non-blocking, so that readAvailable() ends with EAGAIN once drained and does not hang.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return failed("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return failed("grantpt/unlockpt");
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0)
        return failed("ptsname");
    m_slavePath = QString::fromLocal8Bit(name);
    m_keepAlive = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_keepAlive < 0)
        return failed("open slave");
    makeRaw(m_keepAlive);
    return true;
}

void PtyPort::close()
{
    if (m_keepAlive >= 0)
        ::close(m_keepAlive);
    if (m_master >= 0)
        ::close(m_master);
    m_keepAlive = -1;
    m_master = -1;
    m_slavePath.clear();
}

QByteArray PtyPort::readAvailable()
{
    QByteArray data;
    if (m_master < 0)
        return data;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            data.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: drained; EIO: no slave open (cannot happen while we hold one)
    }
    return data;
}

bool PtyPort::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            // A write may take only part of the bytes; the next round goes on from there.
            done += n;
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            // The buffer is full until the other program reads, so pause a millisecond before
            // retrying.
            usleep(1000);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace TerminalSim
