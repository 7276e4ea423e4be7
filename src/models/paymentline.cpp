/*
 * Classifies one tender as cash, bank or voucher and converts it to and from its map form. The
 * three tests look at different fields and can overlap, so one line may answer true to more than
 * one of them. toVariantMap leaves out empty voucher and terminal details, which fromVariantMap
 * then reads back as empty. Payment type and uuid instead keep the struct's defaults when their
 * keys are missing.
 */
#include "models/paymentline.h"

#include <QUuid>

namespace Tillora::Models {

// The uuid is no argument: the member's initializer draws a fresh one for each line built here.
PaymentLine::PaymentLine(int methodId, const QString &methodName, const QString &type, double lineAmount,
                         bool cashCount)
    : paymentMethodId(methodId), paymentMethodName(methodName), paymentType(type), amount(lineAmount),
      isCashCount(cashCount)
{
}

QString PaymentLine::newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Either sign is enough, so a line of type "bank" with isCashCount set is both cash and bank.
bool PaymentLine::isCash() const
{
    return isCashCount || paymentType == QLatin1String("cash");
}

bool PaymentLine::isBank() const
{
    return paymentType == QLatin1String("bank");
}

// A code makes the line a voucher whatever its type says. As the type defaults to "bank", a line
// given only a code also passes isBank.
bool PaymentLine::isVoucher() const
{
    return !voucherCode.isEmpty() || paymentType == QLatin1String("voucher");
}

namespace {

// Leaves the key out altogether for an empty value, so a reader can use contains() to see whether
// the detail is there.
void insertIfSet(QVariantMap &map, const char *key, const QString &value)
{
    if (!value.isEmpty())
        map.insert(QLatin1String(key), value);
}

} // namespace

QVariantMap PaymentLine::toVariantMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("payment_method_id"), paymentMethodId);
    map.insert(QStringLiteral("payment_method_name"), paymentMethodName);
    map.insert(QStringLiteral("payment_type"), paymentType);
    map.insert(QStringLiteral("amount"), amount);
    // Card number and response code are written even when empty, unlike the terminal details
    // further down.
    map.insert(QStringLiteral("card_number"), cardNumber);
    map.insert(QStringLiteral("response_code"), responseCode);
    map.insert(QStringLiteral("is_cash_count"), isCashCount);
    map.insert(QStringLiteral("uuid"), uuid);
    // The id travels only with a code: a line with voucherId 7 and no code reads back with
    // voucherId 0.
    if (!voucherCode.isEmpty()) {
        map.insert(QStringLiteral("voucher_code"), voucherCode);
        map.insert(QStringLiteral("voucher_id"), voucherId);
    }
    insertIfSet(map, "approval_code", approvalCode);
    insertIfSet(map, "rrn", rrn);
    insertIfSet(map, "cardholder_name", cardholderName);
    insertIfSet(map, "issuer_id", issuerId);
    insertIfSet(map, "terminal_id", terminalId);
    insertIfSet(map, "merchant_id", merchantId);
    insertIfSet(map, "batch_number", batchNumber);
    insertIfSet(map, "trace_number", traceNumber);
    insertIfSet(map, "edc_raw_request", edcRawRequest);
    insertIfSet(map, "edc_raw_response", edcRawResponse);
    insertIfSet(map, "edc_wire_request", edcWireRequest);
    insertIfSet(map, "edc_wire_response", edcWireResponse);
    insertIfSet(map, "edc_ack_from_edc", edcAckFromEdc);
    insertIfSet(map, "edc_ack_from_ecr", edcAckFromEcr);
    return map;
}

PaymentLine PaymentLine::fromVariantMap(const QVariantMap &map)
{
    PaymentLine line;
    // A missing key gives an invalid QVariant, whose text is empty, so absent and empty fields
    // read alike.
    const auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    line.paymentMethodId = map.value(QStringLiteral("payment_method_id")).toInt();
    line.paymentMethodName = text("payment_method_name");
    // Without the key the line stays "bank". A key that is present but empty does overwrite the
    // default, and the line is then no longer a bank line.
    if (map.contains(QStringLiteral("payment_type")))
        line.paymentType = text("payment_type");
    line.amount = map.value(QStringLiteral("amount")).toDouble();
    line.cardNumber = text("card_number");
    line.responseCode = text("response_code");
    line.isCashCount = map.value(QStringLiteral("is_cash_count")).toBool();
    // The stored uuid replaces the one drawn at construction, so the line can still be found by
    // it. A map without one gives a different uuid on every read.
    if (map.contains(QStringLiteral("uuid")))
        line.uuid = text("uuid");
    line.voucherCode = text("voucher_code");
    line.voucherId = map.value(QStringLiteral("voucher_id")).toInt();
    line.serviceFee = map.value(QStringLiteral("service_fee")).toDouble();
    line.approvalCode = text("approval_code");
    line.rrn = text("rrn");
    line.cardholderName = text("cardholder_name");
    line.issuerId = text("issuer_id");
    line.terminalId = text("terminal_id");
    line.merchantId = text("merchant_id");
    line.batchNumber = text("batch_number");
    line.traceNumber = text("trace_number");
    line.edcRawRequest = text("edc_raw_request");
    line.edcRawResponse = text("edc_raw_response");
    line.edcWireRequest = text("edc_wire_request");
    line.edcWireResponse = text("edc_wire_response");
    line.edcAckFromEdc = text("edc_ack_from_edc");
    line.edcAckFromEcr = text("edc_ack_from_ecr");
    return line;
}

} // namespace Tillora::Models
