#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

class QAbstractAnimation;

namespace Tillora::Services::Cashier {

// Holds a cashier tab's info messages and announces them as one line of text.
//
// The tab's own notices (enqueueInfo) take the line for their display time,
// alone: appended behind the store's messages they would scroll into view
// only after those, well past their time. An equal notice arriving meanwhile
// restarts that time instead of queueing a copy. Once no notice is up, the
// store's messages (setFeed) come back, or the status text when there are none.
// The display time runs on the animation clock, the ticker's own.
// A standing notice (a locked sale) has no time: it stays in front of
// everything until it is withdrawn, and then the line says what it would
// have said without it.
class InfoFeedService final : public QObject
{
    Q_OBJECT
public:
    struct InfoItem
    {
        QString title;
        QString body;
        int ttlMs = 0;
    };

    static constexpr int MinTtlMs = 18000;
    static constexpr int MaxTtlMs = 60000;
    static constexpr int DefaultTtlMs = 7000;

    explicit InfoFeedService(QObject *parent = nullptr);

    void setFeed(const QVariantList &items);
    void enqueueInfo(const QString &title, const QString &body, int ms);
    // In place of the store's messages (loading, or why they could not be
    // loaded); a notice that is up stays in front of it.
    void setStatusText(const QString &title, const QString &body);
    // Takes down a notice before its time, once what it warned of has ended.
    void withdrawInfo(const QString &title, const QString &body);
    static int normalizeTtl(int ms);
    // In front until withdrawn; an empty title and body withdraw it.
    void setStandingNotice(const QString &title, const QString &body);
    void clearStandingNotice() { setStandingNotice(QString(), QString()); }
    bool hasStandingNotice() const { return !m_standing.title.isEmpty() || !m_standing.body.isEmpty(); }

    // The store's messages, then the notices still up.
    QList<InfoItem> items() const;
    QList<InfoItem> notices() const;
    // A notice has the line: the last announcement is the notices' titles and
    // their bodies (what to do), not the store's messages.
    bool isShowingNotice() const { return !m_notices.isEmpty(); }

signals:
    void currentInfoChanged(const QString &title, const QString &body);

private:
    struct Notice
    {
        InfoItem item;
        QAbstractAnimation *timer = nullptr;
    };

    void announce();
    void expire(QAbstractAnimation *timer);

    QList<InfoItem> m_items;
    QList<Notice> m_notices;
    InfoItem m_standing;
    QString m_statusTitle;
    QString m_statusBody;
    bool m_announced = false;
    QString m_lastTitle;
    QString m_lastBody;
};

} // namespace Tillora::Services::Cashier
