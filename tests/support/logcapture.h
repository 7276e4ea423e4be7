#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Tillora::Test {

// Records every Qt message (the application log's console side) while alive.
// One at a time; the previous handler still receives the messages.
class LogCapture final
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    QString text() const; // all lines joined with "\n"
    bool contains(const QString &needle) const;
    int count(const QString &needle) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    static LogCapture *s_current;
};

} // namespace Tillora::Test
