/*
 * Looks up and searches products through the API client and reports by signal, one per call and
 * before the call returns. getItemForCashier() lets a reply through only after a chain of checks:
 * it must hold an item, name the code asked for and be saleable; then the known fields are copied
 * into a fresh map. The m_last... members tell what kind of failure the latest lookup met.
 * searchItems() applies the same saleable rule to each hit, but drops hits silently instead of
 * failing.
 */
#include "services/cashier/productapiservice.h"

#include "config/configmanager.h"
#include "network/apiclient.h"
#include "utils/logger.h"

#include <QRegularExpression>

using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

namespace {

const QString kNoToken = QStringLiteral("No access token available. Please login first.");

// The prefix is matched with its case, the suffix without, and only at the very end of the name:
// "Kopi 200g - free" is hidden, "Free Kopi 200g" is not. Lookups pass barcode and name, searches
// pass id and title.
bool shouldHidePromoOrPlaceholder(const QString &code, const QString &name)
{
    if (code.startsWith(QLatin1String("PROD-"), Qt::CaseSensitive))
        return true;
    static const QRegularExpression promoSuffix(
        QStringLiteral(" - (Fixed Amount Discount|Percentage Discount|Free Product|FREE)$"),
        QRegularExpression::CaseInsensitiveOption);
    return promoSuffix.match(name).hasMatch();
}

// The lookup matches a code against the barcode, then the item code; a reply
// may also list further codes the item is known by ("barcodes", as texts or as
// objects with a "barcode" or "code"). Blanks around a stored code and its
// letter case are no other item: a middleware may store or match them loosely.
bool replyNamesCode(const QVariantMap &reply, const QString &code)
{
    // Blanks and case are ignored on both sides, so a scan of "a12" matches a stored "A12 ". A
    // missing key reads as an empty text and so matches only a blank code.
    const auto same = [&code](const QVariant &value) {
        return value.toString().trimmed().compare(code.trimmed(), Qt::CaseInsensitive) == 0;
    };
    if (same(reply.value(QStringLiteral("barcode"))) || same(reply.value(QStringLiteral("code"))))
        return true;
    const QVariant others = reply.value(QStringLiteral("barcodes"));
    if (others.typeId() != QMetaType::QVariantList)
        return false;
    // Texts and maps may be mixed in one list; entries of other types, numbers among them, are
    // passed over.
    for (const QVariant &other : others.toList()) {
        if (other.typeId() == QMetaType::QVariantMap) {
            const QVariantMap entry = other.toMap();
            if (same(entry.value(QStringLiteral("barcode"))) || same(entry.value(QStringLiteral("code"))))
                return true;
        } else if (other.typeId() == QMetaType::QString && same(other)) {
            return true;
        }
    }
    return false;
}

} // namespace

ProductApiService::ProductApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                                     Config::ConfigManager *configManager, QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_httpClient(httpClient)
    , m_configManager(configManager)
{
}

QString ProductApiService::getAccessToken() const
{
    return m_configManager ? m_configManager->getAccessToken() : QString();
}

