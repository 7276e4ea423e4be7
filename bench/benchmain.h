#pragma once

// The main() of a benchmark program: settings in a throwaway folder, never
// the user's, and the application identity the program uses.
#include "config/configmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <type_traits>

namespace Tillora::Bench {

// Times a program start: run() starts the program and runs the event loop
// (an in-process middleware answers the program meanwhile) until stop() is
// called, the program ends or the time is up; then the program is killed.
// run() gives the milliseconds from the start to stop(), negative without it.
class ProgramStartClock
{
public:
    explicit ProgramStartClock(QProcess &program)
        : m_program(program)
    {
        QObject::connect(&program, &QProcess::finished, &m_loop, &QEventLoop::quit);
    }

    void stop()
    {
        if (m_ms >= 0)
            return;
        m_ms = double(m_clock.nsecsElapsed()) / 1e6;
        m_loop.quit();
    }
    bool stopped() const { return m_ms >= 0; }
    QEventLoop *loop() { return &m_loop; } // a context object for connections that call stop()

    double run(const QString &path, int giveUpMs)
    {
        QTimer::singleShot(giveUpMs, &m_loop, &QEventLoop::quit);
        m_clock.start();
        m_program.start(path, {});
        m_loop.exec();
        m_program.kill();
        m_program.waitForFinished(5000);
        return m_ms;
    }

private:
    QProcess &m_program;
    QEventLoop m_loop;
    QElapsedTimer m_clock;
    double m_ms = -1;
};

// The benchmarks in a throw-away HOME under an App: a QCoreApplication, or a
// QApplication for widgets (run offscreen). beforeExit tears down what a
// benchmark left while the application still stands.
template <typename App = QCoreApplication>
inline int runBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {})
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    if (!std::is_same_v<App, QCoreApplication>)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    Tillora::Config::ConfigManager::destroy();
    return 0;
}

} // namespace Tillora::Bench
