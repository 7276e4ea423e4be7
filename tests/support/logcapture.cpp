/*
 * Records Qt messages by installing a handler that finds the live capture through s_current,
 * stores the text and passes the message on. The mutex lets any thread log while a test reads.
 */
#include "support/logcapture.h"

namespace Tillora::Test {

LogCapture *LogCapture::s_current = nullptr;

// s_current is set before the handler goes in, and cleared only after the old one is back, so the
// handler does not meet a null capture and drop a message.
LogCapture::LogCapture()
{
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogCapture *capture = s_current) {
        QMutexLocker lock(&capture->m_mutex);
        capture->m_lines.append(message);
        if (capture->m_previous)
            capture->m_previous(type, context, message);
    }
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QString LogCapture::text() const
{
    return lines().join(QLatin1Char('\n'));
}

bool LogCapture::contains(const QString &needle) const
{
    return text().contains(needle);
}

int LogCapture::count(const QString &needle) const
{
    int n = 0;
    for (const QString &line : lines())
        n += line.count(needle);
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

} // namespace Tillora::Test