void ProductApiService::getItemForCashier(const QString &code)
{
    // Cleared before anything can fail, so neither a success nor a missing token leaves the
    // previous lookup's outcome behind. Further down they are set before itemLoadFailed is
    // emitted, so a directly connected slot already finds the new values.
    m_lastFailureWasRefusal = false;
    m_lastFailureStatus = 0;
    m_lastReplyHeldNoItem = false;
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit itemLoadFailed(kNoToken);
        return;
    }

    const Models::ApiResponse response = m_apiClient->getItemForCashier(token, code);
    if (!response.success) {
        const int status = response.statusCode;
        m_lastFailureStatus = status;
        // These statuses are the server's answer about the code itself. Others, such as 500, leave
        // the flag false, so the lookup counts as failed without the item having been refused.
        m_lastFailureWasRefusal = status == 404 || status == 410 || status == 422;
        Logger::instance()->warning(
            QStringLiteral("ProductApiService::getItemForCashier - Failed to load item: %1").arg(response.message));
        emit itemLoadFailed(response.message);
        return;
    }

    const QVariantMap &data = response.data;
    const QString barcode = data.value(QStringLiteral("barcode")).toString();
    const QString name = data.value(QStringLiteral("name")).toString();
    // Only "barcode" counts here: a record with a "code" but no barcode is turned away as well.
    // This test comes before replyNamesCode(), so an empty reply gets its own message instead of
    // being called another item.
    if (barcode.isEmpty()) {
        // An empty list or object, or a record without its code: the cart
        // would drop it without a word, so the cashier is told here.
        m_lastFailureStatus = response.statusCode;
        // Marks a request that succeeded with an unusable answer. m_lastFailureWasRefusal stays
        // false, since nothing was said about the code asked for.
        m_lastReplyHeldNoItem = true;
        Logger::instance()->warning(
            QStringLiteral("ProductApiService::getItemForCashier - The reply (status %1) holds no item: keys %2")
                .arg(response.statusCode)
                .arg(QStringList(data.keys()).join(QStringLiteral(", "))));
        emit itemLoadFailed(tr("Jawaban server tidak berisi data barang."));
        return;
    }
    // Compares against the code as scanned, which may be the item code or one of the further
    // codes; the barcode in the reply can therefore differ from it rightfully.
    if (!replyNamesCode(data, code)) {
        // A reply that belongs to another request (a kept connection once handed
        // one scan another scan's answer) must not put that item on the line.
        m_lastFailureStatus = response.statusCode;
        m_lastReplyHeldNoItem = true;
        Logger::instance()->warning(
            QStringLiteral("ProductApiService::getItemForCashier - The reply for %1 is another item: barcode=%2 name=%3")
                .arg(code, barcode, name));
        emit itemLoadFailed(tr("Jawaban server untuk %1 berisi barang lain: %2 %3.").arg(code, barcode, name));
        return;
    }
    if (shouldHidePromoOrPlaceholder(barcode, name)) {
        Logger::instance()->warning(
            QStringLiteral("ProductApiService::getItemForCashier - Skipping non-saleable item from cashier lookup: "
                           "barcode=%1 name=%2")
                .arg(barcode, name));
        // Counts as a refusal like a 404, although the request succeeded; m_lastFailureStatus
        // stays 0 in this case.
        m_lastFailureWasRefusal = true;
        emit itemLoadFailed(tr("Produk tidak tersedia untuk dijual via POS. Hubungi admin kalau ini seharusnya valid."));
        return;
    }

    // Copies only keys the reply has, so a missing price or stock stays missing instead of turning
    // into 0, and keys not named below do not reach the receiver.
    QVariantMap item;
    const auto copyInt = [&](const QString &to, const QString &from) {
        if (data.contains(from))
            item.insert(to, data.value(from).toInt());
    };
    const auto copyDouble = [&](const QString &to, const QString &from) {
        if (data.contains(from))
            item.insert(to, data.value(from).toDouble());
    };
    const auto copyString = [&](const QString &to, const QString &from) {
        if (data.contains(from))
            item.insert(to, data.value(from).toString());
    };

    copyInt(QStringLiteral("id"), QStringLiteral("id"));
    copyString(QStringLiteral("barcode"), QStringLiteral("barcode"));
    copyString(QStringLiteral("name"), QStringLiteral("name"));
    copyDouble(QStringLiteral("sell_price"), QStringLiteral("sell_price"));
    copyDouble(QStringLiteral("stock"), QStringLiteral("stock"));
    copyInt(QStringLiteral("unit_id"), QStringLiteral("unit_id"));
    // "unit_name" wins over "unit" when both are there; the result is stored as "unit" either way.
    // The flag below follows the same pattern with "item_flag" first.
    copyString(QStringLiteral("unit"),
               data.contains(QStringLiteral("unit_name")) ? QStringLiteral("unit_name") : QStringLiteral("unit"));
    copyInt(QStringLiteral("category_id"), QStringLiteral("category_id"));
    if (data.contains(QStringLiteral("allow_decimal_qty")))
        item.insert(QStringLiteral("allow_decimal_qty"), data.value(QStringLiteral("allow_decimal_qty")).toBool());
    copyInt(QStringLiteral("flag"),
            data.contains(QStringLiteral("item_flag")) ? QStringLiteral("item_flag") : QStringLiteral("flag"));
    // Passed on unconverted, in whatever structure the reply gave it.
    if (data.contains(QStringLiteral("prices")))
        item.insert(QStringLiteral("prices"), data.value(QStringLiteral("prices")));

    emit itemLoaded(item);
}

// Leaves the m_last... members alone, so they go on describing the latest getItemForCashier()
// call.
void ProductApiService::searchItems(const QString &query, int skip, int limit)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit itemsSearchFailed(kNoToken);
        return;
    }

    const Models::ApiResponse response = m_apiClient->searchItems(token, query, skip, limit);
    if (!response.success) {
        Logger::instance()->warning(
            QStringLiteral("ProductApiService::searchItems - Failed to search items: %1").arg(response.message));
        emit itemsSearchFailed(response.message);
        return;
    }

    QVariantList results;
    int hidden = 0;
    const QVariant dataValue = response.data.value(QStringLiteral("data"));
    // A reply whose "data" is no list counts as a search without hits, not as a failure.
    if (dataValue.typeId() == QMetaType::QVariantList) {
        const QVariantList elements = dataValue.toList();
        for (const QVariant &element : elements) {
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entry = element.toMap();
            if (shouldHidePromoOrPlaceholder(entry.value(QStringLiteral("id")).toString(),
                                             entry.value(QStringLiteral("title")).toString())) {
                ++hidden;
                continue;
            }
            results.append(entry);
        }
    }

    // The server's count includes the entries hidden above, so those are taken off: a count of 50
    // with 3 hidden among the 20 received gives 17 results and a total of 47. Only this page's
    // hidden entries are known, and qMax keeps the total from going below 0. Without a "count" the
    // total is 0, whatever the results hold.
    int totalCount = 0;
    if (response.data.contains(QStringLiteral("count")))
        totalCount = qMax(0, response.data.value(QStringLiteral("count")).toInt() - hidden);

    emit itemsSearched(results, totalCount);
}

} // namespace Tillora::Services::Cashier
