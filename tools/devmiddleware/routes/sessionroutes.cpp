// Cash sessions per machine: the open session of a machine, one session, the
// close with its figures computed from the recorded sales, and cash movements.
//
// Store sections used: "sessions", "cash_movements", "solds" (written by the
// sale routes), "machines", "users", "payment_methods", "odoo_draft_orders".

#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/routes/salestore.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <cmath>

namespace Tillora::DevMiddleware {

namespace {

// Sales and cash movements are kept apart from the session record and point back to it through
// "session_id", so every figure and list here is found by scanning a whole section and skipping
// rows of other sessions.
const QString SESSIONS = QStringLiteral("sessions");
const QString MOVEMENTS = QStringLiteral("cash_movements");
const QString SOLDS = QStringLiteral("solds");

using SaleStore::nextId;

// Answers an empty object when nothing matches, which callers test with isEmpty(). A missing or
// non-numeric "id" reads as 0, so a lookup of 0 could match a record without an id; sessionOfPath
// keeps 0 away from here for that reason.
QJsonObject findById(const QJsonArray &entries, int id)
{
    for (const QJsonValue &v : entries) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("id")).toInt() == id)
            return o;
    }
    return {};
}

// Update or insert in one: a record with a known id takes the old one's place in the array, an
// unknown id is appended. The create handlers rely on the second case, passing an id fresh from
// nextId; closeSession relies on the first.
void replaceById(Server &server, const QString &name, const QJsonObject &record)
{
    QJsonArray entries = SaleStore::records(server, name);
    const int id = record.value(QStringLiteral("id")).toInt();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toObject().value(QStringLiteral("id")).toInt() == id) {
            entries[i] = record;
            // The array is a copy of the section, so the change is lost unless the whole array is
            // written back.
            server.store().insert(name, entries);
            return;
        }
    }
    entries.append(record);
    server.store().insert(name, entries);
}

