// The promotion file, the list-then-details load and the merge of a pushed
// program: the parts of PromotionCache that keep a whole program list.

#include "services/promotion/promotionapiservice.h"
#include "services/promotion/promotioncache.h"
#include "services/promotion/promotionrules.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

using Tillora::Services::Cashier::PromotionRules::isMap;
using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

namespace {

// The keys under which programs are read and written here; onPromotionDetailsLoaded stores rules
// and rewards under the same names that loadFromJson reads back.
const QString kId = QStringLiteral("id");
const QString kRules = QStringLiteral("rules");
const QString kRewards = QStringLiteral("rewards");
const QString kPaymentMethodIds = QStringLiteral("payment_method_ids");
constexpr int kLoggedValueLength = 100;

// Gives 0 when the value is not a map, has no id or holds an id that is not a number, so callers
// take only ids above 0 as real.
int idOf(const QVariant &program)
{
    return program.toMap().value(kId).toInt();
}

QString typeNameOf(const QVariant &value)
{
    // An invalid variant, such as a missing key, has no type name and would leave a gap in the log
    // line, hence the word "invalid".
    return value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("invalid");
}

// Lists and maps as compact JSON, anything else as its text; cut for the log.
QString loggedValueOf(const QVariant &value)
{
    // Going through JSON separates a real list from a string that merely holds one: a string such
    // as "[3,5]" stays a string here and is logged as its own text.
    const QJsonValue json = QJsonValue::fromVariant(value);
    QString text;
    if (json.isArray())
        text = QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    else if (json.isObject())
        text = QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    else
        text = value.toString();
    // Cut after decoding, so the limit counts characters of the text and not UTF-8 bytes.
    return text.left(kLoggedValueLength);
}

} // namespace

// Replaces the whole file with the given list. Elements that are not maps are left out, and a
// failure is only logged, so the caller gets no sign of it.
void PromotionCache::saveToJson(const QList<QVariant> &promotions)
{
    QJsonArray array;
    for (const QVariant &program : promotions) {
        if (isMap(program))
            array.append(QJsonObject::fromVariantMap(program.toMap()));
    }

    // Written beside the file and renamed over it: a crash mid-write leaves
    // the previous file whole.
    QSaveFile file(m_cacheFilePath);
    // The steps run in this order and stop at the first failure. Permissions are narrowed to the
    // owner before any content is written, and only commit() puts the new file in place; returning
    // without it discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(array).toJson(QJsonDocument::Indented)) < 0
        || !file.commit()) {
        Logger::instance()->error(
            QStringLiteral("PromotionCache: Failed to save promotions to %1: %2").arg(m_cacheFilePath, file.errorString()));
        return;
    }
    Logger::instance()->info(
        QStringLiteral("PromotionCache: Saved %1 promotions to %2").arg(promotions.size()).arg(m_cacheFilePath));
}

// Reads the file into a new list and leaves m_promotions alone; the caller decides what to do with
// the result. A missing, unreadable or malformed file gives an empty list, the same as a file
// holding an empty array.
QList<QVariant> PromotionCache::loadFromJson() const
{
    Logger *log = Logger::instance();
    log->info(QStringLiteral("PromotionCache: Loading promotions from cache file: %1").arg(m_cacheFilePath));
    QFile file(m_cacheFilePath);
    // A missing file is logged as information and not as a warning, unlike one that exists but
    // cannot be opened or parsed.
    if (!file.exists()) {
        log->info(QStringLiteral("PromotionCache: Cache file does not exist: %1").arg(m_cacheFilePath));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        log->warning(
            QStringLiteral("PromotionCache: Failed to load promotions from %1: %2").arg(m_cacheFilePath, file.errorString()));
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The root must be an array, as saveToJson writes it; a valid document with an object at its
    // root is refused too.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        log->warning(QStringLiteral("PromotionCache: Invalid JSON format in %1").arg(m_cacheFilePath));
        return {};
    }

    QList<QVariant> promotions;
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (element.isObject())
            promotions.append(element.toObject().toVariantMap());
    }
    log->info(QStringLiteral("PromotionCache: Loaded %1 promotions from cache file: %2")
                  .arg(promotions.size())
                  .arg(m_cacheFilePath));

    // This pass only logs how the payment method ids of each rule came back from the file; the
    // list is not changed.
    for (const QVariant &element : std::as_const(promotions)) {
        const QVariantMap program = element.toMap();
        for (const QVariant &rule : program.value(kRules).toList()) {
            if (!isMap(rule))
                continue;
            const QVariant methods = rule.toMap().value(kPaymentMethodIds);
            // The three texts go into one arg() call, so a "%3" inside a program name is not taken
            // for a placeholder.
            log->info(QStringLiteral("  Promo[%1] '%2' -> Rule payment_method_ids: type=%3, value=%4")
                          .arg(program.value(kId).toInt())
                          .arg(program.value(QStringLiteral("name")).toString(), typeNameOf(methods),
                               loggedValueOf(methods)));
        }
    }
    return promotions;
}

// Age by the file's modification time, which each successful save renews: a file written 90
// seconds ago gives 90. A missing file gives -1.
qint64 PromotionCache::cacheAgeSeconds() const
{
    const QFileInfo info(m_cacheFilePath);
    if (!info.exists())
        return -1;
    return info.lastModified().secsTo(QDateTime::currentDateTime());
}

