// The cashier screen's headline figure: one scan typed into CODE plus Enter,
// until the new grid row and the totals are painted, in a tab whose cart
// holds N lines before each scan (the scanned line is taken out again between
// scans, untimed). The tab runs against the development middleware
// in-process on a loopback port (item fetch, promotion lookup with 200
// programs in the for-cart reply, evaluation), shown on the offscreen
// platform. Arguments: the cart's lines N; 0 lets the window paint what
// changed, 1 repaints the whole tab synchronously; 0 runs the middleware on
// the tab's own thread (its work counts as the program's), 1 on a thread of
// its own, as a separate server's would (its work is then only latency).
// Counters: percentiles, full repaints of the grid per scan, log lines per
// scan. BM_BareQtScan is the floor: a plain 8-column QTableWidget of N rows
// with one row appended, highlighted, scrolled to and painted once. Also:
// restoring a pending-sale file of 100 lines.
#include "benchmain.h"
#include "middlewarethread.h"
#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "services/cashier/cartservice.h"
#include "services/session/sessionmanager.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/widgets/cashier/toppanel.h"
#include "support/paintcounter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTableWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Enter as a scanner sends it.
void pressEnter(QWidget *widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}
} // namespace

using Tillora::DevMiddleware::Server;
using Tillora::UI::Widgets::CashierWidget;

