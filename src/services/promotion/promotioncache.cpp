/*
 * Stands between the cashier and PromotionApiService: reserve and release calls are checked,
 * logged and handed on, and the service's signals come back through slots that log them and emit
 * them again under this class. The service works synchronously, so the outcome has been emitted by
 * the time a call returns. setSessionInfo must have supplied positive ids before a reservation is
 * made; releases don't need them. Apart from that, the reward product ids are collected here from
 * a list of programs.
 */
#include "services/promotion/promotioncache.h"
#include "utils/privatefiles.h"

#include "services/promotion/promotionapiservice.h"
#include "utils/logger.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

using Tillora::Services::Promotion::PromotionApiService;
using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

PromotionCache::PromotionCache(PromotionApiService *apiService, WebSocket::WebSocketEventHandler *eventHandler,
                               QObject *parent)
    : QObject(parent)
    , m_apiService(apiService)
    , m_eventHandler(eventHandler)
{
    m_cacheFilePath = getCacheFilePath();

    // Without a service there is nothing to connect, and the object remains usable: reserve and
    // release calls then emit their own failure signal.
    if (m_apiService) {
        // Same thread: the answers arrive before the service call returns.
        connect(m_apiService, &PromotionApiService::promotionsLoaded, this, &PromotionCache::onPromotionsLoaded);
        connect(m_apiService, &PromotionApiService::promotionDetailsLoaded, this,
                &PromotionCache::onPromotionDetailsLoaded);
        connect(m_apiService, &PromotionApiService::promotionsLoadFailed, this,
                &PromotionCache::onPromotionsLoadFailed);
        connect(m_apiService, &PromotionApiService::qtyReserved, this, &PromotionCache::onQtyReserved);
        connect(m_apiService, &PromotionApiService::reservationReleased, this,
                &PromotionCache::onReservationReleased);
    }
    // The index is rebuilt after the list is emptied, so that both start out describing the same
    // programs.
    m_promotions.clear();
    rebuildProductIndex();
}

QString PromotionCache::apiServiceMissingText()
{
    return tr("API service not available");
}

QString PromotionCache::getCacheFilePath() const
{
    // writableLocation gives an empty string when it can't determine a folder; the configuration
    // folder is then used instead.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    Utils::ensurePrivateFolder(folder);
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("cashier_promotions.json"));
    Logger::instance()->info(QStringLiteral("PromotionCache: Cache file path = %1").arg(path));
    return path;
}

// The list is returned by value and implicitly shared: the copy is cheap, and changes a caller
// makes to it do not reach m_promotions.
QList<QVariant> PromotionCache::getCachedPromotions() const
{
    return m_promotions;
}

// Sends no request and emits no signal, so a caller must not wait for a result.
void PromotionCache::loadAndCachePromotions()
{
    Logger::instance()->debug(QStringLiteral("PromotionCache::loadAndCachePromotions: no-op (no-cache architecture)"));
}

QSet<int> PromotionCache::getRewardProductIds() const
{
    return rewardProductIdsOf(m_promotions);
}

// Works on whatever list it is given and not on m_promotions, so it also suits programs that were
// just fetched. Rewards with the ids 40, 40 and 0 give a set holding only 40.
QSet<int> PromotionCache::rewardProductIdsOf(const QList<QVariant> &programs)
{
    QSet<int> ids;
    for (const QVariant &program : programs) {
        if (program.typeId() != QMetaType::QVariantMap)
            continue;
        // A program without "rewards" gives an empty list here, so the loop body is simply not
        // entered.
        for (const QVariant &reward : program.toMap().value(QStringLiteral("rewards")).toList()) {
            if (reward.typeId() != QMetaType::QVariantMap)
                continue;
            // toInt() gives 0 for a missing or unreadable value, and the test for a positive id
            // then drops it.
            const int id = reward.toMap().value(QStringLiteral("discount_line_product_id")).toInt();
            if (id > 0)
                ids.insert(id);
        }
    }
    return ids;
}

// Stores the ids unchecked; reserveQty tests them at each call. Setting either to 0 therefore
// blocks further reservations until valid ids are set again.
void PromotionCache::setSessionInfo(int sessionId, int machineId)
{
    m_sessionId = sessionId;
    m_machineId = machineId;
    Logger::instance()->info(
        QStringLiteral("PromotionCache: Session info set - sessionId=%1, machineId=%2").arg(sessionId).arg(machineId));
}

