/*
 * Issues, takes back and marks receipt numbers per machine, all kept in one store section. A
 * number starts as reserved and becomes released or used; a released one can be reserved again.
 * The Qt JSON values read here are copies, so each change must be put back step by step: entry
 * into array, array into section, section into store. The sale route calls markReceiptNumberUsed
 * after it has recorded a sale.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/routes/salestore.h"

#include <QUuid>

namespace Tillora::DevMiddleware {

namespace {

// Store section "receipt_numbers": {"sequences": {"<machine id>": last issued},
// "numbers": [{pos_reference, tracking_number, sequence_number,
// device_identifier, machine_id, status ("reserved", "released", "used")}]}.
const QString kSection = QStringLiteral("receipt_numbers");
const QString kNumbers = QStringLiteral("numbers");
const QString kStatus = QStringLiteral("status");
const QString kPosReference = QStringLiteral("pos_reference");

// Copies a fixed list of fields, so "reserved_at" stays in the store and out of the reply. A field
// the entry lacks is left out, because inserting an undefined value adds no key.
QJsonObject publicNumber(const QJsonObject &entry)
{
    QJsonObject out;
    for (const QString &key : {kPosReference, QStringLiteral("tracking_number"), QStringLiteral("sequence_number"),
                               QStringLiteral("device_identifier"), QStringLiteral("machine_id"), kStatus})
        out.insert(key, entry.value(key));
    return out;
}

// The machine's own code wins. Without one the id is padded to at least two digits: 7 gives
// "POS07" and 123 gives "POS123".
QString deviceIdentifier(const QJsonObject &machine, int machineId)
{
    const QString code = machine.value(QStringLiteral("code")).toString();
    return code.isEmpty() ? QStringLiteral("POS%1").arg(machineId, 2, 10, QLatin1Char('0')) : code;
}

Reply nextNumber(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;

    const std::optional<qint64> machineId = SaleStore::positiveInteger(r.json().value(QStringLiteral("machine_id")));
    if (!machineId)
        return Reply::detail(422, QStringLiteral("machine_id must be a whole number above 0"));
    const std::optional<QJsonObject> machine = SaleStore::recordById(server, QStringLiteral("machines"), int(*machineId));
    if (!machine)
        return Reply::detail(404, QStringLiteral("Machine not found"));

    // A store without this section yields an empty object and array, so the first request needs no
    // setup.
    QJsonObject section = server.store().value(kSection).toObject();
    QJsonArray numbers = section.value(kNumbers).toArray();

    // A released number goes out again before a new one, lowest first, so
    // the machine's receipts stay without gaps.
    int reuse = -1;
    // Keeps the index of the best candidate so far, and -1 means none. With 5 and 3 released for
    // this machine, 5 is taken first and then replaced by 3; entries of other machines are passed
    // over.
    for (int i = 0; i < numbers.size(); ++i) {
        const QJsonObject e = numbers.at(i).toObject();
        if (e.value(QStringLiteral("machine_id")).toInt() != *machineId
            || e.value(kStatus).toString() != QLatin1String("released"))
            continue;
        if (reuse < 0 || e.value(QStringLiteral("sequence_number")).toInt()
                             < numbers.at(reuse).toObject().value(QStringLiteral("sequence_number")).toInt())
            reuse = i;
    }

    QJsonObject entry;
    if (reuse >= 0) {
        entry = numbers.at(reuse).toObject();
    } else {
        // The counter holds the last number issued, and a missing key reads as 0, so a machine
        // starts at 1. It moves only in this branch; reissuing a released number leaves it alone.
        QJsonObject sequences = section.value(QStringLiteral("sequences")).toObject();
        const QString key = QString::number(*machineId);
        const int sequence = sequences.value(key).toInt() + 1;
        sequences.insert(key, sequence);
        // Puts the raised counter into the section copy; the store insert further down saves it
        // together with the new entry. Without this the next request would issue the same number
        // again.
        section.insert(QStringLiteral("sequences"), sequences);
        const QString device = deviceIdentifier(*machine, int(*machineId));
        // Six digits at least: device "POS07" with sequence 12 gives "POS07-000012". A reissued
        // entry keeps the reference it was first given, even if the machine's code has changed
        // since.
        entry.insert(kPosReference, QStringLiteral("%1-%2").arg(device).arg(sequence, 6, 10, QLatin1Char('0')));
        entry.insert(QStringLiteral("sequence_number"), sequence);
        entry.insert(QStringLiteral("device_identifier"), device);
        entry.insert(QStringLiteral("machine_id"), double(*machineId));
    }
    // Set for reissued entries too, so each reservation has its own tracking number while the
    // reference and sequence number stay the same.
    entry.insert(QStringLiteral("tracking_number"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    entry.insert(kStatus, QStringLiteral("reserved"));
    entry.insert(QStringLiteral("reserved_at"), server.now().toUTC().toString(Qt::ISODate));
    // A reissued number overwrites its old entry instead of adding a second one, since lookups by
    // reference expect a single entry per number.
    if (reuse >= 0)
        numbers.replace(reuse, entry);
    else
        numbers.append(entry);
    section.insert(kNumbers, numbers);
    server.store().insert(kSection, section);
    return Reply::json(publicNumber(entry));
}

Reply releaseNumber(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;

    // Only a JSON string is accepted; a number such as 12 would otherwise be converted to text.
    // Trimming serves the blank test alone, and the lookups below use the text exactly as sent.
    const QVariant value = r.json().value(kPosReference);
    const QString posReference = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (posReference.trimmed().isEmpty())
        return Reply::detail(422, QStringLiteral("pos_reference is required"));

    // A number a stored sale carries stays with it, also one this store never handed out.
    const QString used = QStringLiteral("Receipt number %1 is already used by a sale").arg(posReference);
    // Runs before the lookup in the issued numbers, so a number found on a sale gets 409 rather
    // than 404, even when its entry is still marked reserved.
    if (SaleStore::indexOf(SaleStore::records(server, QStringLiteral("solds")), QStringLiteral("number"), posReference) >= 0)
        return Reply::detail(409, used);

    QJsonObject section = server.store().value(kSection).toObject();
    QJsonArray numbers = section.value(kNumbers).toArray();
    const int index = SaleStore::indexOf(numbers, kPosReference, posReference);
    if (index < 0)
        return Reply::detail(404, QStringLiteral("Receipt number not found"));
    QJsonObject entry = numbers.at(index).toObject();
    const QString status = entry.value(kStatus).toString();
    // Covers an entry marked used for which the search above found no sale.
    if (status == QLatin1String("used"))
        return Reply::detail(409, used);
    // Releasing a number twice skips the write and gets the same success reply, so a client may
    // repeat the request after a lost reply.
    if (status != QLatin1String("released")) {
        entry.insert(kStatus, QStringLiteral("released"));
        numbers.replace(index, entry);
        section.insert(kNumbers, numbers);
        server.store().insert(kSection, section);
    }
    return Reply::json(QJsonObject{{QStringLiteral("success"), true},
                                   {kPosReference, posReference},
                                   {kStatus, QStringLiteral("released")}});
}

} // namespace

// Overwrites whatever status the entry had, so nextNumber no longer picks a number that was
// released before its sale arrived. Returns false and leaves the store unchanged when the number
// is not listed; createSold ignores that result, so a sale may carry a number not issued here.
bool SaleStore::markReceiptNumberUsed(Server &server, const QString &posReference)
{
    QJsonObject section = server.store().value(kSection).toObject();
    QJsonArray numbers = section.value(kNumbers).toArray();
    const int index = SaleStore::indexOf(numbers, kPosReference, posReference);
    if (index < 0)
        return false;
    QJsonObject entry = numbers.at(index).toObject();
    entry.insert(kStatus, QStringLiteral("used"));
    numbers.replace(index, entry);
    section.insert(kNumbers, numbers);
    server.store().insert(kSection, section);
    return true;
}

void registerReceiptRoutes(Server &server)
{
    Server *s = &server;
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/receipts/next-number"),
                 [s](const Request &r) { return nextNumber(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/receipts/release-number"),
                 [s](const Request &r) { return releaseNumber(*s, r); });
}

} // namespace Tillora::DevMiddleware