// Local wall time with its offset, as the middleware writes its time stamps.
QString now(const Server &server)
{
    // Qt::ISODate prints no offset for a plain local time. Converting to a fixed offset equal to
    // the current one leaves the clock reading as it is and makes the offset appear: 14:30 in a
    // UTC+7 zone becomes "...T14:30:00+07:00".
    const QDateTime local = server.now().toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// A positive whole id from a path segment or query item, else 0.
int positiveId(const QString &text)
{
    // "12" gives 12, while "0", "-3", "abc", an empty text and a number too large for int all give
    // 0. Callers can therefore treat 0 as the one sign of a bad id.
    bool ok = false;
    const int id = text.toInt(&ok);
    return ok && id > 0 ? id : 0;
}

// The session the path names; empty, with a 404 refusal, when there is none.
QJsonObject sessionOfPath(Server &server, const Request &request, Reply *refusal)
{
    // The refusal is written on a miss and left untouched otherwise, so callers must look at the
    // returned object first and send the refusal back when it is empty.
    const int id = positiveId(request.params.value(QStringLiteral("id")));
    const QJsonObject stored = id == 0 ? QJsonObject() : findById(SaleStore::records(server, SESSIONS), id);
    if (stored.isEmpty())
        *refusal = Reply::detail(404, QStringLiteral("Session not found"));
    return stored;
}

// A JSON number, or a text holding one (as a lenient real server would accept).
bool numberOf(const QJsonValue &value, double *out)
{
    // Booleans, null and missing values are refused. On a false return *out may already have been
    // overwritten, so it must not be used then.
    if (value.isDouble()) {
        *out = value.toDouble();
        return std::isfinite(*out);
    }
    if (value.isString()) {
        bool ok = false;
        *out = value.toString().toDouble(&ok);
        return ok && std::isfinite(*out);
    }
    return false;
}

// Either mark is enough: the flag or the type "cash". The empty object of an unknown method id
// gives false.
bool isCashMethod(const QJsonObject &method)
{
    return method.value(QStringLiteral("is_cash_count")).toBool()
        || method.value(QStringLiteral("type")).toString() == QLatin1String("cash");
}

// The cash flag wins over the type text, so a method flagged as cash but typed "bank" is reported
// as "cash". With neither flag nor type, as for an unknown method, the answer is "bank".
QString methodType(const QJsonObject &method)
{
    if (method.value(QStringLiteral("is_cash_count")).toBool())
        return QStringLiteral("cash");
    const QString type = method.value(QStringLiteral("type")).toString();
    return type.isEmpty() ? QStringLiteral("bank") : type;
}

// Cash due is rounded up to Rp 100; the difference is the session's rounding.
double cashRounding(double total)
{
    // A zero total or a refund gets no rounding.
    if (total <= 0)
        return 0;
    // A total of 12345 gives ceil(123.45) * 100 - 12345 = 55. The small 1e-9 absorbs floating
    // point noise: without it, a total of 12300 whose quotient came out a hair above 123 would be
    // rounded up by a full 100.
    return std::ceil(total / 100.0 - 1e-9) * 100.0 - total;
}

// Running sum for one payment method, later turned into one row of "payment_summaries". The name
// and type are set by the first payment seen for the method; later payments change the amount and
// count.
struct MethodTotal
{
    int id = 0;
    QString name;
    QString type;
    double amount = 0;
    qint64 count = 0;
};

// The figures a real middleware reports for a session, from what was recorded in it.
QJsonObject computeFigures(Server &server, const QJsonObject &session)
{
    // Everything is recomputed from the stored records on each call and nothing is saved here.
    // closeSession is what makes a result permanent, by copying it into the session.
    const int sessionId = session.value(QStringLiteral("id")).toInt();
    // Indexed by id because payments are matched to their method many times below. An id that is
    // not in the section yields an empty object, so its payments are still counted, under an empty
    // name.
    QHash<int, QJsonObject> methods;
    for (const QJsonValue &v : SaleStore::records(server, QStringLiteral("payment_methods"))) {
        const QJsonObject m = v.toObject();
        methods.insert(m.value(QStringLiteral("id")).toInt(), m);
    }

    qint64 count = 0;
    double total = 0, rounding = 0, cashTaken = 0, voucherAmount = 0;
    qint64 voucherCount = 0;
    // A QHash has no stable iteration order. The two order lists remember when a method or parking
    // name was first seen, so the rows come out in the order of the sales.
    QList<int> methodOrder;
    QHash<int, MethodTotal> perMethod;
    QList<QString> parkirOrder;
    QHash<QString, QPair<qint64, double>> parkir;

    // Expects the amount that was kept, with change already taken off. The cash flag comes from
    // the caller because a sale or payment line can be marked as cash even when its method record
    // is not; such a payment must still count towards the drawer.
    auto addToMethod = [&](int methodId, double amount, bool cash) {
        if (!perMethod.contains(methodId)) {
            const QJsonObject m = methods.value(methodId);
            MethodTotal t;
            t.id = methodId;
            t.name = m.value(QStringLiteral("name")).toString();
            t.type = cash ? QStringLiteral("cash") : methodType(m);
            perMethod.insert(methodId, t);
            methodOrder.append(methodId);
        }
        MethodTotal &t = perMethod[methodId];
        t.amount += amount;
        // Counts payments, not sales: a sale paid with two lines of the same method adds 2 here
        // but 1 to the session's "transaction_count".
        t.count += 1;
        if (cash)
            cashTaken += amount;
    };

    for (const QJsonValue &v : SaleStore::records(server, SOLDS)) {
        const QJsonObject sale = v.toObject();
        if (sale.value(QStringLiteral("session_id")).toInt() != sessionId)
            continue;
        ++count;
        const double saleTotal = sale.value(QStringLiteral("total")).toDouble();
        // The sales total stays free of cash rounding, which is summed on its own in
        // "total_rounding".
        total += saleTotal;

        const QJsonArray lines = sale.value(QStringLiteral("payment_lines")).toArray();
        // A sale without payment lines is taken as paid in full with its single method. It counts
        // as cash when "payment_type" is 1 or the method itself is a cash method.
        if (lines.isEmpty()) {
            const int methodId = sale.value(QStringLiteral("payment_method_id")).toInt();
            const bool cash = sale.value(QStringLiteral("payment_type")).toInt() == 1
                || isCashMethod(methods.value(methodId));
            // For a cash sale of 12345, r is 55: the method and the drawer receive 12400, the
            // sales total 12345 and the rounding 55. Any other method receives exactly 12345.
            const double r = cash ? cashRounding(saleTotal) : 0;
            rounding += r;
            addToMethod(methodId, saleTotal + r, cash); // the change went back to the shopper
        } else {
            // The lines hold what was handed over, so the excess over the sale total has to be
            // known before any line is booked. That is why the lines are walked twice.
            double paid = 0;
            for (const QJsonValue &l : lines)
                paid += l.toObject().value(QStringLiteral("amount")).toDouble();
            double change = std::max(0.0, paid - saleTotal);
            for (const QJsonValue &l : lines) {
                const QJsonObject line = l.toObject();
                const int methodId = line.value(QStringLiteral("payment_method_id")).toInt();
                double amount = line.value(QStringLiteral("amount")).toDouble();
                const bool cash = line.value(QStringLiteral("is_cash_count")).toBool()
                    || isCashMethod(methods.value(methodId));
                // Change is taken from cash lines, in order, until it is used up. A sale of 75000
                // paid with 50000 by card and 50000 in cash has a change of 25000: the card keeps
                // 50000 and the cash line is booked as 25000. Without a cash line the excess stays
                // with the method that paid it.
                if (cash && change > 0) {
                    const double back = std::min(change, amount);
                    amount -= back;
                    change -= back;
                }
                // A voucher tender is known by its own "voucher_code" or by the type of its
                // method. It goes into the voucher figures and, through addToMethod below, into
                // its method's row as well, so the two must not be added together.
                const bool voucher = line.contains(QStringLiteral("voucher_code"))
                    || methods.value(methodId).value(QStringLiteral("type")).toString() == QLatin1String("voucher");
                if (voucher) {
                    ++voucherCount;
                    voucherAmount += amount;
                }
                addToMethod(methodId, amount, cash);
            }
        }

        for (const QJsonValue &i : sale.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = i.toObject();
            const QString name = item.value(QStringLiteral("name")).toString();
            const QString barcode = item.value(QStringLiteral("barcode")).toString();
            // A voucher taken as a cart line ("VOUCHER_<code>_...", negative) pays like a voucher tender.
            const double value = item.value(item.contains(QStringLiteral("final")) ? QStringLiteral("final")
                                                                                     : QStringLiteral("total"))
                                     .toDouble();
            // The value is negative, so subtracting it raises the voucher amount: a line of -20000
            // adds 20000. Such a voucher has no payment line of its own and gets no row in
            // "payment_summaries". The continue keeps it out of the parking rows.
            if (barcode.startsWith(QLatin1String("VOUCHER_")) && value < 0) {
                ++voucherCount;
                voucherAmount -= value;
                continue;
            }
            // The text is looked for in the name or the barcode, in any letter case. Rows are then
            // grouped by the exact name, so "Parkir Motor" and "PARKIR MOTOR" stay two rows.
            if (!name.contains(QLatin1String("parkir"), Qt::CaseInsensitive)
                && !barcode.contains(QLatin1String("parkir"), Qt::CaseInsensitive))
                continue;
            if (!parkir.contains(name))
                parkirOrder.append(name);
            // Indexing creates a row of zeros for a new name, so the name has to be put into
            // parkirOrder before this line; afterwards contains() would already be true.
            auto &row = parkir[name];
            row.first += static_cast<qint64>(item.value(QStringLiteral("count")).toDouble());
            row.second += item.value(QStringLiteral("final")).toDouble();
        }
    }

    double cashIn = 0, cashOut = 0;
    for (const QJsonValue &v : SaleStore::records(server, MOVEMENTS)) {
        const QJsonObject m = v.toObject();
        if (m.value(QStringLiteral("session_id")).toInt() != sessionId)
            continue;
        // Anything that is not "in" is counted as cash going out. createCashMovement lets just
        // "in" and "out" through, which keeps this two-way split valid.
        if (m.value(QStringLiteral("type")).toString() == QLatin1String("in"))
            cashIn += m.value(QStringLiteral("amount")).toDouble();
        else
            cashOut += m.value(QStringLiteral("amount")).toDouble();
    }

    QJsonArray summaries;
    for (int id : methodOrder) {
        const MethodTotal &t = perMethod[id];
        summaries.append(QJsonObject{{QStringLiteral("payment_method_id"), t.id},
                                     {QStringLiteral("payment_method_name"), t.name},
                                     {QStringLiteral("payment_method_type"), t.type},
                                     {QStringLiteral("total_amount"), t.amount},
                                     {QStringLiteral("transaction_count"), t.count}});
    }
    QJsonArray parkirRows;
    for (const QString &name : parkirOrder) {
        parkirRows.append(QJsonObject{{QStringLiteral("name"), name},
                                      {QStringLiteral("count"), parkir[name].first},
                                      {QStringLiteral("amount"), parkir[name].second}});
    }

    // An opening balance of 500000, cash sales of 12400, 100000 paid in and 50000 paid out make a
    // "theoretical_revenue" of 562400. Card and other non-cash payments have no part in it.
    const double opening = session.value(QStringLiteral("opening_balance")).toDouble();
    // These keys are copied as they are into the session by both sessionView and closeSession. A
    // key added here shows up in both places and would overwrite a session field of the same name.
    return QJsonObject{
        {QStringLiteral("transaction_count"), count},
        {QStringLiteral("transaction_total"), total},
        {QStringLiteral("total_rounding"), rounding},
        // the cash that should be in the drawer
        {QStringLiteral("theoretical_revenue"), opening + cashTaken + cashIn - cashOut},
        {QStringLiteral("payment_summaries"), summaries},
        {QStringLiteral("sales_breakdown"),
         QJsonObject{{QStringLiteral("total_count"), count},
                     {QStringLiteral("total_amount"), total},
                     {QStringLiteral("voucher_count"), voucherCount},
                     {QStringLiteral("voucher_amount"), voucherAmount},
                     {QStringLiteral("parkir"), parkirRows}}},
    };
}

// The session as the middleware answers it: names joined in; an open session's
// figures computed now, a closed one's as frozen at its close.
QJsonObject sessionView(Server &server, const QJsonObject &stored)
{
    // Works on a copy, so the joined names and live figures reach the answer without being stored.
    QJsonObject view = stored;
    const QJsonObject machine = findById(SaleStore::records(server, QStringLiteral("machines")),
                                         stored.value(QStringLiteral("machine_id")).toInt());
    const QJsonObject user = findById(SaleStore::records(server, QStringLiteral("users")),
                                      stored.value(QStringLiteral("user_id")).toInt());
    // A name already stored in the session wins over the joined one. When the machine or user is
    // not found, the key is still present, holding an empty text.
    auto fillIn = [&view](const QString &key, const QJsonValue &value) {
        if (view.value(key).toString().isEmpty())
            view.insert(key, value.toString());
    };
    fillIn(QStringLiteral("machine_name"), machine.value(QStringLiteral("name")));
    fillIn(QStringLiteral("user_name"), user.value(QStringLiteral("name")));
    fillIn(QStringLiteral("user_username"), user.value(QStringLiteral("username")));
    if (!view.contains(QStringLiteral("closed_at")))
        view.insert(QStringLiteral("closed_at"), QJsonValue::Null);
    // Status 0 means open, and a missing status reads as 0 too. For a closed session the saved
    // figures are left alone, so sales or movements recorded later do not alter them.
    if (stored.value(QStringLiteral("status")).toInt() == 0) {
        const QJsonObject figures = computeFigures(server, stored);
        for (auto it = figures.begin(); it != figures.end(); ++it)
            view.insert(it.key(), it.value());
    }
    return view;
}

Reply jsonObject(const QJsonObject &o, int status = 200) { return Reply::json(o.toVariantMap(), status); }

Reply currentSession(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    // A missing query item reads as an empty text and so ends in the same 422 as a malformed one.
    const int machineId = positiveId(request.query.queryItemValue(QStringLiteral("machine_id")));
    if (machineId == 0)
        return Reply::detail(422, QStringLiteral("machine_id must be a positive integer"));
    const auto open = openSessionForMachine(server, machineId);
    if (!open)
        return Reply::detail(404, QStringLiteral("No open session found for this machine"));
    return jsonObject(sessionView(server, *open));
}

Reply sessionById(Server &server, const Request &request)
{
    // "current" also fits the {id} pattern. It is handed over before the id is parsed, since
    // sessionOfPath would turn it into 0 and answer 404.
    if (request.params.value(QStringLiteral("id")) == QLatin1String("current"))
        return currentSession(server, request);
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    const QJsonObject stored = sessionOfPath(server, request, &refusal);
    if (stored.isEmpty())
        return refusal;
    return jsonObject(sessionView(server, stored));
}

Reply createSession(Server &server, const Request &request)
{
    Reply refusal;
    const auto user = server.authorize(request, &refusal);
    if (!user)
        return refusal;
    const QJsonObject body = QJsonObject::fromVariantMap(request.json());
    // QJsonValue::toInt gives 0 for anything but a whole JSON number, so "3" and 2.5 are refused
    // just below. The balance is read more leniently, through numberOf, and may be a text.
    const int machineId = body.value(QStringLiteral("machine_id")).toInt();
    double opening = 0;
    if (machineId <= 0)
        return Reply::detail(422, QStringLiteral("machine_id must be a positive integer"));
    if (!numberOf(body.value(QStringLiteral("opening_balance")), &opening) || opening < 0)
        return Reply::detail(422, QStringLiteral("opening_balance must be a number not below 0"));
    if (findById(SaleStore::records(server, QStringLiteral("machines")), machineId).isEmpty())
        return Reply::detail(404, QStringLiteral("Machine not found"));
    // Keeps a machine to one open session, which is what lets currentSession look a session up by
    // machine alone. The check has to come before the new record is stored.
    if (openSessionForMachine(server, machineId))
        return Reply::detail(400, QStringLiteral("Machine already has an open session"));

    // The id is one above the highest stored, starting at 1. The user is the one who was
    // authorized, not one named in the body.
    QJsonObject session{{QStringLiteral("id"), nextId(SaleStore::records(server, SESSIONS))},
                        {QStringLiteral("machine_id"), machineId},
                        {QStringLiteral("user_id"), user->value(QStringLiteral("id")).toInt()},
                        {QStringLiteral("opened_at"), now(server)},
                        {QStringLiteral("opening_balance"), opening},
                        {QStringLiteral("closed_at"), QJsonValue::Null},
                        {QStringLiteral("closing_balance"), QJsonValue::Null},
                        {QStringLiteral("notes"), body.value(QStringLiteral("notes")).toString()},
                        {QStringLiteral("status"), 0},
                        {QStringLiteral("synced_to_odoo"), false}};
    replaceById(server, SESSIONS, session);
    return jsonObject(sessionView(server, session));
}

Reply closeSession(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    QJsonObject session = sessionOfPath(server, request, &refusal);
    if (session.isEmpty())
        return refusal;
    // A second close would recompute and overwrite the figures frozen by the first.
    if (session.value(QStringLiteral("status")).toInt() != 0)
        return Reply::detail(400, QStringLiteral("Session is already closed"));
    const QJsonObject body = QJsonObject::fromVariantMap(request.json());
    double closing = 0;
    // The counted cash is stored as given and is not compared with "theoretical_revenue", so a
    // difference does not stop the close.
    if (!numberOf(body.value(QStringLiteral("closing_balance")), &closing))
        return Reply::detail(422, QStringLiteral("closing_balance must be a number"));

    // Freeze the figures at the moment of closing.
    const QJsonObject figures = computeFigures(server, session);
    for (auto it = figures.begin(); it != figures.end(); ++it)
        session.insert(it.key(), it.value());
    session.insert(QStringLiteral("closing_balance"), closing);
    // Notes from the opening survive unless the body brings its own; an empty text in the body
    // clears them.
    if (body.contains(QStringLiteral("notes")))
        session.insert(QStringLiteral("notes"), body.value(QStringLiteral("notes")).toString());
    session.insert(QStringLiteral("closed_at"), now(server));
    session.insert(QStringLiteral("status"), 1);
    // Up to here just the local copy was changed, so a refusal above leaves the stored session
    // open and untouched. With status 1 saved, sessionView stops recomputing the figures.
    replaceById(server, SESSIONS, session);
    return jsonObject(sessionView(server, session));
}

Reply createCashMovement(Server &server, const Request &request)
{
    Reply refusal;
    const auto user = server.authorize(request, &refusal);
    if (!user)
        return refusal;
    const QJsonObject session = sessionOfPath(server, request, &refusal);
    if (session.isEmpty())
        return refusal;
    const int id = session.value(QStringLiteral("id")).toInt();
    if (session.value(QStringLiteral("status")).toInt() != 0)
        return Reply::detail(400, QStringLiteral("Session is closed"));
    const QJsonObject body = QJsonObject::fromVariantMap(request.json());
    const QString type = body.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("in") && type != QLatin1String("out"))
        return Reply::detail(422, QStringLiteral("type must be 'in' or 'out'"));
    double amount = 0;
    // The direction lives in "type" alone and the amount is kept above 0, because computeFigures
    // adds or subtracts it by type. A negative amount would turn an "in" into an "out".
    if (!numberOf(body.value(QStringLiteral("amount")), &amount) || amount <= 0)
        return Reply::detail(422, QStringLiteral("amount must be greater than 0"));

    // Slip numbers run per session: "CM-<session>-<n>".
    int inSession = 0;
    // Counting the rows gives the next number only as long as movements are appended and not
    // removed; removing one would cause a slip number to be handed out again.
    for (const QJsonValue &v : SaleStore::records(server, MOVEMENTS)) {
        if (v.toObject().value(QStringLiteral("session_id")).toInt() == id)
            ++inSession;
    }
    // The third movement of session 7 gets "CM-7-0003". The padding is a minimum width, so numbers
    // above 9999 simply grow longer.
    const QString receiptNumber =
        QStringLiteral("CM-%1-%2").arg(id).arg(inSession + 1, 4, 10, QLatin1Char('0'));
    // The id runs over the movements of all sessions, unlike the slip number.
    const QJsonObject movement{{QStringLiteral("id"), nextId(SaleStore::records(server, MOVEMENTS))},
                               {QStringLiteral("receipt_number"), receiptNumber},
                               {QStringLiteral("session_id"), id},
                               {QStringLiteral("type"), type},
                               {QStringLiteral("amount"), amount},
                               {QStringLiteral("reason"), body.value(QStringLiteral("reason")).toString()},
                               {QStringLiteral("user_id"), user->value(QStringLiteral("id")).toInt()},
                               {QStringLiteral("created_at"), now(server)}};
    replaceById(server, MOVEMENTS, movement);
    return jsonObject(movement);
}

