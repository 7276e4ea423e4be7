// The real tillora executable on a virtual X display (Xvfb), against the
// development middleware in-process:
//  - BM_SpawnToLoginWindowMapped: from spawning the program to the X server
//    mapping its "Login - Tillora" window (one program start per repetition,
//    a fresh profile each; run with --benchmark_repetitions=10 for median and
//    max);
//  - BM_IdleRss: the program's resident memory at the cashier screen, 30 s
//    after the login and again 30 s after ten sales, nine in cash and one by
//    card (BCA terminal simulator, receipts to a private CUPS queue), driven
//    with xdotool keys.
// Needs Xvfb and xdotool (and cupsd for BM_IdleRss).
// To measure another build side by side, TILLORA_BENCH_PROGRAM names its
// executable; TILLORA_BENCH_WRAP puts a command before it (such as
// "heaptrack -o /tmp/idle" for the heap's breakdown).
#include "benchmain.h"
#include "devmiddleware/devmiddleware.h"
#include "support/receiptqueue.h"
#include "support/testenvironment.h"
#include "support/xsession.h"
#include "terminal-sim/simulator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace {

using Tillora::Test::ReceiptQueue;
using Tillora::Test::XSession;

constexpr int GiveUpMs = 30000;

// A fresh throwaway profile for one program start, pointed at the middleware.
class Profile
{
public:
    explicit Profile(quint16 port)
    {
        for (const char *dir : {"home", "config/Corvan", "data", "cache", "run"})
            QDir().mkpath(m_dir.filePath(QLatin1String(dir)));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings settings(m_dir.filePath(QStringLiteral("config/Corvan/Tillora.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
        settings.setValue(QStringLiteral("backend/port"), port);
        settings.setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
    }

    QString path(const char *sub) const { return m_dir.filePath(QLatin1String(sub)); }

    QProcessEnvironment environment(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        return env;
    }

private:
    QTemporaryDir m_dir;
};

// Watches the display for a top-level window being mapped with the title.
class MapWatcher
{
public:
    explicit MapWatcher(const QString &display)
        : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~MapWatcher()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display; }
    int fd() const { return ConnectionNumber(m_display); }

    // Reads what the server sent; true once a window with the title was mapped.
    bool drain(const QByteArray &title)
    {
        bool seen = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != MapNotify)
                continue;
            char *name = nullptr;
            if (XFetchName(m_display, event.xmap.window, &name) && name) {
                seen = seen || title == name;
                XFree(name);
            }
        }
        return seen;
    }

private:
    Display *m_display;
};

// Milliseconds from spawning the program to its login window mapped; negative when it never came.
double spawnToLoginMapped(const XSession &x, quint16 port)
{
    Profile profile(port);
    MapWatcher watcher(x.display());
    if (!watcher.ok())
        return -1;
    watcher.drain({});
    QProcess program;
    program.setProcessEnvironment(profile.environment(x.environment()));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    Tillora::Bench::ProgramStartClock clock(program);
    QSocketNotifier notifier(watcher.fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, clock.loop(), [&] {
        if (watcher.drain(QByteArrayLiteral("Login - Tillora")))
            clock.stop();
    });
    return clock.run(QStringLiteral(TILLORA_PROGRAM), GiveUpMs);
}

void BM_SpawnToLoginWindowMapped(benchmark::State &state)
{
    Tillora::DevMiddleware::Server server;
    XSession x;
    if (!XSession::toolsPresent() || !x.start()) {
        state.SkipWithError("Xvfb or xdotool is missing");
        return;
    }
    if (!server.listen()) {
        state.SkipWithError("the development middleware did not start");
        return;
    }
    spawnToLoginMapped(x, server.port()); // the first start fills the file cache
    for (auto _ : state) {
        const double ms = spawnToLoginMapped(x, server.port());
        if (ms < 0) {
            state.SkipWithError("the login window was not mapped");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_SpawnToLoginWindowMapped)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });

QString programPath()
{
    const QString chosen = qEnvironmentVariable("TILLORA_BENCH_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(TILLORA_PROGRAM) : chosen;
}

// A field of /proc/<pid>/status in MB (the kernel gives kB).
double statusMb(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// What holds the resident memory: the largest mappings of /proc/<pid>/smaps by resident size
// (files by path, anonymous memory as "[anon]", heap, stack), printed to stderr.
void printLargestMappings(qint64 pid, int count)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QMap<QString, double> kbByName;
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !line.startsWith("Rss")) {
            current = fields.size() >= 6 ? QString::fromUtf8(fields.at(5)) : QStringLiteral("[anon]");
            current = current.section(QLatin1Char('/'), -1);
        } else if (line.startsWith("Rss:")) {
            kbByName[current] += fields.value(1).toDouble();
        }
    }
    QList<QPair<double, QString>> sorted;
    for (auto it = kbByName.cbegin(); it != kbByName.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (int i = 0; i < sorted.size() && i < count; ++i)
        fprintf(stderr, "  %8.1f MB  %s\n", sorted.at(i).first / 1024.0, qPrintable(sorted.at(i).second));
}

void keys(const XSession &x, const QStringList &sequence)
{
    for (const QString &k : sequence)
        x.key(k);
}

