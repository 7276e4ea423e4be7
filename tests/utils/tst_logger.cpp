/*
 * Drives the Logger singleton and checks what arrives in the daily files and on the console. Every
 * test starts with no logger and no log folder; most then set a fixed time through setClock, log
 * some lines and read the file of that date back. The clock decides the stamp, the file name and
 * the clean-up's cut-off, so tests cross midnight and outlive old files without waiting. Where
 * console output matters, a ConsoleCapture takes over Qt's message handler for the length of a
 * scope.
 */
#include "support/testenvironment.h"
#include "utils/logger.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

using Tillora::Utils::Logger;

namespace {

// At namespace scope, so clock lambdas can return it without capturing anything.
const QDateTime kNoon(QDate(2026, 3, 10), QTime(12, 0, 0));

// Path of the daily file that a line logged at `when` belongs to.
QString fileFor(const QDateTime &when)
{
    return Logger::logFileName(when.date().toString(QStringLiteral("yyyy-MM-dd")));
}

// Console lines as Qt's message handler receives them.
struct ConsoleCapture
{
    // Static because Qt takes a plain function pointer as handler, which can't carry an object.
    // All captures therefore share one list, and only one should be active at a time.
    static inline QList<QPair<QtMsgType, QString>> messages;
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        // There is no lock here: the append counts on messages arriving one at a time, also in
        // twoThreadsWriteWholeLines.
        messages.append({type, msg});
    }
    // The list outlives each capture, so it is emptied before the handler goes in; otherwise the
    // message counts would include those of an earlier test.
    ConsoleCapture() { messages.clear(); m_previous = qInstallMessageHandler(&ConsoleCapture::handler); }
    // Puts the earlier handler back, also when a failed check returns early from the enclosing
    // scope.
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }
    QtMessageHandler m_previous;
};

