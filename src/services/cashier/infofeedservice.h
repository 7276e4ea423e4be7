#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace Tillora::Services::Cashier {

// Holds a cashier tab's info messages and announces them as one line of text.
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
    static int normalizeTtl(int ms);

    QList<InfoItem> items() const { return m_items; }

signals:
    void currentInfoChanged(const QString &title, const QString &body);

private:
    void emitCombined();

    QList<InfoItem> m_items;
};

} // namespace Tillora::Services::Cashier
