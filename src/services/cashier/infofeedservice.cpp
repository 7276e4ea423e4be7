#include "services/cashier/infofeedservice.h"

#include <QStringList>
#include <QVariantMap>

namespace Tillora::Services::Cashier {

InfoFeedService::InfoFeedService(QObject *parent)
    : QObject(parent)
{
}

int InfoFeedService::normalizeTtl(int ms)
{
    if (ms > MaxTtlMs)
        return MaxTtlMs;
    if (ms < MinTtlMs)
        return MinTtlMs;
    return ms;
}

void InfoFeedService::setFeed(const QVariantList &items)
{
    m_items.clear();
    for (const QVariant &element : items) {
        if (!element.canConvert<QVariantMap>())
            continue;
        const QVariantMap map = element.toMap();
        const QString title = map.value(QStringLiteral("title")).toString().trimmed();
        const QString body = map.value(QStringLiteral("body")).toString().trimmed();
        if (title.isEmpty() && body.isEmpty())
            continue;
        const int ttl = map.contains(QStringLiteral("ttl_ms")) ? map.value(QStringLiteral("ttl_ms")).toInt()
                                                               : DefaultTtlMs;
        m_items.append({title, body, normalizeTtl(ttl)});
    }
    if (!m_items.isEmpty())
        emitCombined();
    else
        emit currentInfoChanged(tr("INFO"), tr("Tidak ada informasi promo."));
}

void InfoFeedService::enqueueInfo(const QString &title, const QString &body, int ms)
{
    const QString t = title.trimmed();
    const QString b = body.trimmed();
    if (t.isEmpty() && b.isEmpty())
        return;
    m_items.append({t, b, normalizeTtl(ms)});
    emitCombined();
}

void InfoFeedService::emitCombined()
{
    if (m_items.isEmpty())
        return;
    QStringList texts;
    texts.reserve(m_items.size());
    for (const InfoItem &item : m_items)
        texts.append(item.title.isEmpty() ? item.body : item.title);
    emit currentInfoChanged(texts.join(QStringLiteral("   |   ")), QString());
}

} // namespace Tillora::Services::Cashier
