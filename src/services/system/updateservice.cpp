/*
 * Keeps two version records, one filled from the text of apt-cache and one from the middleware's
 * JSON answer, and announces them by signals. The direct and the background path run the same
 * command and meet in takeAptResult, so both are judged alike. The middleware check belongs after
 * the local one: it compares the program candidate it receives with the installed version stored
 * there, and may replace the local candidate. m_inBackground decides which path a timer tick
 * takes.
 */
#include "services/system/updateservice.h"

#include "config/configmanager.h"
#include "network/endpoints.h"
#include "network/ihttpclient.h"
#include "services/system/debianversion.h"
#include "services/system/versiongate.h"
#include "utils/logger.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace Tillora::Services::System {

using Utils::Logger;

namespace {

const QString TilloraPackage = QStringLiteral("tillora");
const QString MiddlewarePackage = QStringLiteral("corvan-middleware");
const QString NoVersion = QStringLiteral("(none)");

QString yesNo(bool value) { return value ? QStringLiteral("YES") : QStringLiteral("no"); }

} // namespace

UpdateService::UpdateService(Tillora::Config::ConfigManager *config, Tillora::Network::Api::ApiClient *apiClient,
                             Tillora::Network::Http::IHttpClient *httpClient, QObject *parent)
    : QObject(parent),
      m_config(config),
      m_apiClient(apiClient),
      m_httpClient(httpClient),
      m_timer(new QTimer(this))
{
    m_local.packageName = TilloraPackage;
    // Gives tilloraInfo() an installed version even before the first check has run.
    m_local.installedVersion = VersionGate::currentVersion();
    m_middleware.packageName = MiddlewarePackage;
    connect(m_timer, &QTimer::timeout, this, &UpdateService::onPeriodicTick);
}

QString UpdateService::builtInVersion() const
{
    return VersionGate::currentVersion();
}

bool UpdateService::isDevBuild(const QString &version)
{
    return version.startsWith(QLatin1String("0.0.0")) || version.endsWith(QLatin1String("-dev"));
}

bool UpdateService::isUpdate(const QString &installed, const QString &candidate)
{
    if (installed.isEmpty() || candidate.isEmpty() || installed == NoVersion || candidate == NoVersion)
        return false;
    // A development build is offered no update whatever the candidate: "1.4.0-dev" against "1.5.0"
    // gives false.
    if (isDevBuild(installed))
        return false;
    // Debian ordering compares digit runs as numbers, so "1.10" is an update for "1.9", which a
    // plain text comparison would deny.
    return DebianVersion::compare(candidate, installed) > 0;
}

// Picks out the two labelled lines and ignores the rest, including error text that the merged
// channels mix in. A label that does not appear leaves its field empty, and isUpdate then answers
// false.
VersionInfo UpdateService::parseAptCachePolicy(const QString &output, const QString &package)
{
    VersionInfo info;
    info.packageName = package;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Both labels are ten characters long, hence mid(10) in either branch.
        if (line.startsWith(QLatin1String("Installed:")))
            info.installedVersion = line.mid(10).trimmed();
        else if (line.startsWith(QLatin1String("Candidate:")))
            info.candidateVersion = line.mid(10).trimmed();
    }
    info.updateAvailable = isUpdate(info.installedVersion, info.candidateVersion);
    return info;
}

namespace {
QProcessEnvironment aptEnvironment()
{
    // APT's labels are translated; "Installed:" and "Candidate:" only appear in the C locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    return env;
}

const QStringList AptArguments{QStringLiteral("policy"), QStringLiteral("tillora")};
} // namespace

void UpdateService::checkLocalTillora()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(aptEnvironment());
    process.start(QStringLiteral("apt-cache"), AptArguments);
    if (!process.waitForFinished(AptTimeoutMs)) {
        process.kill();
        // Gives the killed process up to a second to end before the local QProcess is destroyed.
        process.waitForFinished(1000);
        takeAptResult(false, false, -1, QByteArray());
        return;
    }
    takeAptResult(true, process.exitStatus() == QProcess::NormalExit, process.exitCode(), process.readAll());
}

