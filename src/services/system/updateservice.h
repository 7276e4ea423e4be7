#pragma once

#include "services/system/versioninfo.h"

#include <QObject>
#include <QString>

class QProcess;
class QTimer;

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Network::Http {
class IHttpClient;
}

namespace Tillora::Services::System {

// Installed and candidate versions of the program's own package (from the
// local "apt-cache policy") and of the middleware's package (from the
// middleware's update check), for the status bar and the settings screen.
// Installs nothing. Every check is synchronous: its signals have been emitted
// when the call returns. Config, API and HTTP clients are not owned.
class UpdateService final : public QObject
{
    Q_OBJECT
public:
    static constexpr int AptTimeoutMs = 5000;

    UpdateService(Tillora::Config::ConfigManager *config, Tillora::Network::Api::ApiClient *apiClient,
                  Tillora::Network::Http::IHttpClient *httpClient, QObject *parent = nullptr);

    // Ends in tilloraVersionChecked or checkFailed("tillora", ...).
    void checkLocalTillora();
    // Ends in middlewareVersionChecked then tilloraVersionChecked, or
    // checkFailed("corvan-middleware", ...), or nothing without a backend URL.
    void checkMiddleware();
    // Both checks now, then every intervalMs (a new call restarts the interval).
    void startPeriodicCheck(int intervalMs);
    // The same rhythm for the running program: apt-cache runs without the GUI
    // thread waiting for it (same results, texts and signals, only later); the
    // middleware check follows once it is done. One apt-cache at a time.
    void startBackgroundChecks(int intervalMs);
    bool isBackgroundCheckRunning() const { return m_aptProcess != nullptr; }

    bool isPeriodicCheckActive() const;
    int periodicIntervalMs() const;
    VersionInfo tilloraInfo() const { return m_local; }
    VersionInfo middlewareInfo() const { return m_middleware; }

    QString builtInVersion() const;
    static bool isDevBuild(const QString &version);
    // True when candidate is newer than installed by Debian version ordering,
    // both are real versions and installed is no development build.
    static bool isUpdate(const QString &installed, const QString &candidate);
    static VersionInfo parseAptCachePolicy(const QString &output, const QString &package);

public slots:
    void onPeriodicTick();

signals:
    void tilloraVersionChecked(const Tillora::Services::System::VersionInfo &info);
    void middlewareVersionChecked(const Tillora::Services::System::VersionInfo &info);
    void checkFailed(const QString &package, const QString &error);

private:
    void runBackgroundCheck();
    // What an apt-cache run that ended (or not, in time) means for the local record.
    void takeAptResult(bool finishedInTime, bool exitedNormally, int exitCode, const QByteArray &output);

    Tillora::Config::ConfigManager *m_config = nullptr;
    Tillora::Network::Api::ApiClient *m_apiClient = nullptr;
    Tillora::Network::Http::IHttpClient *m_httpClient = nullptr;
    VersionInfo m_local;
    VersionInfo m_middleware;
    QTimer *m_timer = nullptr;
    QProcess *m_aptProcess = nullptr; // a background apt-cache run, owned
    bool m_aptInTime = true;
    bool m_inBackground = false;
};

} // namespace Tillora::Services::System