namespace {

constexpr int kPrograms = 200;

QString barcodeOf(int i)
{
    return QStringLiteral("BN%1").arg(i, 7, 10, QLatin1Char('0'));
}

// The demo store, 3000 more items and 200 promotion programs made from the
// demo ones, each triggered by a few of the new items.
std::unique_ptr<Server> startServer()
{
    auto server = std::make_unique<Server>();
    QJsonArray items = server->store().value(QStringLiteral("items")).toArray();
    for (int i = 0; i < 3000; ++i) {
        items.append(QJsonObject{{"id", 100000 + i},        {"code", QStringLiteral("BP%1").arg(i)},
                                 {"barcode", barcodeOf(i)}, {"name", QStringLiteral("Barang bench %1").arg(i)},
                                 {"sell_price", 1000 + (i % 50) * 500}, {"stock", 1000},
                                 {"unit_id", 1},            {"unit_name", "pcs"},
                                 {"tax_id", 1},             {"allow_decimal_qty", false},
                                 {"active", true}});
    }
    server->store().insert(QStringLiteral("items"), items);
    const QJsonArray demo = server->store().value(QStringLiteral("loyalty_programs")).toArray();
    QJsonArray programs;
    for (int p = 0; p < kPrograms; ++p) {
        QJsonObject program = demo.at(p % demo.size()).toObject();
        const int id = 5000 + p;
        program.insert("id", id);
        program.insert("name", QStringLiteral("Program bench %1").arg(p));
        QJsonArray rules;
        for (const QJsonValue &r : program.value("rules").toArray()) {
            QJsonObject rule = r.toObject();
            rule.insert("id", id * 10 + rules.size());
            rule.insert("program_id", id);
            if (!rule.value("any_product").toBool() && !rule.value("product_ids").toArray().isEmpty()) {
                rule.insert("product_ids", QJsonArray{100000 + p * 7, 100000 + p * 7 + 1, 100000 + p * 7 + 2});
            }
            rules.append(rule);
        }
        program.insert("rules", rules);
        QJsonArray rewards;
        for (const QJsonValue &r : program.value("rewards").toArray()) {
            QJsonObject reward = r.toObject();
            reward.insert("id", id * 10 + rewards.size());
            reward.insert("program_id", id);
            rewards.append(reward);
        }
        program.insert("rewards", rewards);
        programs.append(program);
    }
    server->store().insert(QStringLiteral("loyalty_programs"), programs);
    if (!server->listen(0))
        qFatal("development middleware did not start");
    return server;
}


// What the tab needs of the middleware: its port and a cashier's token.
struct Access
{
    quint16 port = 0;
    int userId = 0;
    QString token;
};

Access accessTo(Server &server)
{
    const QJsonArray users = server.store().value(QStringLiteral("users")).toArray();
    const int userId = users.first().toObject().value("id").toInt();
    return Access{server.port(), userId, server.issueToken(userId)};
}

void pointAt(const Access &access)
{
    auto *config = Tillora::Config::ConfigManager::instance();
    config->setBackendUrl(QStringLiteral("http://127.0.0.1"));
    config->setBackendPort(access.port);
    config->setAccessToken(access.token);
    Tillora::Services::Session::SessionManager::instance()->setCurrentSession(
        Tillora::Models::Session(101, 1, access.userId, QDateTime::currentDateTime(), 0));
}

void paint(CashierWidget &tab)
{
    QCoreApplication::processEvents();
    tab.repaint();
}

// Counts the paint events of the widgets a scan must redraw.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(const QList<QWidget *> &widgets)
    {
        for (QWidget *w : widgets) {
            w->installEventFilter(this);
            m_painted.insert(w, false);
        }
    }
    void reset()
    {
        for (auto it = m_painted.begin(); it != m_painted.end(); ++it)
            it.value() = false;
    }
    bool allPainted() const
    {
        return std::all_of(m_painted.cbegin(), m_painted.cend(), [](bool painted) { return painted; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto it = m_painted.find(static_cast<QWidget *>(watched));
            if (it != m_painted.end())
                it.value() = true;
        }
        return false;
    }

private:
    QHash<QWidget *, bool> m_painted;
};

// What the window paints after a scan: the changed regions, in the event
// loop (the nested loops of the middleware calls may already have painted
// some of them; what changed after the last one is painted here). The grid
// and the totals must have been painted during the scan.
bool paintChanged(PaintWatch &watch)
{
    QCoreApplication::processEvents(); // layout and the update request
    QCoreApplication::processEvents(); // the scroll to the new row, posted by the first
    return watch.allPainted();
}

void scan(CashierWidget &tab, const QString &code)
{
    QLineEdit *edit = tab.itemEntryFields()->codeEdit();
    edit->setText(code);
    pressEnter(edit);
}

void reportPercentiles(benchmark::State &state, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * samples.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = samples.back();
}

// Lines the log writes during a scan: the logger echoes each kept line to
// the Qt message handler, which is counted here and passed on.
class LogLineCounter final
{
public:
    LogLineCounter()
    {
        s_lines = 0;
        m_previous = qInstallMessageHandler(&LogLineCounter::handler);
        s_previous = m_previous;
    }
    ~LogLineCounter() { qInstallMessageHandler(m_previous); }
    int lines() const { return s_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        ++s_lines;
        if (s_previous)
            s_previous(type, context, message);
    }
    QtMessageHandler m_previous = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    static inline int s_lines = 0;
};

void BM_ScanIntoCart(benchmark::State &state)
{
    const int cartLines = int(state.range(0));
    std::unique_ptr<Server> server;
    std::unique_ptr<Tillora::Bench::MiddlewareThread> serverThread;
    if (state.range(2) == 1) {
        serverThread = std::make_unique<Tillora::Bench::MiddlewareThread>(startServer);
        Access access;
        serverThread->run([&access](Server &s) { access = accessTo(s); });
        pointAt(access);
    } else {
        server = startServer();
        pointAt(accessTo(*server));
    }
    CashierWidget tab(nullptr, 7);
    tab.resize(1366, 768);
    tab.show();
    QCoreApplication::processEvents();
    // The first lines go in through the cart, as a restored sale would; the
    // first scan of the sale (receipt number) makes the N-th.
    for (int i = 0; i < cartLines - 1; ++i) {
        QVariantMap item{{"barcode", barcodeOf(i)}, {"name", QStringLiteral("Barang bench %1").arg(i)},
                         {"sell_price", double(1000 + (i % 50) * 500)}, {"id", 100000 + i}, {"unit_id", 1}};
        tab.cartService()->addItem(item, 1);
    }
    tab.rebuildTableFromCart();
    scan(tab, barcodeOf(cartLines - 1));
    paint(tab);

    const bool wholeTab = state.range(1) == 1;
    QWidget *viewport = tab.itemTable()->table()->viewport();
    PaintWatch watch({viewport, tab.topPanel()->totalValueLabel(), tab.topPanel()->largeDisplayLabel()});
    PaintCounter gridPaints(viewport);
    std::vector<double> samples;
    int next = cartLines;
    int fullRepaints = 0;
    int logLines = 0;
    for (auto _ : state) {
        tab.flushPendingTransaction(); // the previous scan's file, as the next scan would
        watch.reset();
        gridPaints.reset();
        LogLineCounter log;
        const QString code = barcodeOf(next++);
        QElapsedTimer timer;
        timer.start();
        scan(tab, code);
        if (wholeTab)
            paint(tab);
        else if (!paintChanged(watch))
            state.SkipWithError("grid or totals not painted");
        const double ms = timer.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        fullRepaints += gridPaints.fullPaints();
        logLines += log.lines();
        // Back to N lines, untimed: the scanned line out, promotions again.
        state.PauseTiming();
        const int row = tab.cartService()->findItemByBarcode(code);
        if (row >= 0)
            tab.cartService()->removeItem(row);
        paint(tab);
        state.ResumeTiming();
    }
    reportPercentiles(state, samples);
    state.counters["full_grid_repaints_per_scan"] = double(fullRepaints) / double(samples.size());
    state.counters["log_lines_per_scan"] = double(logLines) / double(samples.size());
    state.counters["lines_at_end"] = tab.cartService()->itemCount();
    // The next run opens the same tab: no pending sale to offer then.
    tab.cartService()->clear();
    tab.savePendingTransaction();
}

// The floor Qt itself sets: an 8-column table of N rows, one row appended,
// highlighted, scrolled to and painted once, at the same window size.
void BM_BareQtScan(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTableWidget table(0, 8);
    table.resize(1366, 560);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.horizontalHeader()->setStretchLastSection(true);
    const auto append = [&table](int i) {
        const int row = table.rowCount();
        table.insertRow(row);
        table.setItem(row, 0, new QTableWidgetItem(barcodeOf(i)));
        table.setItem(row, 1, new QTableWidgetItem(QStringLiteral("Barang bench %1").arg(i)));
        for (int c = 2; c < 8; ++c)
            table.setItem(row, c, new QTableWidgetItem(QString::number(1000 + (i % 50) * 500 + c)));
    };
    for (int i = 0; i < rows - 1; ++i)
        append(i);
    table.show();
    QCoreApplication::processEvents();
    std::vector<double> samples;
    int next = rows;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        append(next++);
        const int row = table.rowCount() - 1;
        table.selectRow(row);
        table.scrollToItem(table.item(row, 0));
        table.repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        table.removeRow(row);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    reportPercentiles(state, samples);
}

// Answers the restore question with its default button as soon as it shows.
void answerRestoreQuestion()
{
    QTimer::singleShot(0, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box->defaultButton()->click();
            return;
        }
        answerRestoreQuestion();
    });
}

