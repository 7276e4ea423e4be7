/*
 * Works out the single line of text a cashier tab shows and emits it when it changes. Store
 * messages, status text, timed notices and the standing notice are kept apart; a setter changes
 * its own part and then has announce() choose the line afresh by precedence, so text that was
 * covered comes back without being saved anywhere. Each timed notice has its own running
 * NoticeTime, whose finished signal leads to expire(), which drops the notice and announces again.
 */
#include "services/cashier/infofeedservice.h"

#include <QAbstractAnimation>
#include <QStringList>
#include <QVariantMap>

namespace Tillora::Services::Cashier {

namespace {

// A notice's display time on the animation clock. Not a QPauseAnimation: Qt
// counts lone pauses on a wall-clock timer of its own.
class NoticeTime final : public QAbstractAnimation
{
public:
    NoticeTime(int ms, QObject *parent) : QAbstractAnimation(parent), m_ms(ms) {}
    int duration() const override { return m_ms; }
    // Sets a new length and rewinds without stopping, so a running timer goes on from zero. Qt
    // asks duration() for the length, so the new value counts from here on.
    void restart(int ms)
    {
        m_ms = ms;
        setCurrentTime(0);
    }

protected:
    void updateCurrentTime(int) override {}

private:
    int m_ms;
};

// Gives one text per item, the body standing in for a missing title. The items ("Promo", "Beli 2")
// and ("", "Tutup") give "Promo   |   Tutup" here and only "Beli 2" in joinedBodies.
QString joinedTitles(const QList<InfoFeedService::InfoItem> &items)
{
    QStringList texts;
    texts.reserve(items.size());
    for (const InfoFeedService::InfoItem &item : items)
        texts.append(item.title.isEmpty() ? item.body : item.title);
    return texts.join(QStringLiteral("   |   "));
}

// What the notices ask of the cashier (a notice without a title already shows its body).
QString joinedBodies(const QList<InfoFeedService::InfoItem> &items)
{
    QStringList texts;
    for (const InfoFeedService::InfoItem &item : items) {
        if (!item.title.isEmpty() && !item.body.isEmpty())
            texts.append(item.body);
    }
    return texts.join(QStringLiteral("   |   "));
}

} // namespace

InfoFeedService::InfoFeedService(QObject *parent)
    : QObject(parent)
{
}

// Clamps to MinTtlMs..MaxTtlMs. Zero and negative times become 18000, and so does DefaultTtlMs,
// since 7000 lies under the minimum; 90000 becomes 60000.
int InfoFeedService::normalizeTtl(int ms)
{
    if (ms > MaxTtlMs)
        return MaxTtlMs;
    if (ms < MinTtlMs)
        return MinTtlMs;
    return ms;
}

QList<InfoFeedService::InfoItem> InfoFeedService::items() const
{
    return m_items + notices();
}

QList<InfoFeedService::InfoItem> InfoFeedService::notices() const
{
    QList<InfoItem> out;
    out.reserve(m_notices.size());
    for (const Notice &notice : m_notices)
        out.append(notice.item);
    return out;
}

// Replaces the whole list rather than adding to it. Elements that are not maps, or have neither
// title nor body after trimming, are dropped, so a list of nothing but those counts as empty.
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
    // An empty feed overwrites any earlier status, such as a loading text, so that announce() has
    // a line to fall back on.
    if (m_items.isEmpty()) {
        m_statusTitle = tr("INFO");
        m_statusBody = tr("Tidak ada informasi promo.");
    }
    announce();
}

void InfoFeedService::setStatusText(const QString &title, const QString &body)
{
    m_items.clear(); // the store's messages are no longer known
    m_statusTitle = title;
    m_statusBody = body;
    announce();
}

// Title and body together, trimmed, identify a notice: the same title with another body is a
// second notice beside the first.
void InfoFeedService::enqueueInfo(const QString &title, const QString &body, int ms)
{
    const QString t = title.trimmed();
    const QString b = body.trimmed();
    if (t.isEmpty() && b.isEmpty())
        return;
    const int ttl = normalizeTtl(ms);
    for (Notice &notice : m_notices) {
        if (notice.item.title == t && notice.item.body == b) {
            notice.item.ttlMs = ttl;
            static_cast<NoticeTime *>(notice.timer)->restart(ttl); // counted again from now
            return; // the line already says it
        }
    }
    auto *timer = new NoticeTime(ttl, this);
    // The timer is the notice's key in expire(), because positions in m_notices shift as other
    // notices go.
    connect(timer, &QAbstractAnimation::finished, this, [this, timer] { expire(timer); });
    m_notices.append({{t, b, ttl}, timer});
    timer->start();
    announce();
}

void InfoFeedService::withdrawInfo(const QString &title, const QString &body)
{
    const QString t = title.trimmed();
    const QString b = body.trimmed();
    for (const Notice &notice : std::as_const(m_notices)) {
        if (notice.item.title == t && notice.item.body == b) {
            // stop() before the end does not emit finished, so expire() is called by hand. The
            // pointer is copied first because expire() removes the element that notice refers to,
            // and the loop must not go on after that.
            QAbstractAnimation *timer = notice.timer;
            timer->stop();
            expire(timer);
            return;
        }
    }
}

void InfoFeedService::setStandingNotice(const QString &title, const QString &body)
{
    m_standing = {title.trimmed(), body.trimmed(), 0};
    announce();
}

// Usually runs inside the timer's own finished signal, hence deleteLater() instead of delete. A
// timer no longer in the list is ignored.
void InfoFeedService::expire(QAbstractAnimation *timer)
{
    for (qsizetype i = 0; i < m_notices.size(); ++i) {
        if (m_notices.at(i).timer == timer) {
            m_notices.removeAt(i);
            timer->deleteLater();
            announce();
            return;
        }
    }
}

void InfoFeedService::announce()
{
    // Precedence is standing notice with the timed ones behind it, then timed notices, then store
    // messages by title only, then status text.
    QString title;
    QString body;
    if (hasStandingNotice()) {
        title = joinedTitles(QList<InfoItem>{m_standing} + notices());
        body = joinedBodies(QList<InfoItem>{m_standing} + notices());
    } else if (!m_notices.isEmpty()) {
        title = joinedTitles(notices());
        body = joinedBodies(notices());
    } else if (!m_items.isEmpty()) {
        title = joinedTitles(m_items);
    } else if (!m_statusTitle.isEmpty() || !m_statusBody.isEmpty()) {
        title = m_statusTitle;
        body = m_statusBody;
    } else {
        return; // nothing to say yet
    }
    // The same line again would only restart the ticker's scroll.
    if (m_announced && title == m_lastTitle && body == m_lastBody)
        return;
    m_announced = true;
    m_lastTitle = title;
    m_lastBody = body;
    emit currentInfoChanged(title, body);
}

} // namespace Tillora::Services::Cashier