Reply listCashMovements(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    const QJsonObject session = sessionOfPath(server, request, &refusal);
    if (session.isEmpty())
        return refusal;
    const int id = session.value(QStringLiteral("id")).toInt();
    QVariantList movements;
    // Movements are appended when created, so they are listed oldest first. Closed sessions can be
    // listed too, and a session without movements gives an empty array.
    for (const QJsonValue &v : SaleStore::records(server, MOVEMENTS)) {
        if (v.toObject().value(QStringLiteral("session_id")).toInt() == id)
            movements.append(v.toObject().toVariantMap());
    }
    return Reply::jsonArray(movements);
}

// Orders of the session still open in the ERP; the close is blocked while there are any.
Reply draftOrders(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    const QJsonObject session = sessionOfPath(server, request, &refusal);
    if (session.isEmpty())
        return refusal;
    const int id = session.value(QStringLiteral("id")).toInt();
    QJsonArray orders;
    for (const QJsonValue &v : SaleStore::records(server, QStringLiteral("odoo_draft_orders"))) {
        // A copy of the stored order, so removing "session_id" below trims the answer and leaves
        // the store as it was; the next request still needs that key to find the order.
        QJsonObject order = v.toObject();
        if (order.value(QStringLiteral("session_id")).toInt() != id)
            continue;
        order.remove(QStringLiteral("session_id"));
        orders.append(order);
    }
    return jsonObject(QJsonObject{{QStringLiteral("count"), orders.size()}, {QStringLiteral("orders"), orders}});
}

} // namespace

void registerSessionRoutes(Server &server)
{
    // The handlers keep this pointer and use it on every request, so the server must outlive its
    // routes and must not be moved.
    Server *s = &server;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/current"),
                 [s](const Request &r) { return currentSession(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions"),
                 [s](const Request &r) { return createSession(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/{id}"),
                 [s](const Request &r) { return sessionById(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/{id}/close"),
                 [s](const Request &r) { return closeSession(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/{id}/cash-movements"),
                 [s](const Request &r) { return createCashMovement(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/{id}/cash-movements"),
                 [s](const Request &r) { return listCashMovements(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/{id}/odoo-draft-orders"),
                 [s](const Request &r) { return draftOrders(*s, r); });
}

} // namespace Tillora::DevMiddleware