void BM_Restore100LineFile(benchmark::State &state)
{
    auto server = startServer();
    pointAt(accessTo(*server));
    QJsonArray lines;
    for (int i = 0; i < 100; ++i)
        lines.append(QJsonObject{{"barcode", barcodeOf(i)}, {"qty", 1 + i % 3}, {"is_reward_line", false}});
    const QByteArray file =
        QJsonDocument(QJsonObject{{"created_at", "2024-03-01T10:15:00"}, {"items", lines}, {"pos_reference", ""}})
            .toJson();
    std::vector<double> samples;
    for (auto _ : state) {
        QString path;
        {
            CashierWidget probe(nullptr, 8);
            path = probe.getPendingTransactionFilePath();
        }
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(file);
        out.close();
        answerRestoreQuestion();
        QElapsedTimer timer;
        timer.start();
        auto tab = std::make_unique<CashierWidget>(nullptr, 8);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (tab->cartService()->itemCount() < 100)
            state.SkipWithError("restore incomplete");
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        tab.reset();
        QFile::remove(path);
    }
    reportPercentiles(state, samples);
}

// The same tab opened without a file: what the restore adds is the difference.
void BM_OpenTabWithoutFile(benchmark::State &state)
{
    auto server = startServer();
    pointAt(accessTo(*server));
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto tab = std::make_unique<CashierWidget>(nullptr, 9);
        const double ms = timer.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportPercentiles(state, samples);
}

} // namespace

BENCHMARK(BM_OpenTabWithoutFile)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// {lines, paint, thread}: paint 0 = the window paints what changed, 1 = the whole tab repainted
// synchronously (the earlier measure); thread 1 = the middleware on a thread of its own.
BENCHMARK(BM_ScanIntoCart)
    ->ArgNames({"lines", "whole", "mwthread"})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Args({30, 0, 0})
    ->Args({30, 0, 1})
    ->Args({500, 0, 0})
    ->Args({500, 0, 1})
    ->Args({500, 1, 0})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtScan)->Arg(30)->Arg(500)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore100LineFile)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return Tillora::Bench::runBenchmarks<QApplication>(argc, argv,
                                                       [] { Tillora::Services::Session::SessionManager::destroy(); });
}
