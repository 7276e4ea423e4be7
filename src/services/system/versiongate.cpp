/*
 * Decides at program start whether this copy may go on, by comparing its version with the minimum
 * the middleware names. When it is too old, a registered question asks about updating and a
 * registered runner carries the update out, so both have to be set before check is called. check
 * returns false only when the runner reports success; missing answers, errors and a declined
 * update all let the start continue.
 */
#include "services/system/versiongate.h"
#include "network/httpclient.h"
#include "network/httprequest.h"
#include "network/httpwire.h"

#include "utils/buildinfo.h"
#include "utils/logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace Tillora::Services::System {

using Utils::Logger;

namespace {

// A static inside the function is created at first use, so registering does not depend on the
// order in which globals are set up. It stays empty until a setter fills it.
VersionGate::UpdateQuestion &updateQuestion()
{
    static VersionGate::UpdateQuestion question;
    return question;
}

VersionGate::UpdateRunner &updateRunner()
{
    static VersionGate::UpdateRunner runner;
    return runner;
}

QString &versionOverride()
{
    static QString version;
    return version;
}

// Turns "2.1.0-3" into 2, 1, 0. A piece that is no number, or too large for an int, counts as 0
// and keeps its place, so "1.x.3" gives 1, 0, 3.
QList<int> parseNumeric(const QString &version)
{
    // "+" starts build metadata ("2.0.0+g1a2b3c"), which is no part of the number.
    QString head = version;
    const int cut = head.indexOf(QRegularExpression(QStringLiteral("[-+]")));
    if (cut >= 0)
        head.truncate(cut);
    QList<int> numbers;
    const QStringList pieces = head.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        bool ok = false;
        const int n = piece.toInt(&ok, 10);
        numbers << (ok ? n : 0);
    }
    return numbers;
}

int compareNumeric(const QList<int> &a, const QList<int> &b)
{
    // Missing places count as 0, which makes "2.1" equal to "2.1.0".
    const int n = qMax(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const int x = i < a.size() ? a.at(i) : 0;
        const int y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void warn(const QString &text)
{
    Logger::instance()->warning(QStringLiteral("VersionGate::check - %1").arg(text));
}

} // namespace

QString VersionGate::currentVersion()
{
    // An empty override means none is set, so passing an empty string to the setter restores the
    // built version.
    if (!versionOverride().isEmpty())
        return versionOverride();
    return QString::fromUtf8(Core::BUILD_VERSION);
}

void VersionGate::setUpdateRunner(UpdateRunner runner)
{
    updateRunner() = std::move(runner);
}

void VersionGate::setUpdateQuestion(UpdateQuestion question)
{
    updateQuestion() = std::move(question);
}

void VersionGate::setCurrentVersionForTesting(const QString &version)
{
    versionOverride() = version;
}

// Compares the numbers alone, unlike the Debian ordering used for updates: "2.0.0-rc1" is not
// older than "2.0.0", because the suffix is cut off first.
bool VersionGate::isOlder(const QString &current, const QString &minimum)
{
    return compareNumeric(parseNumeric(current), parseNumeric(minimum)) < 0;
}

bool VersionGate::check(const QString &baseUrl, QWidget *parent)
{
    const QString current = currentVersion();
    // Compares with the version in effect, override included, and matches this exact text;
    // "1.0.0-dev" is checked like a release.
    if (current == QLatin1String("0.0.0-dev")) {
        warn(QStringLiteral("dev binary detected (APP_VERSION_STRING=0.0.0-dev), bypassing version check. "
                            "Set the build version when packaging for any non-dev deployment."));
        return true;
    }
    const QString base = baseUrl.trimmed();
    if (base.isEmpty()) {
        warn(QStringLiteral("empty baseUrl, skipping check (fail-open)"));
        return true;
    }

    QByteArray body;
    {
        Network::Http::HttpRequest request(QUrl(QStringLiteral("%1/api/v1/utils/pos-version").arg(base)));
        request.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        Network::Http::HttpWire wire;
        // Both the size of the reply and the waiting time are limited, so the start cannot hang on
        // this request.
        const Network::Http::WireReply reply =
            wire.exchange(request, Network::Http::HttpClient::MaxReplyBytes, TimeoutMs);
        using Outcome = Network::Http::WireReply::Outcome;
        if (reply.outcome == Outcome::Timeout) {
            warn(QStringLiteral("timed out hitting middleware version endpoint; fail-open"));
            return true;
        }
        if (reply.outcome != Outcome::Complete || reply.status < 200 || reply.status > 299) {
            // An exchange that did not complete is logged with HTTP 0, which sets it apart from a
            // complete reply with an error status.
            warn(QStringLiteral("network error '%1' (HTTP %2); fail-open")
                     .arg(reply.why.isEmpty() ? QStringLiteral("status %1").arg(reply.status) : reply.why)
                     .arg(reply.outcome == Outcome::Complete ? reply.status : 0));
            return true;
        }
        body = reply.body;
    }

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Also catches valid JSON of another kind, such as an array. The parser reports no error then,
    // hence the separate reason text.
    if (!doc.isObject()) {
        const QString reason = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
        warn(QStringLiteral("invalid JSON response (%1); fail-open").arg(reason));
        return true;
    }
    const QJsonObject object = doc.object();
    const QString latest = object.value(QStringLiteral("latest_version")).toString();
    const QString minimum = object.value(QStringLiteral("min_required_version")).toString();
    Logger::instance()->info(QStringLiteral("VersionGate::check - current=%1, latest=%2, min_required=%3").arg(current, latest, minimum));

    // A missing or non-text minimum reads as empty and demands nothing. With current "1.4.9" and
    // minimum "1.5.0" the second part differs, 4 against 5, so the code goes on to the question.
    if (minimum.isEmpty() || !isOlder(current, minimum))
        return true;

    if (!updateQuestion()) {
        Logger::instance()->warning(QStringLiteral("VersionGate::check - no update question registered; start goes on"));
        return true;
    }
    // The minimum stands in when no latest version was given, so the question has a target version
    // to name. A false answer lets the old copy start.
    if (!updateQuestion()(parent, current, minimum, latest.isEmpty() ? minimum : latest))
        return true;

    if (!updateRunner()) {
        Logger::instance()->warning(QStringLiteral("VersionGate::check - no update step registered; start goes on"));
        return true;
    }
    // A runner that returns false lets this copy go on; true makes check return false, which tells
    // the caller to end.
    if (updateRunner()(parent)) {
        Logger::instance()->info(QStringLiteral("VersionGate::check - update installed and restart started; this copy ends"));
        return false;
    }
    return true;
}

} // namespace Tillora::Services::System
