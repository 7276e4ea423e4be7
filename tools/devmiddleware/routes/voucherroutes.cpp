/*
 * Reserves, releases and looks up vouchers held in the store, and offers the voucher checks and
 * the final marking for a sale. A reservation ties a voucher to a session and a machine until a
 * set time; no timer clears it, each reader compares that time with server.now(). Changes read the
 * whole array, replace one record by its index and write the array back. The route handlers check
 * the token first, while the SaleStore functions take no request and check none.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/routes/salestore.h"

namespace Tillora::DevMiddleware {

namespace {

// Store section "vouchers": records in the API's shape plus "used_at" and a
// "reservation" object {session_id, machine_id, user_id, cart_identifier,
// reserved_by, reserved_until (UTC ISO)} that counts only until it expires.
const QString kVouchers = QStringLiteral("vouchers");
const QString kReservation = QStringLiteral("reservation");
const QString kMessage = QStringLiteral("message");

// Used when the request gives no number, or one that is not above zero.
constexpr int kDefaultTimeoutSeconds = 600;
// One day, 86400 seconds; longer requests are cut to this rather than refused.
constexpr int kMaxTimeoutSeconds = 24 * 3600;

bool reservationActive(Server &server, const QJsonObject &voucher)
{
    const QJsonObject reservation = voucher.value(kReservation).toObject();
    if (reservation.isEmpty())
        return false;
    // A missing or unreadable time parses as invalid, so such a reservation does not count. The
    // comparison is strict: at the very instant of reserved_until the hold is over.
    const QDateTime until = QDateTime::fromString(reservation.value(QStringLiteral("reserved_until")).toString(),
                                                  Qt::ISODate);
    return until.isValid() && until > server.now();
}

// Compares session and machine only, so another user in the same session on the same machine
// counts as the holder. It ignores expiry, which is why callers test reservationActive() first.
// Without a reservation both stored ids read as 0.
bool heldBy(const QJsonObject &voucher, int sessionId, int machineId)
{
    const QJsonObject reservation = voucher.value(kReservation).toObject();
    return reservation.value(QStringLiteral("session_id")).toInt() == sessionId
           && reservation.value(QStringLiteral("machine_id")).toInt() == machineId;
}

bool isExpired(Server &server, const QJsonObject &voucher)
{
    // A stored flag wins over the date, so a voucher can be expired by hand whatever its
    // expiration_date says.
    if (voucher.value(QStringLiteral("is_expired")).toBool())
        return true;
    const QDate date = QDate::fromString(voucher.value(QStringLiteral("expiration_date")).toString(), Qt::ISODate);
    // The last day still counts: a voucher dated the 10th works through the 10th in local time and
    // is expired on the 11th. Without a readable date only the flag can expire it.
    return date.isValid() && date < server.now().toLocalTime().date();
}

bool isUsed(const QJsonObject &voucher)
{
    const QJsonValue usedAt = voucher.value(QStringLiteral("used_at"));
    // Either mark is enough. A used_at that is absent or null means unused, but any other value,
    // even an empty string, means used.
    return voucher.value(QStringLiteral("is_used")).toBool() || (!usedAt.isUndefined() && !usedAt.isNull());
}

// Takes the voucher by value, so the edits below shape the answer and leave the caller's record as
// it was.
QJsonObject publicView(Server &server, QJsonObject voucher)
{
    // Both values must be read before the reservation is removed below; afterwards the voucher
    // would look free.
    const bool reserved = reservationActive(server, voucher);
    const QJsonObject reservation = voucher.value(kReservation).toObject();
    voucher.remove(kReservation);
    voucher.remove(QStringLiteral("member_id"));
    voucher.insert(QStringLiteral("is_expired"), isExpired(server, voucher));
    voucher.insert(QStringLiteral("is_used"), isUsed(voucher));
    voucher.insert(QStringLiteral("is_reserved"), reserved);
    // The key is there either way, but blank once the hold has run out, so an old holder's name
    // does not show. reserved_until is added only for a live hold.
    voucher.insert(QStringLiteral("reserved_by"),
                   reserved ? reservation.value(QStringLiteral("reserved_by")).toString() : QString());
    if (reserved)
        voucher.insert(QStringLiteral("reserved_until"), reservation.value(QStringLiteral("reserved_until")));
    return voucher;
}

QString machineLabel(Server &server, int machineId)
{
    const QJsonArray machines = SaleStore::records(server, QStringLiteral("machines"));
    const int index = SaleStore::indexOf(machines, QStringLiteral("id"), machineId);
    const QString name = index >= 0 ? machines.at(index).toObject().value(QStringLiteral("name")).toString() : QString();
    // An unknown machine and one without a name both get a made-up label, for instance "mesin 7"
    // for id 7.
    return name.isEmpty() ? QStringLiteral("mesin %1").arg(machineId) : name;
}

// Handed to a handler only after the code and all three ids have been accepted.
struct ReservationRequest
{
    QString code;
    int sessionId = 0;
    int machineId = 0;
    int userId = 0;
};

// Shared checks of reserve and release: token, body, voucher.
std::optional<ReservationRequest> readRequest(Server &server, const Request &r, Reply *refusal, int *index)
{
    // When nothing is returned, *refusal holds the reply to send. *index can be relied on only
    // when a request is returned. The token comes first, so callers without a valid one get no
    // hint whether a voucher exists.
    if (!server.authorize(r, refusal))
        return std::nullopt;
    const QVariantMap body = r.json();
    ReservationRequest req;
    req.code = body.value(QStringLiteral("code")).toString().trimmed();
    const auto sessionId = SaleStore::positiveInteger(body.value(QStringLiteral("session_id")));
    const auto machineId = SaleStore::positiveInteger(body.value(QStringLiteral("machine_id")));
    const auto userId = SaleStore::positiveInteger(body.value(QStringLiteral("user_id")));
    // user_id is demanded for a release too, although only session and machine decide who holds
    // the voucher.
    if (req.code.trimmed().isEmpty() || !sessionId || !machineId || !userId) {
        *refusal = SaleStore::refusal(422, kMessage,
                                      QStringLiteral("code, session_id, machine_id dan user_id wajib diisi"));
        return std::nullopt;
    }
    req.sessionId = int(*sessionId);
    req.machineId = int(*machineId);
    req.userId = int(*userId);
    *index = SaleStore::indexOf(SaleStore::records(server, kVouchers), QStringLiteral("code"), req.code);
    if (*index < 0) {
        *refusal = SaleStore::refusal(404, kMessage, QStringLiteral("Voucher tidak ditemukan"));
        return std::nullopt;
    }
    return req;
}

Reply reserveVoucher(Server &server, const Request &r)
{
    Reply refused;
    int index = -1;
    const std::optional<ReservationRequest> req = readRequest(server, r, &refused, &index);
    if (!req)
        return refused;

    // The session named in the request must be the one open on that machine, so an id left over
    // from a closed session is refused.
    const std::optional<QJsonObject> session = openSessionForMachine(server, req->machineId);
    if (!session || session->value(QStringLiteral("id")).toInt() != req->sessionId)
        return SaleStore::refusal(400, kMessage, QStringLiteral("Sesi kasir tidak aktif"));

    // The index was found in an earlier read of this section, so it fits only while the order of
    // the records is unchanged.
    QJsonArray vouchers = SaleStore::records(server, kVouchers);
    QJsonObject voucher = vouchers.at(index).toObject();
    if (!voucher.value(QStringLiteral("active")).toBool())
        return SaleStore::refusal(400, kMessage, QStringLiteral("Voucher tidak aktif"));
    if (isExpired(server, voucher))
        return SaleStore::refusal(400, kMessage, QStringLiteral("Voucher sudah kedaluwarsa"));
    if (isUsed(voucher))
        return SaleStore::refusal(400, kMessage, QStringLiteral("Voucher sudah digunakan"));
    // A missing balance, or one stored as text, reads as 0 and is refused as well.
    if (!(voucher.value(QStringLiteral("balance")).toDouble() > 0))
        return SaleStore::refusal(400, kMessage, QStringLiteral("Saldo voucher sudah habis"));
    // The present holder passes this test, so reserving again replaces its own reservation and
    // starts the timeout afresh. Anyone else is told which machine has the voucher.
    if (reservationActive(server, voucher) && !heldBy(voucher, req->sessionId, req->machineId)) {
        return SaleStore::refusal(409, kMessage,
                                  QStringLiteral("Voucher sedang dipakai di %1")
                                      .arg(voucher.value(kReservation).toObject().value(QStringLiteral("reserved_by"))
                                               .toString()));
    }

    // Traced: no value, text, 0 or -5 give 600 seconds, 90 stays 90, and 100000 becomes 86400.
    const QVariant timeoutValue = r.json().value(QStringLiteral("timeout_seconds"));
    int timeout = SaleStore::isNumber(timeoutValue) ? timeoutValue.toInt() : kDefaultTimeoutSeconds;
    if (timeout <= 0)
        timeout = kDefaultTimeoutSeconds;
    timeout = qMin(timeout, kMaxTimeoutSeconds);

    QJsonObject reservation;
    reservation.insert(QStringLiteral("session_id"), req->sessionId);
    reservation.insert(QStringLiteral("machine_id"), req->machineId);
    reservation.insert(QStringLiteral("user_id"), req->userId);
    reservation.insert(QStringLiteral("cart_identifier"), r.json().value(QStringLiteral("cart_identifier")).toString());
    // The label is stored as it is now; renaming the machine later does not change a running
    // reservation.
    reservation.insert(QStringLiteral("reserved_by"), machineLabel(server, req->machineId));
    // Written as UTC, so reservationActive() reads back the same instant whatever the local time
    // zone.
    reservation.insert(QStringLiteral("reserved_until"),
                       server.now().toUTC().addSecs(timeout).toString(Qt::ISODateWithMs));
    voucher.insert(kReservation, reservation);
    vouchers.replace(index, voucher);
    SaleStore::setRecords(server, kVouchers, vouchers);

    QJsonObject reply;
    reply.insert(QStringLiteral("success"), true);
    reply.insert(kMessage, QStringLiteral("Voucher reserved"));
    reply.insert(QStringLiteral("voucher"), publicView(server, voucher));
    return Reply::json(reply);
}

Reply releaseVoucher(Server &server, const Request &r)
{
    Reply refused;
    int index = -1;
    const std::optional<ReservationRequest> req = readRequest(server, r, &refused, &index);
    if (!req)
        return refused;

    QJsonArray vouchers = SaleStore::records(server, kVouchers);
    QJsonObject voucher = vouchers.at(index).toObject();
    // An expired hold is treated like none, so repeating a release also succeeds. Nothing is
    // written in this case, and an expired reservation object stays in the record. Unlike
    // reserving, a release does not ask for an open session.
    if (!reservationActive(server, voucher)) {
        return Reply::json(QJsonObject{{QStringLiteral("success"), true},
                                       {kMessage, QStringLiteral("Voucher was not reserved")}});
    }
    if (!heldBy(voucher, req->sessionId, req->machineId))
        return SaleStore::refusal(409, kMessage, QStringLiteral("Voucher direservasi oleh kasir lain"));

    voucher.remove(kReservation);
    vouchers.replace(index, voucher);
    SaleStore::setRecords(server, kVouchers, vouchers);
    return Reply::json(QJsonObject{{QStringLiteral("success"), true}, {kMessage, QStringLiteral("Voucher released")}});
}

Reply voucherByCode(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    // The code comes from the path and gets the same view as a reservation reply, without
    // member_id and the raw reservation.
    const std::optional<QJsonObject> view = SaleStore::voucherView(server, r.params.value(QStringLiteral("code")));
    if (!view)
        return Reply::detail(404, QStringLiteral("Voucher not found"));
    return Reply::json(*view);
}

} // namespace

std::optional<QJsonObject> SaleStore::voucherView(Server &server, const QString &code)
{
    const QJsonArray vouchers = SaleStore::records(server, kVouchers);
    const int index = SaleStore::indexOf(vouchers, QStringLiteral("code"), code);
    if (index < 0)
        return std::nullopt;
    return publicView(server, vouchers.at(index).toObject());
}

// An empty string means the sale may go ahead; otherwise the text is the reason to refuse. A prior
// reservation is not required, and the holder's own one does not block. The active flag, expiry
// and balance are tested when reserving, not here.
QString SaleStore::voucherRefusalForSale(Server &server, const QString &code, int sessionId, int machineId)
{
    const QJsonArray vouchers = SaleStore::records(server, kVouchers);
    const int index = SaleStore::indexOf(vouchers, QStringLiteral("code"), code);
    if (index < 0)
        return QStringLiteral("Voucher tidak ditemukan");
    const QJsonObject voucher = vouchers.at(index).toObject();
    if (isUsed(voucher))
        return QStringLiteral("Voucher sudah digunakan");
    if (reservationActive(server, voucher) && !heldBy(voucher, sessionId, machineId))
        return QStringLiteral("Voucher direservasi oleh kasir lain");
    return QString();
}

// An unknown code is passed over silently, so check it with voucherRefusalForSale() beforehand.
// The balance is left alone and the amount goes into used_amount. A second call overwrites the
// time, amount and sale id of the first.
void SaleStore::markVoucherUsed(Server &server, const QString &code, double amount, int soldId)
{
    QJsonArray vouchers = SaleStore::records(server, kVouchers);
    const int index = SaleStore::indexOf(vouchers, QStringLiteral("code"), code);
    if (index < 0)
        return;
    QJsonObject voucher = vouchers.at(index).toObject();
    voucher.insert(QStringLiteral("is_used"), true);
    voucher.insert(QStringLiteral("used_at"), server.now().toUTC().toString(Qt::ISODate));
    voucher.insert(QStringLiteral("used_amount"), amount);
    voucher.insert(QStringLiteral("sold_id"), soldId);
    // The sale ends the hold; otherwise the voucher would show as both used and reserved until the
    // timeout.
    voucher.remove(kReservation);
    vouchers.replace(index, voucher);
    SaleStore::setRecords(server, kVouchers, vouchers);
}

void registerVoucherRoutes(Server &server)
{
    Server *s = &server;
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/vouchers/reserve"),
                 [s](const Request &r) { return reserveVoucher(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/vouchers/release"),
                 [s](const Request &r) { return releaseVoucher(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/vouchers/code/{code}"),
                 [s](const Request &r) { return voucherByCode(*s, r); });
}

} // namespace Tillora::DevMiddleware
