// From starting the program to its login dialog on the screen, against the
// development middleware on loopback, and against a host that never answers
// (offscreen platform, a fresh profile per start). One iteration is one
// program start.
#include "benchmain.h"
#include "devmiddleware/devmiddleware.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

constexpr int GiveUpMs = 30000;

// Milliseconds from start() to the program's "Login shown" log line; negative when it never came.
double startToLogin(quint16 port)
{
    QTemporaryDir profile;
    const QString root = profile.path();
    for (const char *dir : {"home", "config/Corvan", "data", "cache", "run"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(dir));
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile conf(root + QStringLiteral("/config/Corvan/Tillora.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return -1;
    conf.write(QStringLiteral("[backend]\nurl=http://127.0.0.1\nport=%1\n").arg(port).toUtf8());
    conf.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    Tillora::Bench::ProgramStartClock clock(program);
    QByteArray output;
    QObject::connect(&program, &QProcess::readyRead, clock.loop(), [&]() {
        output += program.readAll();
        if (output.contains("LoginDialog::showEvent - Login shown"))
            clock.stop();
    });
    return clock.run(QStringLiteral(TILLORA_PROGRAM), GiveUpMs);
}

void BM_StartToLoginShown(benchmark::State &state)
{
    Tillora::DevMiddleware::Server server;
    if (!server.listen()) {
        state.SkipWithError("the development middleware did not start");
        return;
    }
    for (auto _ : state) {
        const double ms = startToLogin(server.port());
        if (ms < 0) {
            state.SkipWithError("the login dialog was not shown");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_StartToLoginShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same against a middleware host that accepts connections and never
// answers (a listener nobody reads: the kernel completes the connections).
void BM_StartToLoginShownSilentMiddleware(benchmark::State &state)
{
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("no loopback listener");
        return;
    }
    for (auto _ : state) {
        const double ms = startToLogin(silent.serverPort());
        if (ms < 0) {
            state.SkipWithError("the login dialog was not shown");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_StartToLoginShownSilentMiddleware)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
