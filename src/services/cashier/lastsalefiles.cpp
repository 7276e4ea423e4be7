/*
 * Keeps each tab's last completed sale as a JSON file and reads those files back for reprinting.
 * write() strips the card data and stores the sale with its completion time and a print-pending
 * flag; readAll() turns the files back into Kept records, from which newest() picks one. The path
 * in a Kept record is what clearPrintPending() takes to lower the flag later. No state is held but
 * the folder, so every call works on what is on disk at that moment.
 */
#include "services/cashier/lastsalefiles.h"

#include "utils/durablefile.h"
#include "utils/money.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace Tillora::Services::Cashier {

namespace {

// These patterns must match the names pathFor() makes: a file named otherwise would be written but
// never read back or removed. The first one needs "_tab_", so no file is listed twice.
const QStringList kNames{QStringLiteral("last_sale_tab_*.json"), QStringLiteral("last_sale.json")};

// What a copy prints and no more: card numbers masked, no frames of the terminal exchange.
QVariantMap withoutCardSecrets(const QVariantMap &map)
{
    // Works on a copy, so the sale in memory keeps its full data. It calls itself for the maps in
    // payment_lines, because a split payment carries the same card keys once per line.
    QVariantMap out = map;
    for (const char *key : {"edc_raw_request", "edc_raw_response", "edc_wire_request", "edc_wire_response",
                            "edc_ack_from_edc", "edc_ack_from_ecr"})
        out.remove(QLatin1String(key));
    if (out.contains(QStringLiteral("card_number")))
        out.insert(QStringLiteral("card_number"),
                   Utils::Money::maskCardNumber(out.value(QStringLiteral("card_number")).toString()));
    if (out.contains(QStringLiteral("payment_lines"))) {
        QVariantList lines;
        for (const QVariant &line : out.value(QStringLiteral("payment_lines")).toList())
            lines.append(line.typeId() == QMetaType::QVariantMap ? QVariant(withoutCardSecrets(line.toMap())) : line);
        out.insert(QStringLiteral("payment_lines"), lines);
    }
    return out;
}

// The file's object; empty when it is unreadable or holds no sale.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
    return kept.value(QStringLiteral("sold")).toObject().isEmpty() ? QJsonObject() : kept;
}

} // namespace

LastSaleFiles::LastSaleFiles(const QString &folder)
    : m_folder(folder)
{
}

// Falls back to the configuration folder when the platform names no data folder; the result is
// empty if both are missing.
QString LastSaleFiles::profileFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folder;
}

// Tab 0 is a real tab and gets "last_sale_tab_0.json"; -1 gives "last_sale.json".
QString LastSaleFiles::pathFor(int tabId) const
{
    QDir().mkpath(m_folder);
    return QDir(m_folder).absoluteFilePath(tabId >= 0 ? QStringLiteral("last_sale_tab_%1.json").arg(tabId)
                                                      : QStringLiteral("last_sale.json"));
}

// Replaces the tab's earlier sale, since the name depends on the tab alone. The completion time is
// taken here, so writing the same sale again makes it count as the newest.
bool LastSaleFiles::write(int tabId, const SalePayment::LastSale &sale, bool printPending, QString *error) const
{
    const QJsonObject kept{
        {QStringLiteral("sold"), QJsonObject::fromVariantMap(withoutCardSecrets(sale.sold))},
        {QStringLiteral("payment"), QJsonObject::fromVariantMap(withoutCardSecrets(sale.payment))},
        {QStringLiteral("customer"), QJsonObject::fromVariantMap(sale.customer)},
        {QStringLiteral("bonus_items"), QJsonArray::fromVariantList(sale.bonusItems)},
        {QStringLiteral("completed_at"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("print_pending"), printPending},
    };
    return Utils::writeFileDurably(pathFor(tabId), QJsonDocument(kept).toJson(QJsonDocument::Indented), error);
}

QList<LastSaleFiles::Kept> LastSaleFiles::readAll() const
{
    QList<Kept> all;
    const QDir folder(m_folder);
    // A missing folder lists no names, so the result is simply empty.
    for (const QString &name : folder.entryList(kNames, QDir::Files)) {
        const QString path = folder.absoluteFilePath(name);
        const QJsonObject object = readObject(path);
        if (object.isEmpty())
            continue;
        Kept kept;
        kept.path = path;
        kept.sale.sold = object.value(QStringLiteral("sold")).toObject().toVariantMap();
        kept.sale.payment = object.value(QStringLiteral("payment")).toObject().toVariantMap();
        kept.sale.customer = object.value(QStringLiteral("customer")).toObject().toVariantMap();
        kept.sale.bonusItems = object.value(QStringLiteral("bonus_items")).toArray().toVariantList();
        // A file without this key reads as false, so its receipt is not taken for a cut-off one.
        kept.printPending = object.value(QStringLiteral("print_pending")).toBool();
        kept.completedAt = object.value(QStringLiteral("completed_at")).toString();
        all.append(kept);
    }
    return all;
}

// Compares the times as text, which works because the ISO form has a fixed width:
// "2024-05-01T09:59:59.999" sorts before "2024-05-01T10:00:00.000". A sale without a time is never
// chosen, as an empty text is not greater than the empty start value, and of two equal times the
// first by file name stays.
std::optional<LastSaleFiles::Kept> LastSaleFiles::newest() const
{
    std::optional<Kept> newest;
    for (const Kept &kept : readAll()) {
        if (kept.completedAt > (newest ? newest->completedAt : QString()))
            newest = kept;
    }
    return newest;
}

// Rewrites the object as read, so completed_at is kept and newest() still ranks the sale as
// before. A file that is unreadable or holds no sale is left untouched and gives false.
bool LastSaleFiles::clearPrintPending(const QString &path) const
{
    QJsonObject kept = readObject(path);
    if (kept.isEmpty())
        return false;
    kept.insert(QStringLiteral("print_pending"), false);
    return Utils::writeFileDurably(path, QJsonDocument(kept).toJson(QJsonDocument::Indented));
}

// Deletes by the same patterns readAll() uses, so other files in the folder stay.
void LastSaleFiles::removeAll() const
{
    const QDir folder(m_folder);
    for (const QString &name : folder.entryList(kNames, QDir::Files))
        QFile::remove(folder.absoluteFilePath(name));
}

} // namespace Tillora::Services::Cashier
