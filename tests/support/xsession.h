#pragma once

// A virtual X display (Xvfb) for driving the real program from outside, with
// xdotool key events only: windows are found by their title, given the
// keyboard focus and typed into; screenshots are taken of the whole screen.
// Without Xvfb or xdotool on the machine, available() is false.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Tillora::Test {

class XSession final
{
public:
    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    static bool toolsPresent(); // Xvfb and xdotool on the search path
    bool start(int timeoutMs = 10000);
    QString display() const { return m_display; } // ":N"

    // The first visible window whose title matches the regular expression,
    // waited for while the event loop runs; empty on time-out.
    QString waitForWindow(const QString &titlePattern, int timeoutMs = 20000) const;
    bool windowShown(const QString &titlePattern) const;
    bool focus(const QString &windowId) const;
    bool type(const QString &text) const;
    bool key(const QString &keys) const; // xdotool key names: "Return", "F2", "ctrl+a"
    // Saves the whole screen as a PNG (needs ImageMagick's "import"); false without it.
    bool screenshot(const QString &path) const;

    // An environment for a program that shows on this display.
    QProcessEnvironment environment() const;
    // Starts a program of ours on this display. AddressSanitizer's strict
    // string checks are off for it: the system's xkbcommon-x11 copies key
    // names with strndup from X replies that are not NUL-terminated.
    bool startProgram(QProcess &process, const QString &program, const QStringList &arguments = {}) const;
    // The login dialog as a cashier uses it: name, Enter, password, Enter;
    // true once the dialog has gone.
    bool logIn(const QString &username, const QString &password, int timeoutMs = 60000) const;

private:
    bool xdotool(const QStringList &arguments, QString *output = nullptr) const;

    QProcess m_server;
    QTemporaryDir m_dir;
    QString m_display;
};

} // namespace Tillora::Test
