#pragma once

// An IHttpClient that records what a service hands it and answers with a
// canned reply: for checks on the exact header strings, which the wire (and
// the middleware's journal) only shows after the HTTP layer reordered them.

#include "network/ihttpclient.h"

#include <QList>

namespace Tillora::Test {

class RecordingHttpClient final : public Tillora::Network::Http::IHttpClient
{
public:
    struct Call
    {
        QString method;
        QString url;
        QByteArray body;
        QStringList headers;
    };

    Tillora::Models::ApiResponse reply{true, QString()};
    QList<Call> calls;

    Tillora::Models::ApiResponse get(const QString &url, const QStringList &headers) override
    {
        calls.append({QStringLiteral("GET"), url, {}, headers});
        return reply;
    }
    Tillora::Models::ApiResponse post(const QString &url, const QByteArray &body, const QStringList &headers) override
    {
        calls.append({QStringLiteral("POST"), url, body, headers});
        return reply;
    }
    Tillora::Models::ApiResponse postForm(const QString &url, const QVariantMap &, const QStringList &headers) override
    {
        calls.append({QStringLiteral("POST"), url, {}, headers});
        return reply;
    }
    Tillora::Models::ApiResponse deleteResource(const QString &url, const QStringList &headers) override
    {
        calls.append({QStringLiteral("DELETE"), url, {}, headers});
        return reply;
    }
    void setTimeout(int) override {}
};

} // namespace Tillora::Test
