#pragma once

// Small helpers shared by the login-area tests: point the settings at an
// in-process development middleware and read back the log and settings files.

#include "config/configmanager.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace AuthTestSupport {

inline void useApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
}

inline void pointConfigAt(quint16 port)
{
    auto *config = Tillora::Config::ConfigManager::instance();
    config->setBackendUrl(QStringLiteral("http://127.0.0.1"));
    config->setBackendPort(port);
}

// Everything the application log has written so far, all days.
inline QByteArray logText()
{
    QByteArray all;
    const QDir dir(Tillora::Utils::Logger::logFolder());
    for (const QString &name : dir.entryList({QStringLiteral("tillora-*.log")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// The settings file as stored on disk.
inline QByteArray settingsFileText()
{
    QFile f(QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace AuthTestSupport
