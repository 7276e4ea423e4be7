/*
 * Prepares the state a test runs in and reads back what the program left behind. Settings go in by
 * two routes: the backend address and token through the ConfigManager, the terminal profiles
 * straight into the settings file through QSettings. The helpers that locate that file derive its
 * path from the application identity, so useApplicationIdentity has to come first. The reading
 * helpers return an empty result when a file or entry is missing, so a test can't tell missing
 * from empty by them.
 */
#include "support/testenvironment.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "services/terminal/edcprofile.h"
#include "devmiddleware/devmiddleware.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace Tillora::Test {

void useApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
}

void pointConfigAt(quint16 port)
{
    auto *config = Config::ConfigManager::instance();
    config->setBackendUrl(QStringLiteral("http://127.0.0.1"));
    config->setBackendPort(port);
}

bool startMiddleware(DevMiddleware::Server &server)
{
    // Port 0 lets the system pick a free port, so the number is known only after listen has
    // succeeded.
    if (!server.listen(0))
        return false;
    pointConfigAt(server.port());
    return true;
}

QString logInAs(DevMiddleware::Server &server, int userId)
{
    const QString token = server.issueToken(userId);
    Config::ConfigManager::instance()->setAccessToken(token);
    return token;
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A final newline leaves one empty piece after the split: "a\nb\n" gives "a", "b", "". Only
    // that one goes, so blank lines before it stay, and an empty file gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString todaysLog()
{
    QFile file(Utils::Logger::logFileName(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray logText()
{
    QByteArray all;
    const QDir dir(Utils::Logger::logFolder());
    for (const QString &name : dir.entryList({QStringLiteral("tillora-*.log")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

QString settingsFilePath()
{
    // QSettings itself names the file, so the path follows the platform's rules and the current
    // application identity.
    return QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).fileName();
}

QByteArray settingsFileText()
{
    QFile f(settingsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void resetSettings()
{
    // The instance goes before the file, so anything it might still write on its way out is
    // deleted too. Fetch the ConfigManager anew after this call.
    Config::ConfigManager::destroy();
    QFile::remove(settingsFilePath());
}

int storedSales(DevMiddleware::Server &server, const QString &number)
{
    int count = 0;
    // A store without a "solds" array counts as empty, as value() and toArray() then give an empty
    // list.
    for (const QJsonValue &sale : server.store().value(QStringLiteral("solds")).toArray())
        count += sale.toObject().value(QStringLiteral("number")).toString() == number ? 1 : 0;
    return count;
}

QJsonObject storedSale(DevMiddleware::Server &server, const QString &number)
{
    for (const QJsonValue &sale : server.store().value(QStringLiteral("solds")).toArray()) {
        if (sale.toObject().value(QStringLiteral("number")).toString() == number)
            return sale.toObject();
    }
    return {};
}

QJsonObject pendingSaleFile(int tabId)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QFile file(QDir(folder).filePath(QStringLiteral("pending_transaction_tab_%1.json").arg(tabId)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Content that isn't a JSON object also ends up as an empty object, just like a missing file.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList scannedLines(const QJsonObject &sale)
{
    QStringList lines;
    for (const QJsonValue &v : sale.value(QStringLiteral("items")).toArray()) {
        const QJsonObject line = v.toObject();
        // A line without the reward flag counts as a normal one. A barcode 899 with quantity 2
        // becomes "899 x2", with quantity 0.5 "899 x0.5".
        if (!line.value(QStringLiteral("is_reward_line")).toBool())
            lines << QStringLiteral("%1 x%2").arg(line.value(QStringLiteral("barcode")).toString())
                         .arg(line.value(QStringLiteral("qty")).toDouble());
    }
    return lines;
}

void storeTcpTerminals(const QList<QPair<QString, quint16>> &bankAndPort)
{
    QList<Services::Cashier::EdcProfile> profiles;
    int n = 0;
    for (const auto &[bank, port] : bankAndPort) {
        ++n;
        Services::Cashier::EdcProfile p;
        // The number is padded on the left with ones to eight digits: the first profile gets
        // 11111111-..., the id TerminalServiceRig::ProfileId expects, the second 11111112-....
        p.id = QStringLiteral("%1-1111-4111-8111-111111111111").arg(n, 8, 10, QLatin1Char('1'));
        p.name = QStringLiteral("EDC %1 Kasir %2").arg(bank).arg(n);
        p.bank = bank;
        p.connection = QStringLiteral("tcp");
        p.tcp_host = QStringLiteral("127.0.0.1");
        p.tcp_port = port;
        profiles.append(p);
    }
    storeTerminals(profiles);
}

void storeTerminals(const QList<Services::Cashier::EdcProfile> &profiles)
{
    QJsonArray list;
    for (const Services::Cashier::EdcProfile &p : profiles)
        list.append(QJsonObject::fromVariantMap(p.toVariantMap()));
    // The names are spelled out here and must stay the same as in useApplicationIdentity, or the
    // profiles land in another file than settingsFilePath reports. The values are written out at
    // the latest when this object is destroyed.
    QSettings stored(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    stored.setValue(Config::Keys::SETTINGS_EDC_PROFILES,
                    QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    stored.setValue(Config::Keys::SETTINGS_EDC_ENABLED, true);
}

} // namespace Tillora::Test
