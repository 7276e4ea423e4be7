#include "support/testenvironment.h"

#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>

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

QString settingsFilePath()
{
    return QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).fileName();
}

QByteArray settingsFileText()
{
    QFile f(settingsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void resetSettings()
{
    Config::ConfigManager::destroy();
    QFile::remove(settingsFilePath());
}

} // namespace Tillora::Test