// Sorts a run into three endings: no result in time emits checkFailed and leaves m_local as it
// was, an abnormal or non-zero exit falls back to the built-in version, and a clean exit is
// parsed.
void UpdateService::takeAptResult(bool finishedInTime, bool exitedNormally, int exitCode, const QByteArray &output)
{
    if (!finishedInTime) {
        const QString text = QStringLiteral("apt-cache policy tillora timed out");
        Logger::instance()->warning(QStringLiteral("UpdateService::checkLocalTillora - %1").arg(text));
        emit checkFailed(TilloraPackage, text);
        return;
    }

    const QString built = builtInVersion();
    if (!exitedNormally || exitCode != 0) {
        Logger::instance()->debug(QStringLiteral("UpdateService::checkLocalTillora - apt-cache not available (exit %1); using built-in version %2")
                                      .arg(exitCode)
                                      .arg(built));
        // Not reported as a failure. The candidate is cleared so that one from an earlier run does
        // not linger beside the built-in version.
        m_local.installedVersion = built;
        m_local.candidateVersion.clear();
        m_local.updateAvailable = false;
        emit tilloraVersionChecked(m_local);
        return;
    }

    m_local = parseAptCachePolicy(QString::fromUtf8(output), TilloraPackage);
    // The package may not be installed through APT. updateAvailable was worked out before this
    // substitution and stays false until checkMiddleware compares a candidate with the version
    // filled in here.
    if (m_local.installedVersion.isEmpty() || m_local.installedVersion == NoVersion)
        m_local.installedVersion = built;
    Logger::instance()->info(QStringLiteral("UpdateService::checkLocalTillora - Tillora version — installed=%1 candidate=%2 update=%3")
                                 .arg(m_local.installedVersion, m_local.candidateVersion, yesNo(m_local.updateAvailable)));
    emit tilloraVersionChecked(m_local);
}

// Starts apt-cache and returns at once; the lambdas below finish the work from the event loop.
// While m_aptProcess is set, further calls do nothing.
void UpdateService::runBackgroundCheck()
{
    if (m_aptProcess)
        return; // the last one is still running; its middleware check follows it
    auto *process = new QProcess(this);
    m_aptProcess = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(aptEnvironment());
    // A child of the process, so it is deleted along with it and cannot fire for a run that is
    // gone.
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    m_aptInTime = true;
    // The kill makes the process emit finished, so a run that is too slow also ends in done, which
    // sees the cleared flag and discards the output.
    connect(limit, &QTimer::timeout, this, [this, process] {
        m_aptInTime = false;
        process->kill();
    });
    const auto done = [this, process](bool started, bool exitedNormally, int exitCode) {
        // Lets a run be handled once: the first call clears m_aptProcess, and a second signal from
        // the same process stops here.
        if (m_aptProcess != process)
            return;
        // Cleared before any result signal goes out, so receivers already find
        // isBackgroundCheckRunning() false and a new run can start.
        m_aptProcess = nullptr;
        const bool finishedInTime = started && m_aptInTime;
        const QByteArray output = finishedInTime ? process->readAll() : QByteArray();
        // Deletion is deferred because this code runs inside a signal of that very process.
        process->deleteLater();
        takeAptResult(finishedInTime, exitedNormally, exitCode, output);
        checkMiddleware();
    };
    connect(process, &QProcess::finished, this,
            [done](int exitCode, QProcess::ExitStatus status) { done(true, status == QProcess::NormalExit, exitCode); });
    connect(process, &QProcess::errorOccurred, this, [done](QProcess::ProcessError error) {
        // A process that could not start emits no finished signal. Without this branch
        // m_aptProcess would stay set and block later background checks. Other errors are left to
        // finished, such as a crash, which is followed by it.
        if (error == QProcess::FailedToStart)
            done(false, false, -1);
    });
    limit->start(AptTimeoutMs);
    process->start(QStringLiteral("apt-cache"), AptArguments);
}

