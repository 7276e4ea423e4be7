#pragma once

// Small store helpers shared by the sale-side routes (items, members,
// receipts, vouchers, sales). The store keeps each area as a top-level
// section; arrays of records are copied out, changed and written back.

#include "devmiddleware/devmiddleware.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <optional>

namespace Tillora::DevMiddleware::SaleStore {

inline QJsonArray records(Server &server, const QString &section)
{
    return server.store().value(section).toArray();
}

inline void setRecords(Server &server, const QString &section, const QJsonArray &array)
{
    server.store().insert(section, array);
}

// Index of the first record whose key equals the value, -1 when none.
inline int indexOf(const QJsonArray &array, const QString &key, const QJsonValue &value)
{
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue v = array.at(i).toObject().value(key);
        if (value.isDouble() ? (v.isDouble() && v.toDouble() == value.toDouble()) : v == value)
            return i;
    }
    return -1;
}

// The record of a section whose "id" is the given one.
inline std::optional<QJsonObject> recordById(Server &server, const QString &section, int id)
{
    const QJsonArray array = records(server, section);
    const int index = indexOf(array, QStringLiteral("id"), id);
    if (index < 0)
        return std::nullopt;
    return array.at(index).toObject();
}

inline int nextId(const QJsonArray &array)
{
    int maxId = 0;
    for (const QJsonValue &v : array)
        maxId = qMax(maxId, v.toObject().value(QStringLiteral("id")).toInt());
    return maxId + 1;
}

// A strictly positive whole number from a JSON body value, else nullopt
// ("7", 7.5, true and missing values are refused, not guessed at).
inline std::optional<qint64> positiveInteger(const QVariant &value)
{
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Int
        && value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::UInt
        && value.typeId() != QMetaType::ULongLong)
        return std::nullopt;
    const double d = value.toDouble();
    if (d < 1 || d != static_cast<double>(static_cast<qint64>(d)))
        return std::nullopt;
    return static_cast<qint64>(d);
}

inline bool isNumber(const QVariant &value)
{
    const int t = value.typeId();
    return t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
           || t == QMetaType::ULongLong;
}

// Refusal body used by the redemption and voucher routes: {"success": false, key: text}.
inline Reply refusal(int status, const QString &key, const QString &text)
{
    return Reply::json(QVariantMap{{QStringLiteral("success"), false}, {key, text}}, status);
}

// Defined with the receipt routes: marks a handed-out number as used by a
// sale (it can no longer be released); false when the number is unknown.
bool markReceiptNumberUsed(Server &server, const QString &posReference);

// Defined with the voucher routes. The voucher of a code as the API shows it
// (reservation state computed for now), or nullopt when there is none.
std::optional<QJsonObject> voucherView(Server &server, const QString &code);
// Why a sale of this session and machine may not spend the voucher, or an
// empty text when it may.
QString voucherRefusalForSale(Server &server, const QString &code, int sessionId, int machineId);
// Spends the voucher for a sale: used, reservation cleared.
void markVoucherUsed(Server &server, const QString &code, double amount, int soldId);

// Defined with the loyalty routes. Units of a program's quota held by live
// reservations of carts other than `exceptCart` (all carts when it is empty).
double promotionQtyReserved(Server &server, int programId, const QString &exceptCart);
// A sale with this receipt number took what its cart had reserved.
void consumePromotionReservations(Server &server, const QString &cartIdentifier);

} // namespace Tillora::DevMiddleware::SaleStore
