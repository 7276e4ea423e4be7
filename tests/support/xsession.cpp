/*
 * Runs a private Xvfb server and drives programs on it through short-lived xdotool processes.
 * start() must succeed first, since it sets the display name that environment() passes to the
 * started programs and tools. Window search, focus, typing and key presses all go through
 * xdotool(), which keeps the event loop running while it waits, and logIn() chains them into one
 * pass through the dialog. The destructor stops the server.
 */
#include "support/xsession.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace Tillora::Test {

XSession::XSession() = default;

XSession::~XSession()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
        // Needed after kill(), so that the process has ended before QProcess is destroyed; once it
        // has finished, this returns at once.
        m_server.waitForFinished(3000);
    }
}

bool XSession::toolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool XSession::start(int timeoutMs)
{
    if (!toolsPresent() || !m_dir.isValid())
        return false;
    // Xvfb picks a free display itself and writes its number to descriptor 3.
    // -noreset: a killed program may be the last client, and a server that
    // resets then can refuse the restarted program's connection.
    const QString numberFile = m_dir.filePath(QStringLiteral("display"));
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // 1280x800 unless a run asks for another till screen ("1024x768") to look at.
    QString screen = qEnvironmentVariable("TILLORA_E2E_SCREEN", QStringLiteral("1280x800"));
    // The value is put into the shell command below, so one that does not match falls back to the
    // default: "1024x768" passes, "800" does not.
    if (!QRegularExpression(QStringLiteral("^\\d{3,4}x\\d{3,4}$")).match(screen).hasMatch())
        screen = QStringLiteral("1280x800");
    // The shell is there for the 3> redirection, which opens the file as descriptor 3. exec then
    // puts Xvfb in the shell's place, so terminate() reaches the server itself. "xsession" fills
    // $0 and the path arrives as $1.
    m_server.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec Xvfb -displayfd 3 -screen 0 %1x24 -nolisten tcp -noreset 3>\"$1\"").arg(screen),
                    QStringLiteral("xsession"), numberFile});
    if (!m_server.waitForStarted(timeoutMs))
        return false;
    // The time limit starts again here: the launch of the shell had its own. The loop also ends
    // early when the server exits.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
        QFile file(numberFile);
        if (file.open(QIODevice::ReadOnly)) {
            // The shell creates the file before Xvfb writes to it, so an empty read means not
            // ready yet. "99" and a newline give ":99".
            const QByteArray number = file.readAll().trimmed();
            if (!number.isEmpty()) {
                m_display = QStringLiteral(":") + QString::fromLatin1(number);
                return true;
            }
        }
        QTest::qWait(50);
    }
    return false;
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

bool XSession::startProgram(QProcess &process, const QString &program, const QStringList &arguments) const
{
    QProcessEnvironment env = environment();
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Other options in the variable are kept; without this one the text stays as it was.
    asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    return process.waitForStarted(10000);
}

bool XSession::logIn(const QString &username, const QString &password, int timeoutMs) const
{
    // Anchored, so that a longer title containing these words is not taken for the login dialog.
    const QString title = QStringLiteral("^Login - Tillora$");
    const QString login = waitForWindow(title, timeoutMs);
    if (login.isEmpty() || !focus(login) || !type(username) || !key(QStringLiteral("Return")) || !type(password)
        || !key(QStringLiteral("Return")))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (windowShown(title)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

bool XSession::xdotool(const QStringList &arguments, QString *output) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("xdotool"), arguments);
    // The event loop runs meanwhile: the middleware the program talks to may live in this process.
    const QDeadlineTimer deadline(10000);
    while (tool.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    // A search may succeed or fail by exit code, so output is filled in both cases and callers
    // check the result first.
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool XSession::windowShown(const QString &titlePattern) const
{
    QString found;
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern}, &found)
        && !found.trimmed().isEmpty();
}

QString XSession::waitForWindow(const QString &titlePattern, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QString found;
        if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern},
                    &found)) {
            const QStringList ids = found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!ids.isEmpty())
                return ids.first();
        }
        QTest::qWait(100);
    }
    return {};
}

bool XSession::focus(const QString &windowId) const
{
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
}

bool XSession::type(const QString &text) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool XSession::key(const QString &keys) const
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20"), keys});
}

bool XSession::screenshot(const QString &path) const
{
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return false;
    QProcess import;
    import.setProcessEnvironment(environment());
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    // Unlike xdotool(), this blocks without running the event loop.
    return import.waitForFinished(10000) && import.exitCode() == 0;
}

} // namespace Tillora::Test