// Every refusal made here emits qtyReserved with success false, so a caller can rely on that
// signal whether or not a request was sent.
void PromotionCache::reserveQty(int programId, int rewardId, double qty, const QString &cartIdentifier)
{
    if (!m_apiService) {
        Logger::instance()->warning(QStringLiteral("PromotionCache: Cannot reserve qty - API service not available"));
        emit qtyReserved(false, 0, 0.0, apiServiceMissingText());
        return;
    }
    if (m_sessionId <= 0 || m_machineId <= 0) {
        Logger::instance()->warning(QStringLiteral("PromotionCache: Cannot reserve qty - session info not set"));
        emit qtyReserved(false, 0, 0.0, tr("Session info not set"));
        return;
    }
    // FloatingPointShortest writes the fewest digits that read back as the same number, so 2.5 is
    // logged as 2.5 and not as 2.500000.
    Logger::instance()->info(QStringLiteral("PromotionCache: Reserving qty=%1 for program=%2, reward=%3, cart=%4")
                                 .arg(QString::number(qty, 'f', QLocale::FloatingPointShortest))
                                 .arg(programId)
                                 .arg(rewardId)
                                 .arg(cartIdentifier));
    // The service emits its answer during this call, so onQtyReserved has already run when it
    // returns.
    m_apiService->reserveQty(programId, rewardId, m_sessionId, m_machineId, qty, cartIdentifier);
}

// Needs no session or machine id. The reservation id is handed on without a check.
void PromotionCache::releaseReservation(int reservationId)
{
    if (!m_apiService) {
        Logger::instance()->warning(
            QStringLiteral("PromotionCache: Cannot release reservation - API service not available"));
        emit reservationReleased(false, 0.0, apiServiceMissingText());
        return;
    }
    Logger::instance()->info(QStringLiteral("PromotionCache: Releasing reservation %1").arg(reservationId));
    m_apiService->releaseReservation(reservationId);
}

void PromotionCache::releaseCartReservations(const QString &cartIdentifier)
{
    if (!m_apiService) {
        Logger::instance()->warning(
            QStringLiteral("PromotionCache: Cannot release cart reservations - API service not available"));
        emit reservationReleased(false, 0.0, apiServiceMissingText());
        return;
    }
    Logger::instance()->info(QStringLiteral("PromotionCache: Releasing all reservations for cart %1").arg(cartIdentifier));
    m_apiService->releaseCartReservations(cartIdentifier);
    // Removed only after the service call, during which reservationReleased is emitted. A slot
    // that asks getCartReservationIds at that moment still finds the cart's entry.
    m_cartReservations.remove(cartIdentifier);
}

// An unknown cart gives an empty list and adds no entry.
QList<int> PromotionCache::getCartReservationIds(const QString &cartIdentifier) const
{
    return m_cartReservations.value(cartIdentifier);
}

// Successes and refusals take the same path and are passed on unchanged; a receiver has to look at
// the success flag before using the reservation id.
void PromotionCache::onQtyReserved(bool success, int reservationId, double availableQty, const QString &message)
{
    Logger::instance()->info(
        QStringLiteral("PromotionCache: Qty reserved - success=%1, reservationId=%2, availableQty=%3, message=%4")
            .arg(success ? 1 : 0)
            .arg(reservationId)
            .arg(QString::number(availableQty, 'f', QLocale::FloatingPointShortest))
            .arg(message));
    emit qtyReserved(success, reservationId, availableQty, message);
}

// Serves single and whole-cart releases alike, since the service answers both with the same
// signal.
void PromotionCache::onReservationReleased(bool success, double releasedQty, const QString &message)
{
    Logger::instance()->info(QStringLiteral("PromotionCache: Reservation released - success=%1, releasedQty=%2, message=%3")
                                 .arg(success ? 1 : 0)
                                 .arg(QString::number(releasedQty, 'f', QLocale::FloatingPointShortest))
                                 .arg(message));
    emit reservationReleased(success, releasedQty, message);
}

void PromotionCache::onPromotionsLoadFailed(const QString &errorMessage)
{
    // Emitted before the warning is logged, so lines logged by directly connected receivers come
    // first.
    emit promotionsCacheFailed(errorMessage);
    Logger::instance()->warning(QStringLiteral("PromotionCache: Failed to load promotions: %1").arg(errorMessage));
}

void PromotionCache::onMasterdataUpdated(const QString &, const QMap<QString, QVariant> &)
{
    // Pushed changes reach the promotions page directly; each evaluation
    // fetches the programs anew anyway.
}

// Both arguments are ignored, and nothing held here changes.
void PromotionCache::onDatabaseUpdated(const QString &, const QMap<QString, QVariant> &)
{
}

} // namespace Tillora::Services::Cashier
