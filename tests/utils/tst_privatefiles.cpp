// What the program writes under the user's profile (daily log, card-terminal
// audit and debug logs, pending sale, promotion cache, logo, settings) is
// owner-only whatever the umask, and a profile an older version left wide
// is narrowed when it is next used.
#include "config/configmanager.h"
#include "config/settings.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/ecrtransactionresult.h"
#include "services/terminal/edcservice.h"
#include "services/config/settingsservice.h"
#include "services/promotion/promotioncache.h"
#include "support/testenvironment.h"
#include "utils/durablefile.h"
#include "utils/logger.h"
#include "utils/privatefiles.h"

#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Tillora;

namespace {

QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
// Depending on the platform this lies inside dataFolder() or apart from it, so clean-up and the
// mode check handle both cases.
QString logFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/logs"; }

// Gives the permission bits, or -1 if the path can't be read, which matches no expected mode and
// so counts as wrong.
int modeOf(const QString &path)
{
    // The word struct is needed because a function named stat exists too.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// "<path> <octal mode>" for every folder and file under `root` (root included)
// whose mode is not `folderMode`/`fileMode`.
QStringList wrongModes(const QString &root)
{
    QStringList wrong;
    // The iterator below returns only what is inside the root, so the root is checked on its own.
    if (modeOf(root) != 0700)
        wrong << QStringLiteral("%1 %2").arg(root).arg(modeOf(root), 0, 8);
    // Hidden entries are included so that dot files can't escape the check.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const int expected = QFileInfo(path).isDir() ? 0700 : 0600;
        if (modeOf(path) != expected)
            wrong << QStringLiteral("%1 %2").arg(path).arg(modeOf(path), 0, 8);
    }
    return wrong;
}

EcrLib::EcrTransactionResult approvedSale()
{
    EcrLib::EcrTransactionResult r;
    r.success = true;
    r.responseCode = QStringLiteral("00");
    r.approvalCode = QStringLiteral("A1B2C3");
    r.rrn = QStringLiteral("000012345678");
    r.cardNumber = QStringLiteral("4556737586899855");
    r.amount = 150000;
    return r;
}

// Folders and files as a version that let the umask decide left them.
void leaveWideProfile()
{
    // Today's names, because those are the files the loggers will open again rather than create.
    // The two loggers write the date differently, with and without dashes.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString ecrToday = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QStringList folders = {dataFolder(), logFolder(), dataFolder() + "/ecr_logs", dataFolder() + "/images"};
    for (const QString &folder : folders) {
        QVERIFY(QDir().mkpath(folder));
        // mkpath() leaves the mode to the umask; chmod sets 0755 whatever that is.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    }
    const QStringList files = {logFolder() + "/tillora-" + today + ".log",
                               dataFolder() + "/ecr_logs/ecr_audit_" + ecrToday + ".log",
                               dataFolder() + "/ecr_logs/ecr_debug_" + ecrToday + ".log"};
    for (const QString &path : files) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old line\n");
        file.close();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    }
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The umask set with it lasts for the whole process. Under 022, whatever is created
        // without an explicit mode comes out as 0755 or 0644 and is caught; under 077 it would
        // look owner-only by chance.
        Test::useApplicationIdentity();
        ::umask(022); // what a desktop session usually has
    }

    void cleanup()
    {
        // Both singletons go before the folders, so neither can still write into a deleted profile
        // or carry its state into the next row.
        Utils::Logger::destroy();
        Config::ConfigManager::destroy();
        QDir(dataFolder()).removeRecursively();
        QDir(logFolder()).removeRecursively();
    }

    void profileIsOwnerOnly_data()
    {
        QTest::addColumn<bool>("leftWide");
        QTest::newRow("fresh profile") << false;
        QTest::newRow("folders 0755 and logs 0644 from an older version") << true;
    }
    void profileIsOwnerOnly()
    {
        QFETCH(bool, leftWide);
        // Must come before the first use of settings and loggers, which are what should find the
        // wide modes and narrow them.
        if (leftWide)
            leaveWideProfile();

        Test::resetSettings();
        auto *config = Config::ConfigManager::instance();
        config->settings()->setValue(QStringLiteral("settings/printer_name"), QStringLiteral("TM-T82"));
        // Writes the settings to disk now rather than at some later point, so there is a file
        // whose mode can be checked.
        config->settings()->sync();

        Utils::Logger::instance()->info(QStringLiteral("TestPrivateFiles - member Budi paid Rp 150.000"));

        {
            Services::Cashier::EdcService edc(config);
            EcrLib::EcrLogger::instance()->logTransaction(QStringLiteral("BCA"), QStringLiteral("SALE"),
                                                          approvedSale(), "request", "response", 1200);
        }

        QVERIFY(Utils::writeFileDurably(dataFolder() + "/pending_transaction_tab_0.json", "{\"total\": 1}"));

        Services::Cashier::PromotionCache cache(nullptr, nullptr);
        // The callback is called directly, with no services behind the cache; all that matters is
        // the file it leaves, which is looked for below.
        cache.onPromotionsLoaded({QVariantMap{{"name", "Tanpa Id"}}}, 1);

        // The source logo lies outside the profile and is made 0644. QFile::copy() takes over the
        // source's permissions, so a copy that isn't narrowed afterwards would show up in the
        // walk.
        QTemporaryDir outside;
        QImage logo(8, 8, QImage::Format_RGB32);
        logo.fill(Qt::black);
        QVERIFY(logo.save(outside.filePath("logo.png")));
        ::chmod(QFile::encodeName(outside.filePath("logo.png")).constData(), 0644);
        Services::Config::SettingsService settings(config);
        QVERIFY(!settings.copyLogoToDataDirectory(outside.filePath("logo.png")).isEmpty());

        // Each of these must exist, or the walk below proves nothing about it.
        QVERIFY(!Test::todaysLog().isEmpty());
        QVERIFY(QFileInfo::exists(EcrLib::EcrLogger::instance()->auditLogPath()));
        QVERIFY(QFileInfo::exists(EcrLib::EcrLogger::instance()->debugLogPath()));
        QVERIFY(QFileInfo::exists(dataFolder() + "/cashier_promotions.json"));
        QVERIFY(QFileInfo::exists(dataFolder() + "/images/logo.png"));

        QStringList wrong = wrongModes(dataFolder()) + wrongModes(QFileInfo(Test::settingsFilePath()).absolutePath());
        // The slash keeps a sibling folder whose name merely begins the same from passing as a
        // subfolder. Logs inside the data folder were already covered by the walk above.
        if (!logFolder().startsWith(dataFolder() + "/"))
            wrong += wrongModes(logFolder());
        // Lists every wrong path with its octal mode, so one run shows all offenders.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void folderHelperRefusesWhatIsNoFolder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("plain");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Three refusals: a plain file in the folder's place, a path leading through that file,
        // and an empty path.
        QVERIFY(!Utils::ensurePrivateFolder(file));
        QVERIFY(!Utils::ensurePrivateFolder(file + "/below"));
        QVERIFY(!Utils::ensurePrivateFolder(QString()));
        QVERIFY(Utils::ensurePrivateFolder(dir.filePath("a/b/c")));
        // The outermost of the three new levels is checked as well as the innermost: 0755 on a
        // parent would mean only the last one was made private.
        QCOMPARE(modeOf(dir.filePath("a")), 0700);
        QCOMPARE(modeOf(dir.filePath("a/b/c")), 0700);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
