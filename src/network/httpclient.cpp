#include "network/httpclient.h"

#include "network/httprequest.h"
#include "network/httpresponse.h"
#include "utils/exceptions.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace Tillora::Network::Http {

using Models::ApiResponse;
using Utils::JsonHelper;
using Utils::Logger;

namespace {

// Errors of the connection itself, as opposed to the ones Qt derives from an
// HTTP error status: with one of these the reply is incomplete (reset, TLS
// failure, truncated body) whatever status line came before it.
bool isTransportError(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (error < QNetworkReply::ProxyConnectionRefusedError)
        return true; // connection refused, closed, host not found, TLS, ...
    if (error < QNetworkReply::ContentAccessDenied) // proxy errors; a 407 status comes as one too
        return error != QNetworkReply::ProxyAuthenticationRequiredError;
    return error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
}

HttpRequest buildRequest(const QString &url, const QString &method, const QStringList &headers, int timeoutMs)
{
    HttpRequest request(QUrl(url, QUrl::TolerantMode));
    request.setMethod(method);
    request.setHeaders(headers);
    request.setTimeout(timeoutMs);
    return request;
}

} // namespace

HttpClient::HttpClient(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
}

HttpClient::~HttpClient() = default;

void HttpClient::setTimeout(int ms) { m_timeoutMs = ms; }

ApiResponse HttpClient::get(const QString &url, const QStringList &headers)
{
    const HttpRequest request = buildRequest(url, QStringLiteral("GET"), headers, m_timeoutMs);
    return waitForReply(m_manager->get(request.toNetworkRequest()));
}

ApiResponse HttpClient::post(const QString &url, const QByteArray &body, const QStringList &headers)
{
    HttpRequest request = buildRequest(url, QStringLiteral("POST"), headers, m_timeoutMs);
    request.setBody(body);
    return waitForReply(m_manager->post(request.toNetworkRequest(), request.body()));
}

ApiResponse HttpClient::postForm(const QString &url, const QVariantMap &form, const QStringList &headers)
{
    // Names only: the values (passwords) and the header values (tokens) stay out of the log.
    // Without user info or query, which could carry credentials.
    const QString shownUrl = QUrl(url, QUrl::TolerantMode).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    Logger::instance()->info(QStringLiteral("HttpClient::postForm - URL: %1").arg(shownUrl));
    Logger::instance()->info(QStringLiteral("HttpClient::postForm - FormData keys: %1")
                                 .arg(QStringList(form.keys()).join(QStringLiteral(", "))));

    HttpRequest request = buildRequest(url, QStringLiteral("POST"), headers, m_timeoutMs);
    request.setFormData(form);
    return waitForReply(m_manager->post(request.toNetworkRequest(), request.body()));
}

ApiResponse HttpClient::deleteResource(const QString &url, const QStringList &headers)
{
    const HttpRequest request = buildRequest(url, QStringLiteral("DELETE"), headers, m_timeoutMs);
    return waitForReply(m_manager->deleteResource(request.toNetworkRequest()));
}

QString HttpClient::failureText(int statusCode, bool jsonBody) const
{
    switch (statusCode) {
    case 401:
        return jsonBody ? tr("Authentication failed.") : tr("Username atau password salah.");
    case 403:
        return tr("Akses ditolak (403).");
    case 404:
        return tr("Endpoint tidak ditemukan (404). Periksa URL backend di Settings.");
    case 500:
        return tr("Server error (500). Hubungi administrator.");
    case 503:
        return tr("Server sedang maintenance (503).");
    default:
        return tr("HTTP Error %1").arg(statusCode);
    }
}

