/*
 * Fetches info messages from the API and hands them on as a plain list of maps.
 * loadActiveMessages() needs an access token first, then makes one blocking request and reduces
 * each message to title, body and ttl_ms, the keys InfoFeedService::setFeed reads. A missing token
 * or a failed reply ends in messagesLoadFailed, anything else in messagesLoaded.
 */
#include "services/cashier/posinfoapiservice.h"

#include "config/configmanager.h"
#include "network/apiclient.h"
#include "utils/logger.h"

#include <QVariantMap>

namespace Tillora::Services::Cashier {

// Used for a message that names no time. InfoFeedService::normalizeTtl would raise this 7000 to
// its minimum of 18000.
static constexpr int DefaultTtlMs = 7000;

PosInfoApiService::PosInfoApiService(Network::Api::ApiClient *apiClient, Tillora::Config::ConfigManager *config,
                                     QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_config(config)
{
}

// Without a configuration the token is empty, which loadActiveMessages() reports as not logged in.
QString PosInfoApiService::getAccessToken() const
{
    return m_config ? m_config->getAccessToken() : QString();
}

void PosInfoApiService::loadActiveMessages(int skip, int limit)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit messagesLoadFailed(tr("No access token available. Please login first."));
        return;
    }

    const Models::ApiResponse response = m_apiClient->getPosInfoMessages(token, skip, limit, true, false);
    if (!response.success) {
        Utils::Logger::instance()->warning(QStringLiteral("Failed to load POS info messages: %1").arg(response.message));
        emit messagesLoadFailed(response.message);
        return;
    }

    QVariantList items;
    const QVariant data = response.data.value(QStringLiteral("data"));
    // A text value is ruled out by its type before the conversion. A reply without a usable list
    // is no failure: it emits an empty list.
    if (data.canConvert<QVariantList>() && data.userType() != QMetaType::QString) {
        const QVariantList list = data.toList();
        for (const QVariant &element : list) {
            if (!element.canConvert<QVariantMap>())
                continue;
            const QVariantMap source = element.toMap();
            QVariantMap item;
            item.insert(QStringLiteral("title"), source.value(QStringLiteral("title")).toString());
            item.insert(QStringLiteral("body"), source.value(QStringLiteral("body")).toString());
            item.insert(QStringLiteral("ttl_ms"), source.contains(QStringLiteral("ttl_ms"))
                                                      ? source.value(QStringLiteral("ttl_ms")).toInt()
                                                      : DefaultTtlMs);
            items.append(item);
        }
    }
    emit messagesLoaded(items);
}

} // namespace Tillora::Services::Cashier