// Logs numbered lines filled with one letter, so a reader of the file can tell which thread wrote
// a line and whether another cut into it.
class LoggingThread final : public QThread
{
public:
    LoggingThread(QChar fill, int count) : m_fill(fill), m_count(count) {}
    void run() override
    {
        // With prefix and number a message has at most 14 + 4 + 1 + 300 = 319 characters for the
        // 1500 lines used here, below the 500 at which the logger truncates.
        const QString body(300, m_fill);
        for (int i = 0; i < m_count; ++i)
            Logger::instance()->info(QStringLiteral("Writer::run - %1 %2").arg(i).arg(body));
    }

private:
    QChar m_fill;
    int m_count;
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once before all tests. QStandardPaths builds the log folder from the application's
        // identity, so this has to come before the first path is asked for.
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        // Runs before each test and each data row. The logger goes first, as it may still hold the
        // day's file open; deleting the folder under it would leave it writing to a file that no
        // test can find.
        Logger::destroy();
        QDir(Logger::logFolder()).removeRecursively();
    }

    // Some tests install a clock that refers to a local variable. Dropping the logger here, also
    // after a failure, keeps that clock from being called once the variable is gone.
    void cleanup() { Logger::destroy(); }

    void fileNameIsDailyInLocalDataLogsFolder()
    {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(!base.isEmpty());
        QCOMPARE(Logger::logFolder(), base + QStringLiteral("/logs"));
        QCOMPARE(Logger::logFileName(QStringLiteral("2026-03-10")), base + QStringLiteral("/logs/tillora-2026-03-10.log"));
    }

    void lineFormatPerLevel_data()
    {
        // Levels and message types travel as int, which Qt Test can store without registering the
        // enums as meta types.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("consoleType");
        QTest::newRow("debug") << int(Logger::Debug) << "DEBUG" << int(QtDebugMsg);
        QTest::newRow("info") << int(Logger::Info) << "INFO" << int(QtInfoMsg);
        QTest::newRow("warning is WARN") << int(Logger::Warning) << "WARN" << int(QtWarningMsg);
        QTest::newRow("error goes to critical") << int(Logger::Error) << "ERROR" << int(QtCriticalMsg);
    }
    void lineFormatPerLevel()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QFETCH(int, consoleType);
        Logger *logger = Logger::instance();
        // Single-digit hour, minute and second show that the stamp is padded with zeros.
        logger->setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7)); });
        // The default threshold drops debug lines, so the debug row needs this.
        logger->setLogLevel(Logger::Debug);
        // The quotes are deliberate: the file must hold them as they are, while the console's
        // quoted form escapes them. That is why the console check below stops at Cart::addItem,
        // ahead of the first quote.
        const QString message = QStringLiteral("Cart::addItem - Added \"Teh Botol\" qty %1").arg(2);
        {
            ConsoleCapture capture;
            switch (level) {
            case Logger::Debug: logger->debug(message); break;
            case Logger::Info: logger->info(message); break;
            case Logger::Warning: logger->warning(message); break;
            default: logger->error(message); break;
            }
            // Both values go in with a single arg() call, so a percent sign in the message could
            // not be taken for a placeholder.
            const QString expected = QStringLiteral("[2026-03-10 09:05:07] %1: %2").arg(name, message);
            QCOMPARE(ConsoleCapture::messages.size(), 1);
            QCOMPARE(int(ConsoleCapture::messages.first().first), consoleType);
            // The console gets the line as one streamed (quoted) string.
            QVERIFY2(ConsoleCapture::messages.first().second.contains(QStringLiteral("[2026-03-10 09:05:07] %1: Cart::addItem").arg(name)),
                     qPrintable(ConsoleCapture::messages.first().second));
            QCOMPARE(Tillora::Test::fileLines(Logger::logFileName(QStringLiteral("2026-03-10"))), QStringList{expected});
        }
    }

    void thresholdDropsLowerLevels()
    {
        Logger *logger = Logger::instance();
        logger->setClock([] { return kNoon; });
        logger->debug(QStringLiteral("T - debug at default threshold"));
        logger->info(QStringLiteral("T - info"));
        // The threshold is inclusive: at Error the warning is dropped and the error still written.
        // Of the four calls only the info and the error reach the file.
        logger->setLogLevel(Logger::Error);
        logger->warning(QStringLiteral("T - warning at error threshold"));
        logger->error(QStringLiteral("T - error"));
        QCOMPARE(Tillora::Test::fileLines(fileFor(kNoon)),
                 (QStringList{QStringLiteral("[2026-03-10 12:00:00] INFO: T - info"),
                              QStringLiteral("[2026-03-10 12:00:00] ERROR: T - error")}));
    }

    void truncation_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("499 whole") << 499 << QString();
        QTest::newRow("500 whole") << 500 << QString();
        // The suffix counts the characters left out, 501 - 500 = 1. Neither the stamp nor the
        // suffix itself counts toward the 500.
        QTest::newRow("501 cuts one") << 501 << QStringLiteral(" ... [truncated 1 chars]");
        QTest::newRow("2048 cuts 1548") << 2048 << QStringLiteral(" ... [truncated 1548 chars]");
    }
    void truncation()
    {
        QFETCH(int, length);
        QFETCH(QString, suffix);
        QString message;
        // Cycling through the alphabet makes a cut in the wrong place visible: the last kept
        // character, index 499, is 'f' (499 % 26 = 5) and the first dropped one is 'g'.
        for (int i = 0; i < length; ++i)
            message.append(QChar(u'a' + i % 26));
        Logger::instance()->setClock([] { return kNoon; });
        Logger::instance()->info(message);
        // left(500) returns the 499-character message unchanged, so one expression serves all
        // rows.
        const QString expected = message.left(500) + suffix;
        QCOMPARE(Tillora::Test::fileLines(fileFor(kNoon)), QStringList{QStringLiteral("[2026-03-10 12:00:00] INFO: ") + expected});
    }

    void dayChangeSwitchesFile()
    {
        QDateTime now(QDate(2026, 3, 10), QTime(23, 59, 59));
        Logger *logger = Logger::instance();
        // Captured by reference, so assigning to `now` moves the logger's time without setting a
        // new clock.
        logger->setClock([&now] { return now; });
        logger->info(QStringLiteral("T - before midnight"));
        // One second later is enough: the calendar date decides the file, not the time since it
        // was opened.
        now = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0));
        logger->info(QStringLiteral("T - after midnight"));
        logger->info(QStringLiteral("T - later"));
        QCOMPARE(Tillora::Test::fileLines(Logger::logFileName(QStringLiteral("2026-03-10"))),
                 QStringList{QStringLiteral("[2026-03-10 23:59:59] INFO: T - before midnight")});
        QCOMPARE(Tillora::Test::fileLines(Logger::logFileName(QStringLiteral("2026-03-11"))),
                 (QStringList{QStringLiteral("[2026-03-11 00:00:00] INFO: T - after midnight"),
                              QStringLiteral("[2026-03-11 00:00:00] INFO: T - later")}));
    }

    // The real clock's stamp is kept per second: each line still carries the
    // second it was written in, also right after a test clock and across a
    // change of second.
    void realClockStampFollowsTheSecond()
    {
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        const auto nowText = [&format] { return QDateTime::currentDateTime().toString(format); };
        Logger *logger = Logger::instance();
        logger->setClock([] { return kNoon; });
        // Leaves a noon stamp in the logger, which must not turn up in the real-clock lines that
        // follow.
        logger->info(QStringLiteral("T - test clock"));
        // An empty function switches back to the real clock.
        logger->setClock({});

        QList<QPair<QString, QString>> windows; // the second before and after each write
        // A write may straddle a change of second, so the text before and the text after are both
        // noted and either is accepted. The wait then lasts until the second has moved on, which
        // forces the next line to carry a new stamp; a stamp kept too long would match neither
        // side of its window.
        for (int line = 0; line < 2; ++line) {
            const QString before = nowText();
            logger->info(QStringLiteral("T - real %1").arg(line));
            windows.append({before, nowText()});
            QTRY_VERIFY_WITH_TIMEOUT(nowText() != windows.last().second, 3000);
        }
        logger->setClock([] { return kNoon; });
        logger->info(QStringLiteral("T - test clock again"));

        const QStringList lines =
            Tillora::Test::fileLines(Logger::logFileName(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        // Just the two real-clock lines; those written under the test clock belong to the file of
        // kNoon.
        QCOMPARE(lines.size(), 2);
        for (int line = 0; line < 2; ++line) {
            const QString text = QStringLiteral("] INFO: T - real %1").arg(line);
            QVERIFY2(lines.at(line) == QLatin1Char('[') + windows.at(line).first + text
                         || lines.at(line) == QLatin1Char('[') + windows.at(line).second + text,
                     qPrintable(lines.at(line)));
        }
        // Both test-clock lines are there, so returning to an earlier date appends to its file
        // instead of starting it over.
        QCOMPARE(Tillora::Test::fileLines(fileFor(kNoon)),
                 (QStringList{QStringLiteral("[2026-03-10 12:00:00] INFO: T - test clock"),
                              QStringLiteral("[2026-03-10 12:00:00] INFO: T - test clock again")}));
    }

    void appendsToExistingFileOfTheDay()
    {
        Logger::instance()->setClock([] { return kNoon; });
        Logger::instance()->info(QStringLiteral("T - first run"));
        Logger::destroy();
        // The clock belongs to the logger that was destroyed, so the new one needs it set again to
        // reach the same file.
        Logger::instance()->setClock([] { return kNoon; });
        Logger::instance()->info(QStringLiteral("T - second run"));
        // Two lines mean the second logger opened the file for appending; truncating it would
        // leave one.
        QCOMPARE(Tillora::Test::fileLines(fileFor(kNoon)).size(), 2);
    }

    // The clean-up runs when a file is opened; ages are set on the files, the
    // logger's clock gives the cut-off (now minus two days).
    void retentionKeepsTwoDays()
    {
        const QString folder = Logger::logFolder();
        QVERIFY(QDir().mkpath(folder));
        // 2026-03-08 12:00:00. A file modified at exactly this moment stays and one a second older
        // goes. The last two entries below are far older but stay because their names don't fit
        // the daily log pattern.
        const QDateTime cutoff = kNoon.addDays(-2);
        struct Entry { QString name; QDateTime modified; bool survives; };
        const QList<Entry> entries = {
            {QStringLiteral("tillora-2026-03-08.log"), cutoff, true},
            {QStringLiteral("tillora-2026-03-07.log"), cutoff.addSecs(-1), false},
            {QStringLiteral("tillora-2026-01-01.log"), cutoff.addDays(-60), false},
            {QStringLiteral("tillora-2026-03-09.log"), kNoon.addDays(-1), true},
            {QStringLiteral("other-2026-01-01.log"), cutoff.addDays(-60), true},
            {QStringLiteral("tillora-notes.txt"), cutoff.addDays(-60), true},
        };
        for (const Entry &e : entries) {
            QFile f(folder + QLatin1Char('/') + e.name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\n");
            // Buffered data has to be on disk before the time is set, or writing it on close would
            // make the file look new.
            QVERIFY(f.flush());
            QVERIFY(f.setFileTime(e.modified, QFileDevice::FileModificationTime));
            f.close();
            // Makes sure the file system really kept the time, since the outcome below depends on
            // it to the second.
            QCOMPARE(QFileInfo(f.fileName()).lastModified(), e.modified);
        }
        // A folder matching the pattern is never removed.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/tillora-archive.log")));

        Logger::instance()->setClock([] { return kNoon; });
        // The first line is what opens the day's file, and with it starts the clean-up.
        Logger::instance()->info(QStringLiteral("T - opens the file and cleans up"));

        // Compares existence with the expectation in both directions: a file wrongly kept fails as
        // well as one wrongly removed.
        for (const Entry &e : entries)
            QVERIFY2(QFile::exists(folder + QLatin1Char('/') + e.name) == e.survives, qPrintable(e.name));
        QVERIFY(QFileInfo(folder + QStringLiteral("/tillora-archive.log")).isDir());
        QVERIFY(QFile::exists(fileFor(kNoon)));
    }

    void cleanUpOnlyWhenFileIsOpened()
    {
        const QString folder = Logger::logFolder();
        QDateTime now = kNoon;
        Logger::instance()->setClock([&now] { return now; });
        // Opens the day's file first, so the old file created next has missed that clean-up.
        Logger::instance()->info(QStringLiteral("T - open"));
        const QString old = folder + QStringLiteral("/tillora-2026-03-01.log");
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.setFileTime(kNoon.addDays(-9), QFileDevice::FileModificationTime));
        f.close();
        Logger::instance()->info(QStringLiteral("T - same day, no clean-up"));
        QVERIFY(QFile::exists(old));
        // The new date makes the logger open another file. The cut-off is then noon on 2026-03-09,
        // and the file from 2026-03-01 falls behind it.
        now = kNoon.addDays(1);
        Logger::instance()->info(QStringLiteral("T - next day reopens"));
        QVERIFY(!QFile::exists(old));
    }

    void unopenableFileIsRetried()
    {
        const QString folder = Logger::logFolder();
        // Creates the parent only; the log folder's own path must stay free for the blocking file.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        {
            // A plain file where the folder should be: nothing can be opened.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        Logger::instance()->setClock([] { return kNoon; });
        {
            ConsoleCapture capture;
            Logger::instance()->warning(QStringLiteral("T - console only"));
            // The console still gets the line, and exactly one message: the failed open adds none
            // of its own here.
            QCOMPARE(ConsoleCapture::messages.size(), 1);
        }
        // With the blocker gone, the next line must create the folder and file by itself. The
        // earlier line is not made up for, so the file holds one line.
        QVERIFY(QFile::remove(folder));
        Logger::instance()->info(QStringLiteral("T - file again"));
        QCOMPARE(Tillora::Test::fileLines(fileFor(kNoon)), QStringList{QStringLiteral("[2026-03-10 12:00:00] INFO: T - file again")});
    }

    void twoThreadsWriteWholeLines()
    {
        Logger::instance()->setClock([] { return kNoon; });
        const int perThread = 1500;
        LoggingThread a(QLatin1Char('a'), perThread);
        LoggingThread b(QLatin1Char('b'), perThread);
        {
            // Must enclose both waits: the handler has to stay in place until the last thread has
            // logged.
            ConsoleCapture capture; // keeps the console quiet; lines are checked in the file
            a.start();
            b.start();
            // A time limit turns a deadlock in the logger into a failed test rather than a hang.
            QVERIFY(a.wait(120000));
            QVERIFY(b.wait(120000));
            QCOMPARE(ConsoleCapture::messages.size(), 2 * perThread);
            for (const auto &m : std::as_const(ConsoleCapture::messages))
                QVERIFY(m.second.contains(QString(300, QLatin1Char('a'))) || m.second.contains(QString(300, QLatin1Char('b'))));
        }
        const QStringList lines = Tillora::Test::fileLines(fileFor(kNoon));
        QCOMPARE(lines.size(), 2 * perThread);
        // Anchored at both ends, so a line with part of another mixed into it does not match.
        static const QRegularExpression whole(QStringLiteral(
            "^\\[2026-03-10 12:00:00\\] INFO: Writer::run - (\\d+) (a{300}|b{300})$"));
        QSet<QString> seen;
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = whole.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line.left(120)));
            // Builds keys such as "a17" from letter and number. With 3000 different keys in 3000
            // lines, none was lost or written twice.
            seen.insert(m.captured(2).left(1) + m.captured(1));
        }
        QCOMPARE(seen.size(), 2 * perThread);
    }

    void destroyThenInstanceStartsFresh()
    {
        // This pointer is dead after destroy(), so the later call asks instance() again.
        Logger *logger = Logger::instance();
        logger->setLogLevel(Logger::Error);
        logger->setClock([] { return kNoon; });
        Logger::destroy();
        Logger::destroy(); // without a logger: nothing happens
        // The new logger has the default threshold and the real clock again.
        Logger::instance()->info(QStringLiteral("T - fresh"));
        // Being in today's file shows the noon clock is gone, and an info line being there at all
        // shows the Error threshold is gone.
        const QStringList lines = Tillora::Test::fileLines(Logger::logFileName(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral("] INFO: T - fresh")));
        QVERIFY(!QFile::exists(fileFor(kNoon)));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
