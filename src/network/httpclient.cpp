#include "network/httpclient.h"

#include "network/httprequest.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError)
        return false; // a redirect not followed: the 3xx status is the answer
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

// Qt appends the header values of every hop of a followed redirect ("0, 8"):
// only values added after the last redirect belong to the final reply.
QList<QByteArray> contentLengthValues(const QNetworkReply *reply)
{
    const QByteArray raw = reply->rawHeader("Content-Length");
    return raw.isEmpty() ? QList<QByteArray>() : raw.split(',');
}

} // namespace

HttpClient::HttpClient(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // A redirect to another scheme, host or port would carry the bearer token
    // and the body there; it fails instead (its 3xx status and text).
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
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

ApiResponse HttpClient::postForBody(const QString &url, const QByteArray &body, const QStringList &headers)
{
    HttpRequest request = buildRequest(url, QStringLiteral("POST"), headers, m_timeoutMs);
    request.setBody(body);
    return waitForReply(m_manager->post(request.toNetworkRequest(), request.body()), Body::Kept);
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

QString HttpClient::failureText(int statusCode, bool jsonBody)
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

QString HttpClient::invalidResponseText() { return tr("Invalid response from server"); }

QString HttpClient::tooLargeText() { return tr("Response too large"); }

QString HttpClient::timeoutText() { return tr("Request timeout"); }

ApiResponse HttpClient::mapReply(int statusCode, const QByteArray &body, bool emptyBodyAllowed, QString *parseError)
{
    ApiResponse result;
    result.statusCode = statusCode;

    // One parse for both shapes: a large array is not parsed twice.
    QJsonParseError error{};
    const QJsonDocument doc = body.isEmpty() ? QJsonDocument() : QJsonDocument::fromJson(body, &error);

    if (statusCode >= 200 && statusCode <= 299) {
        if (doc.isObject()) {
            result.success = true;
            result.data = doc.object().toVariantMap();
        } else if (doc.isArray()) {
            result.success = true;
            result.data.insert(QStringLiteral("data"), doc.array().toVariantList());
        } else if (body.isEmpty() && emptyBodyAllowed) {
            result.success = true;
            if (parseError)
                *parseError = QStringLiteral("empty body");
        } else {
            // An HTML page, a scalar, a cut or garbled body: nothing the caller can act on.
            result.message = invalidResponseText();
            if (parseError)
                *parseError = body.isEmpty() ? QStringLiteral("empty body")
                              : error.error != QJsonParseError::NoError ? error.errorString()
                                                                        : QStringLiteral("not an object or array");
        }
        return result;
    }

    if (!doc.isObject()) {
        result.message = failureText(statusCode, false);
        return result;
    }
    result.data = doc.object().toVariantMap();
    const QVariantMap &data = result.data;
    const auto text = [&data](const QString &key) {
        // An object or a list under the key reads as empty, not as its JSON text.
        const QVariant value = data.value(key);
        if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
            return QString();
        return JsonHelper::getString(data, key);
    };
    const QString errorText = text(QStringLiteral("error"));
    const QString detail = text(QStringLiteral("detail"));
    const QString message = text(QStringLiteral("message"));
    if (!errorText.isEmpty() && !detail.isEmpty())
        result.message = QStringLiteral("%1: %2").arg(errorText, detail);
    else if (!errorText.isEmpty())
        result.message = errorText;
    else if (!detail.isEmpty())
        result.message = detail;
    else if (!message.isEmpty())
        result.message = message;
    else
        result.message = failureText(statusCode, true);
    return result;
}

ApiResponse HttpClient::waitForReply(QNetworkReply *reply, Body use)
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

    // The body is taken out of the reply as it arrives and counted here:
    // with a small read buffer Qt reads no further ahead from the socket than
    // that, and an endless body is aborted once it passes the bound.
    reply->setReadBufferSize(ReadChunkBytes);
    // Kept as pieces and joined once: no doubling copies of a large body.
    QByteArrayList pieces;
    qint64 taken = 0;
    bool tooLarge = false;
    const auto take = [reply, &pieces, &taken, &tooLarge] {
        if (tooLarge)
            return;
        qint64 headerBytes = 0;
        for (const auto &pair : reply->rawHeaderPairs())
            headerBytes += pair.first.size() + pair.second.size() + 4;
        // A declared length over the bound is refused before its body is read.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const qint64 pending = reply->bytesAvailable();
        if (headerBytes + qMax(declared, taken + pending) > MaxReplyBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (pending > 0) {
            pieces.append(reply->read(pending));
            taken += pieces.constLast().size();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, &loop, take);
    qsizetype lengthsBeforeRedirect = 0;
    connect(reply, &QNetworkReply::redirected, &loop,
            [reply, &lengthsBeforeRedirect] { lengthsBeforeRedirect = contentLengthValues(reply).size(); });
    connect(reply, &QIODevice::readyRead, &loop, take);

    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::AllEvents);

    ApiResponse result;
    if (!self || !guard) {
        result.message = tr("HTTP Error %1").arg(0);
        return result;
    }

    if (tooLarge) {
        reply->deleteLater();
        result.message = tooLargeText();
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Response larger than %1 bytes, aborted").arg(MaxReplyBytes));
        return result;
    }

    if (!timer.isActive() && !reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        result.message = timeoutText();
        Logger::instance()->warning(QStringLiteral("HttpClient - Request timeout after %1 ms").arg(timeoutMs));
        return result;
    }
    timer.stop();

    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError replyError = reply->error();
    if (isTransportError(replyError))
        transportError = replyError;
    // Qt drops Content-Length when it decompresses, so a declared length is the body's own.
    QVariant declaredLength;
    const QList<QByteArray> lengths = contentLengthValues(reply);
    if (lengths.size() > lengthsBeforeRedirect) {
        bool ok = false;
        const qint64 value = lengths.constLast().trimmed().toLongLong(&ok);
        if (ok)
            declaredLength = value;
    }
    const bool isGet = reply->operation() == QNetworkAccessManager::GetOperation;
    pieces.append(reply->readAll());
    const QByteArray body = pieces.size() == 1 ? pieces.constFirst() : pieces.join();
    pieces.clear();
    reply->deleteLater();

    Logger::instance()->info(
        QStringLiteral("HttpClient - Response status: %1, body length: %2").arg(statusCode).arg(body.size()));

    const bool truncated = declaredLength.isValid() && declaredLength.toLongLong() != body.size();
    if (statusCode != 0 && (transportError != QNetworkReply::NoError || truncated)) {
        // A status line followed by a reset or a cut body is no reply to act on.
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Reply with status %1 broke off (network error %2, %3 of %4 bytes)")
                .arg(statusCode)
                .arg(static_cast<int>(transportError))
                .arg(body.size())
                .arg(declaredLength.isValid() ? declaredLength.toString() : QStringLiteral("?")));
        result.message = tr("HTTP Error %1").arg(0);
        return result;
    }

    if (statusCode >= 200 && statusCode <= 299 && replyError != QNetworkReply::NoError) {
        // A 2xx that Qt could not decode (a broken compressed body): its bytes are not the reply.
        Logger::instance()->warning(QStringLiteral("HttpClient - Reply with status %1 could not be decoded (network "
                                                   "error %2)")
                                        .arg(statusCode)
                                        .arg(static_cast<int>(replyError)));
        result.statusCode = statusCode;
        result.message = invalidResponseText();
        return result;
    }

    if (use == Body::Kept && statusCode >= 200 && statusCode <= 299 && !body.isEmpty()) {
        // The caller reads the bytes itself (and may skip reading what it read before).
        result.success = true;
        result.statusCode = statusCode;
        result.body = body;
        return result;
    }

    // A GET always asks for a resource: only a 204 may come without one.
    const bool emptyBodyAllowed = !isGet || statusCode == 204;
    QString parseError;
    result = mapReply(statusCode, body, emptyBodyAllowed, &parseError);
    if (result.success && !result.data.isEmpty()) {
        Logger::instance()->info(QStringLiteral("HttpClient - Parsed JSON keys: %1")
                                     .arg(QStringList(result.data.keys()).join(QStringLiteral(", "))));
    } else if (result.success) {
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Failed to parse JSON response (object or array): %1").arg(parseError));
    } else if (!parseError.isEmpty()) {
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Invalid response with status %1: %2").arg(statusCode).arg(parseError));
    }
    return result;
}

} // namespace Tillora::Network::Http