// The get call hands back its reply directly, so the calling thread waits for it, also when the
// call comes from the end of a background run.
void UpdateService::checkMiddleware()
{
    if (!m_httpClient || !m_config)
        return;
    const QString url = m_config->getBackendUrl();
    if (url.isEmpty()) {
        Logger::instance()->warning(QStringLiteral("UpdateService::checkMiddleware - backend URL not configured, skipping"));
        return;
    }
    // Same base as every other middleware call (port left out where the scheme implies it).
    const QString address = QStringLiteral("%1/api/v1/system/check-updates")
                                .arg(Tillora::Network::Api::Endpoints::baseUrlFor(url, m_config->getBackendPort()));
    QStringList headers;
    // Without a token the request still goes out, only with no Authorization header.
    const QString token = m_config->getAccessToken();
    if (!token.isEmpty())
        headers << QStringLiteral("Authorization: Bearer %1").arg(token);

    const Models::ApiResponse reply = m_httpClient->get(address, headers);
    if (!reply.success) {
        const QString text = QStringLiteral("GET /system/check-updates failed: %1").arg(reply.message);
        Logger::instance()->warning(QStringLiteral("UpdateService::checkMiddleware - %1").arg(text));
        emit checkFailed(MiddlewarePackage, text);
        return;
    }

    const QVariantMap middleware = reply.data.value(QStringLiteral("middleware")).toMap();
    m_middleware.packageName = MiddlewarePackage;
    m_middleware.installedVersion = middleware.value(QStringLiteral("installed")).toString();
    m_middleware.candidateVersion = middleware.value(QStringLiteral("candidate")).toString();
    // The middleware's own verdict is taken as it stands, while the program's update flag below is
    // worked out here with isUpdate.
    m_middleware.updateAvailable = middleware.value(QStringLiteral("update_available")).toBool();

    const QString candidate = reply.data.value(QStringLiteral("tillora")).toMap().value(QStringLiteral("candidate")).toString();
    // A candidate named by the middleware takes precedence over the one from apt-cache; an empty
    // one leaves the local record untouched.
    if (!candidate.isEmpty()) {
        m_local.candidateVersion = candidate;
        m_local.updateAvailable = isUpdate(m_local.installedVersion, candidate);
    }

    Logger::instance()->info(QStringLiteral("UpdateService::checkMiddleware - Middleware version — installed=%1 candidate=%2 update=%3")
                                 .arg(m_middleware.installedVersion, m_middleware.candidateVersion,
                                      yesNo(m_middleware.updateAvailable)));
    emit middlewareVersionChecked(m_middleware);
    emit tilloraVersionChecked(m_local);
}

// Both checks are done before the timer starts, so the first tick comes a full interval after they
// have ended.
void UpdateService::startPeriodicCheck(int intervalMs)
{
    m_inBackground = false;
    checkLocalTillora();
    checkMiddleware();
    m_timer->start(intervalMs);
}

void UpdateService::startBackgroundChecks(int intervalMs)
{
    // Set before the timer starts, so that ticks take the background path. Calling
    // startPeriodicCheck later switches them back to the waiting one.
    m_inBackground = true;
    m_timer->start(intervalMs);
    runBackgroundCheck();
}

bool UpdateService::isPeriodicCheckActive() const
{
    return m_timer->isActive();
}

int UpdateService::periodicIntervalMs() const
{
    return m_timer->interval();
}

void UpdateService::onPeriodicTick()
{
    // A tick that falls into a running background check is dropped, not queued.
    if (m_inBackground) {
        runBackgroundCheck();
        return;
    }
    checkLocalTillora();
    checkMiddleware();
}

} // namespace Tillora::Services::System