// Starts a load. The new list is held in m_pendingPromotions while m_promotions keeps the previous
// one until commitPendingPromotions swaps them. totalCount is only logged; the number of requests
// comes from the ids collected here.
void PromotionCache::onPromotionsLoaded(const QList<QVariant> &promotions, int totalCount)
{
    m_pendingPromotions = promotions;
    m_pendingProgramIds.clear();
    // Without an API service no ids are queued, so the list is committed below without a details
    // round.
    if (m_apiService) {
        for (const QVariant &program : promotions) {
            if (!isMap(program))
                continue;
            // A program without a positive id cannot be asked for, but it stays in the pending
            // list and is committed as it came.
            const int id = idOf(program);
            if (id > 0)
                m_pendingProgramIds.append(id);
        }
    }
    m_pendingDetailsCount = int(m_pendingProgramIds.size());
    Logger::instance()->info(QStringLiteral("PromotionCache: Loaded %1 promotions, loading details for %2")
                                 .arg(totalCount)
                                 .arg(m_pendingDetailsCount));

    // The commit otherwise hangs on the last details answer, so with nothing to request it has to
    // happen here.
    if (m_pendingDetailsCount == 0) {
        commitPendingPromotions();
        return;
    }
    // Each request answers (onPromotionDetailsLoaded) before the next goes out.
    const QList<int> ids = m_pendingProgramIds;
    // The loop runs over a copy because onPromotionDetailsLoaded takes ids off m_pendingProgramIds
    // while the requests are still being sent.
    for (int id : ids)
        m_apiService->loadPromotionDetails(id);
}

// The answer carries no program id, so it is matched by its place in the queue. With ids 4 and 9
// pending, the first answer goes to 4 and leaves a count of 1; the second goes to 9, brings the
// count to 0 and commits.
void PromotionCache::onPromotionDetailsLoaded(const QList<QVariant> &rules, const QList<QVariant> &rewards)
{
    Logger *log = Logger::instance();
    // takeFirst() must not be called on an empty list, so an answer nobody is waiting for stops
    // here.
    if (m_pendingProgramIds.isEmpty()) {
        log->warning(QStringLiteral("PromotionCache: Received details but no pending program IDs"));
        return;
    }
    // Answers come in request order.
    const int programId = m_pendingProgramIds.takeFirst();
    --m_pendingDetailsCount;

    log->info(QStringLiteral("PromotionCache: Processing details for programId=%1, rules=%2, rewards=%3")
                  .arg(programId)
                  .arg(rules.size())
                  .arg(rewards.size()));
    for (int i = 0; i < rules.size(); ++i) {
        if (!isMap(rules.at(i)))
            continue;
        const QVariant methods = rules.at(i).toMap().value(kPaymentMethodIds);
        log->info(QStringLiteral("  Rule[%1] payment_method_ids: type=%2, value=%3")
                      .arg(i)
                      .arg(typeNameOf(methods), loggedValueOf(methods)));
    }

    for (QVariant &element : m_pendingPromotions) {
        if (!isMap(element) || idOf(element) != programId)
            continue;
        // toMap() returns a copy, so the changed map has to be assigned back to the element. Rules
        // and rewards already in the program are replaced, not merged.
        QVariantMap program = element.toMap();
        program.insert(kRules, rules);
        program.insert(kRewards, rewards);
        element = program;
        log->info(QStringLiteral("PromotionCache: Updated promotion %1 with %2 rules, %3 rewards")
                      .arg(programId)
                      .arg(rules.size())
                      .arg(rewards.size()));
        break;
    }

    if (m_pendingDetailsCount < 1) {
        commitPendingPromotions();
        log->info(QStringLiteral("PromotionCache: All promotion details loaded and cached"));
    }
}

// Makes the pending list the current one, in memory first and then on disk. Reached from
// onPromotionsLoaded when there are no details to fetch, and otherwise from the last details
// answer.
void PromotionCache::commitPendingPromotions()
{
    m_promotions = m_pendingPromotions;
    m_pendingPromotions.clear();
    rebuildProductIndex();
    // A failed write is logged there; the list stands and is signalled all the same.
    saveToJson(m_promotions);
    // Listeners see the finished list, after the load that delivered it has returned.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // The cache is the context object of this queued call, so Qt drops the call if the
            // cache is destroyed before it is delivered.
            emit promotionsCached();
            emit promotionsUpdated();
        },
        Qt::QueuedConnection);
}

// Merges a pushed program into the current list key by key. Pushed keys overwrite, the others
// stay: a push with only id and name keeps the stored rules. A pushed rules list replaces the old
// one whole.
void PromotionCache::updatePromotionFromWebSocket(const QMap<QString, QVariant> &data)
{
    const int id = data.value(kId).toInt();
    // A missing or non-numeric id reads as 0 and ends here, before the list or the file is
    // touched.
    if (id <= 0)
        return;

    bool found = false;
    for (QVariant &element : m_promotions) {
        if (!isMap(element) || idOf(element) != id)
            continue;
        QVariantMap program = element.toMap();
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            program.insert(it.key(), it.value());
        element = program;
        found = true;
        break;
    }
    // An unknown id is added as a new program at the end, holding just the keys that were pushed.
    if (!found)
        m_promotions.append(data);

    // Done after the merge, for both a changed and an added program, so that the index and the
    // file follow the new list.
    rebuildProductIndex();
    saveToJson(m_promotions);
    Logger::instance()->info(QStringLiteral("PromotionCache: Updated promotion %1 from WebSocket").arg(id));
}

} // namespace Tillora::Services::Cashier