ApiResponse HttpClient::waitForReply(QNetworkReply *reply)
{
    // The client (and with it the manager and the reply) may be destroyed by a
    // handler that runs while this loop waits; nothing of it is touched then.
    QPointer<HttpClient> self(this);
    QPointer<QNetworkReply> guard(reply);
    const int timeoutMs = m_timeoutMs;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Qt may keep the error it derived from the status (a 500) and report a
    // later connection break only through the signal.
    QNetworkReply::NetworkError transportError = QNetworkReply::NoError;
    connect(reply, &QNetworkReply::errorOccurred, &loop, [&transportError](QNetworkReply::NetworkError error) {
        if (isTransportError(error))
            transportError = error;
    });
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::AllEvents);

    ApiResponse result;
    if (!self || !guard) {
        result.message = tr("HTTP Error %1").arg(0);
        return result;
    }

    if (!timer.isActive() && !reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        result.message = tr("Request timeout");
        Logger::instance()->warning(QStringLiteral("HttpClient - Request timeout after %1 ms").arg(timeoutMs));
        return result;
    }
    timer.stop();

    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isTransportError(reply->error()))
        transportError = reply->error();
    // Qt drops Content-Length when it decompresses, so a declared length is the body's own.
    const QVariant declaredLength = reply->header(QNetworkRequest::ContentLengthHeader);
    QMap<QByteArray, QByteArray> headers;
    for (const auto &pair : reply->rawHeaderPairs())
        headers.insert(pair.first, pair.second);
    const HttpResponse response(statusCode, reply->readAll(), headers);
    reply->deleteLater();

    Logger::instance()->info(QStringLiteral("HttpClient - Response status: %1, body length: %2")
                                 .arg(response.statusCode())
                                 .arg(response.body().size()));

    const bool truncated = declaredLength.isValid() && declaredLength.toLongLong() != response.body().size();
    if (statusCode != 0 && (transportError != QNetworkReply::NoError || truncated)) {
        // A status line followed by a reset or a cut body is no reply to act on.
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Reply with status %1 broke off (network error %2, %3 of %4 bytes)")
                .arg(statusCode)
                .arg(static_cast<int>(transportError))
                .arg(response.body().size())
                .arg(declaredLength.isValid() ? declaredLength.toString() : QStringLiteral("?")));
        result.message = tr("HTTP Error %1").arg(0);
        return result;
    }

    result.statusCode = statusCode;
    if (response.isSuccess()) {
        result.success = true;
        try {
            result.data = JsonHelper::parseJson(response.body());
            Logger::instance()->info(QStringLiteral("HttpClient - Parsed JSON keys: %1")
                                         .arg(QStringList(result.data.keys()).join(QStringLiteral(", "))));
        } catch (const Utils::NetworkException &) {
            try {
                result.data.insert(QStringLiteral("data"), JsonHelper::parseJsonArray(response.body()));
            } catch (const Utils::NetworkException &e) {
                Logger::instance()->warning(
                    QStringLiteral("HttpClient - Failed to parse JSON response (object or array): %1").arg(e.message()));
            }
        }
        return result;
    }

    QVariantMap body;
    bool jsonBody = false;
    try {
        body = JsonHelper::parseJson(response.body());
        jsonBody = true;
    } catch (const Utils::NetworkException &) {
    }

    if (jsonBody) {
        result.data = body;
        const auto text = [&body](const QString &key) {
            // An object or a list under the key reads as empty, not as its JSON text.
            const QVariant value = body.value(key);
            if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
                return QString();
            return JsonHelper::getString(body, key);
        };
        const QString error = text(QStringLiteral("error"));
        const QString detail = text(QStringLiteral("detail"));
        const QString message = text(QStringLiteral("message"));
        if (!error.isEmpty() && !detail.isEmpty())
            result.message = QStringLiteral("%1: %2").arg(error, detail);
        else if (!error.isEmpty())
            result.message = error;
        else if (!detail.isEmpty())
            result.message = detail;
        else if (!message.isEmpty())
            result.message = message;
        else
            result.message = failureText(statusCode, true);
    } else {
        result.message = failureText(statusCode, false);
    }
    return result;
}

} // namespace Tillora::Network::Http