// Waits (the event loop running) until the condition holds; false on time-out.
template <typename Condition>
bool waitFor(Condition condition)
{
    const QDeadlineTimer deadline(GiveUpMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

int pendingLines()
{
    return int(Tillora::Test::pendingSaleFile(0).value(QStringLiteral("items")).toArray().size());
}

int approvalsLogged()
{
    return int(Tillora::Test::logText().count("PaymentDialog - Terminal payment approved"));
}

bool focusTitle(const XSession &x, const QString &pattern)
{
    const QString id = x.waitForWindow(pattern, GiveUpMs);
    return !id.isEmpty() && x.focus(id);
}

void BM_IdleRss(benchmark::State &state)
{
    using TerminalSim::Simulator;
    XSession x;
    if (!XSession::toolsPresent() || !ReceiptQueue::toolsPresent() || !x.start()) {
        state.SkipWithError("Xvfb, xdotool or cupsd is missing");
        return;
    }
    Tillora::DevMiddleware::Server server;
    Simulator terminal(Simulator::Bank::Bca);
    ReceiptQueue printer;
    if (!server.listen() || !terminal.start(Simulator::Link::Tcp) || !printer.start()) {
        state.SkipWithError("a stand-in did not start");
        return;
    }
    for (auto _ : state) {
        // The profile is this process's own throwaway one (benchmain-style), shared with the program.
        QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
        settings.setValue(QStringLiteral("backend/port"), server.port());
        settings.setValue(QStringLiteral("settings/printer_name"), printer.queue());
        settings.setValue(QStringLiteral("settings/chunked_print_enabled"), false);
        settings.setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
        settings.sync();
        Tillora::Test::storeTcpTerminals({{QStringLiteral("BCA"), terminal.tcpPort()}});

        QProcess program;
        program.setProcessEnvironment(printer.environment(x.environment()));
        program.setStandardOutputFile(QProcess::nullDevice());
        QStringList command = qEnvironmentVariable("TILLORA_BENCH_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        command.append(programPath());
        program.start(command.takeFirst(), command);
        if (!focusTitle(x, QStringLiteral("^Login - Tillora$"))) {
            state.SkipWithError("no login dialog");
            return;
        }
        x.type(QStringLiteral("kasir1"));
        x.key(QStringLiteral("Return"));
        x.type(QStringLiteral("kasir1-demo"));
        x.key(QStringLiteral("Return"));
        QTest::qWait(1000);
        if (!focusTitle(x, QStringLiteral("^Tillora$"))) {
            state.SkipWithError("no cashier screen");
            return;
        }
        QTest::qWait(30000);
        const qint64 pid = program.processId();
        state.counters["rss_login_MB"] = statusMb(pid, "VmRSS");
        state.counters["anon_login_MB"] = statusMb(pid, "RssAnon");
        state.counters["file_login_MB"] = statusMb(pid, "RssFile");

        // Nine cash sales with change (the state a shift reaches), then a card sale on the terminal.
        for (int sale = 0; sale < 9; ++sale) {
            x.type(QStringLiteral("3*8991074100845"));
            x.key(QStringLiteral("Return"));
            waitFor([] { return pendingLines() == 1; });
            x.type(QStringLiteral("8991074100494"));
            x.key(QStringLiteral("Return"));
            if (!waitFor([] { return pendingLines() == 2; })) {
                state.SkipWithError("the scans did not reach the cart");
                return;
            }
            x.key(QStringLiteral("F2"));
            if (!focusTitle(x, QStringLiteral("^Payment$"))) {
                state.SkipWithError("no payment dialog");
                return;
            }
            keys(x, {QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
            x.type(QStringLiteral("50000"));
            x.key(QStringLiteral("Return"));
            if (!focusTitle(x, QStringLiteral("^Success$"))) {
                state.SkipWithError("the cash sale did not succeed");
                return;
            }
            x.key(QStringLiteral("Return"));
            waitFor([] { return pendingLines() == 0; });
            focusTitle(x, QStringLiteral("^Tillora$"));
        }
        x.type(QStringLiteral("8991074100845"));
        x.key(QStringLiteral("Return"));
        if (!waitFor([] { return pendingLines() == 1; })) {
            state.SkipWithError("the card sale's scan did not reach the cart");
            return;
        }
        x.key(QStringLiteral("F2"));
        if (!focusTitle(x, QStringLiteral("^Payment$"))) {
            state.SkipWithError("no payment dialog for the card");
            return;
        }
        const int approvals = approvalsLogged();
        keys(x, {QStringLiteral("Tab"), QStringLiteral("ctrl+Down"), QStringLiteral("alt+e")});
        if (!waitFor([approvals] { return approvalsLogged() > approvals; })) {
            state.SkipWithError("the terminal did not approve");
            return;
        }
        x.key(QStringLiteral("Return"));
        if (!focusTitle(x, QStringLiteral("^Success$"))) {
            state.SkipWithError("the card sale did not succeed");
            return;
        }
        x.key(QStringLiteral("Return"));
        QTest::qWait(30000);
        state.counters["rss_sales_MB"] = statusMb(pid, "VmRSS");
        state.counters["anon_sales_MB"] = statusMb(pid, "RssAnon");
        state.counters["file_sales_MB"] = statusMb(pid, "RssFile");
        state.counters["peak_MB"] = statusMb(pid, "VmHWM");
        state.counters["printed_jobs"] = double(printer.jobs().size());
        state.counters["pid"] = double(pid);
        fprintf(stderr, "Largest resident mappings after the sales:\n");
        printLargestMappings(pid, 15);
        program.kill();
        program.waitForFinished(5000);
    }
}
BENCHMARK(BM_IdleRss)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The programs started here share this process's throwaway profile.
    return Tillora::Bench::runBenchmarks(argc, argv);
}
