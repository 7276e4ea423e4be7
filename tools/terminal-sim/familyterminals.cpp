/*
 * Turns a decoded command-frame request into answer fields and a request record for three banks.
 * answer() sorts the request with kindOf(), takes a charge's amount from chargedAmount(), fills a
 * common field list and passes it through shape() for the bank's own layout. The bank classes
 * override only those steps and the type's name. The one state kept here between requests is the
 * last approved QRIS amount, so a payment must come before the inquiry that reports it.
 */
#include "terminal-sim/familyterminals.h"

#include "ecrlib/bri/brimessage.h"
#include "ecrlib/bsi/bsimessage.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/mandiri/mandirimessage.h"

#include <QDateTime>

namespace TerminalSim {

namespace {

// Pads with zeros on the left and never cuts: number(7, 6) gives "000007", and a value longer than
// the width goes out whole.
QByteArray number(qint64 value, int width = 0)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

// The script's amount text wins and is used exactly as written, even when it is no number.
QByteArray amountOf(qint64 amount, const RequestScript &script)
{
    return script.amountField.isEmpty() ? number(amount) : script.amountField;
}

// Only "00" approves; a blank code made of two spaces counts as declined.
bool approved(const RequestScript &script)
{
    return script.responseCode == QLatin1String("00");
}

QByteArray today()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QByteArray now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("HHmmss")).toLatin1();
}

// Builds 15 fields, which MandiriTerminal::shape() counts on. The code has no separator of its
// own: "00" makes the first field "00SIM00001". Invoice 7 gives "000007" and the reference
// "100000000007". A declined answer keeps its place for the approval code but leaves it empty, so
// later fields do not shift.
QList<QByteArray> cardFields(const QByteArray &code, qint64 amount, const RequestScript &script, int invoice)
{
    return {code + "SIM00001", "000100200300400", "VISA", script.cardNumber.toLatin1(), "", "", "000001",
            number(invoice, 6), today(), now(), number(100000000000LL + invoice, 12),
            approved(script) ? "A1B2C3" : "", amountOf(amount, script), "0", "0"};
}

// Builds 16 fields with the amount as the fourteenth, the last one that Mandiri's shorter answer
// keeps. References start from 200000000000, apart from those of card answers.
QList<QByteArray> qrisFields(const QByteArray &code, qint64 amount, const RequestScript &script, int invoice)
{
    const QByteArray payer =
        script.cashierCardNumber.isEmpty() ? "9360000812345678" : script.cashierCardNumber.toLatin1();
    return {code + "SIM00001", "000100200300400", "QRIS", script.cardNumber.toLatin1(), "", "", "",
            number(200000000000LL + invoice, 12), today(), now(), "QRIS CUSTOMER", payer,
            approved(script) ? "Q1R2S3" : "", amountOf(amount, script), "0", "0"};
}

} // namespace

CommandFrameAnswer FamilyTerminal::answer(const CommandFrameRequest &request, const RequestScript &script)
{
    const QByteArray code = script.responseCode.toLatin1();
    const Kind kind = kindOf(request);
    // An empty optional means the request charges nothing, which differs from a charge of 0.
    const std::optional<qint64> charged = chargedAmount(request);
    qint64 amount = charged.value_or(0);
    // An approved payment is remembered; a declined one answers with its own amount but leaves the
    // remembered one alone. After an approved 50000 and a declined 70000, an inquiry still reports
    // 50000. Before any approved payment it reports 0.
    if (kind == Kind::Qris && charged && approved(script))
        m_lastQrisAmount = amount;
    else if (kind == Kind::Qris && !charged)
        amount = m_lastQrisAmount;

    CommandFrameAnswer a;
    a.type = request.type;
    a.subType = request.subType;
    // Says only that this type of request can charge; ScriptedTerminal::accept() decides whether
    // it did, from the response code and the kind of answer.
    a.chargeable = charged.has_value();
    switch (kind) {
    case Kind::Echo:
        a.fields = approved(script) ? QList<QByteArray>{code + "SUKSES", today(), now(), "", "", ""}
                                    : QList<QByteArray>{code + "TIDAK SUKSES"};
        break;
    case Kind::CodeOnly:
        a.fields = {code};
        break;
    case Kind::Qris:
        a.fields = qrisFields(code, amount, script, nextInvoice());
        break;
    case Kind::Card:
        a.fields = cardFields(code, amount, script, nextInvoice());
        break;
    }
    // Runs after the common fields are complete, because the overrides cut or extend them by
    // position.
    a.fields = shape(kind, a.fields);

    const bool carriesCard = kind == Kind::Qris || kind == Kind::Card;
    a.record.type = QString(QLatin1Char(request.type)) + QLatin1Char(request.subType);
    a.record.typeName = typeName(request.type, request.subType);
    a.record.amount = amount;
    // Only the masked number enters the record, which the request logger prints.
    a.record.maskedCard = carriesCard ? EcrLib::EcrLogger::maskCardNumber(script.cardNumber) : QString();
    return a;
}

// The script is copied so that its decline code or odd amount text, meant for the current request,
// does not leak into the earlier sale. That sale goes out as type '1', sub-type '0', whatever the
// current request is, and still passes through shape() to keep the bank's field count.
CommandFrameAnswer FamilyTerminal::earlierSaleAnswer(qint64 amount, const RequestScript &script)
{
    RequestScript earlier = script;
    earlier.responseCode = QStringLiteral("00");
    earlier.amountField.clear();
    CommandFrameAnswer answer;
    answer.type = '1';
    answer.subType = '0';
    answer.fields = shape(Kind::Card, cardFields("00", amount, earlier, nextInvoice()));
    return answer;
}

FamilyTerminal::Kind FamilyTerminal::kindOf(const CommandFrameRequest &request) const
{
    switch (request.type) {
    case ';':
        return Kind::Echo;
    case '3':
        return Kind::CodeOnly;
    case '<':
        return Kind::Qris;
    default:
        return Kind::Card;
    }
}

// --- BSI -------------------------------------------------------------------------


std::optional<qint64> BsiTerminal::chargedAmount(const CommandFrameRequest &request) const
{
    using EcrLib::Bsi::BsiRequest;
    // Card and QRIS requests have amount fields of different widths at the start of their data.
    // Text that is no number reads as 0 and still counts as a charge.
    if (request.type == '1')
        return request.data.left(BsiRequest::CardAmountWidth).toLongLong();
    if (request.type == '<' && request.subType == '0')
        return request.data.left(BsiRequest::QrisAmountWidth).toLongLong();
    return std::nullopt;
}

QString BsiTerminal::typeName(char type, char subType) const
{
    return EcrLib::Bsi::transactionTypeName(type, subType);
}

// --- Mandiri -----------------------------------------------------------------------

std::optional<qint64> MandiriTerminal::chargedAmount(const CommandFrameRequest &request) const
{
    // One width serves both sales and QRIS payments here, unlike BSI.
    if (request.type == '1' || (request.type == '<' && request.subType == '0'))
        return request.data.left(EcrLib::Mandiri::MandiriRequest::AmountWidth).toLongLong();
    return std::nullopt;
}

QString MandiriTerminal::typeName(char type, char subType) const
{
    return EcrLib::Mandiri::transactionTypeName(type, subType);
}

QList<QByteArray> MandiriTerminal::shape(Kind kind, QList<QByteArray> fields) const
{
    switch (kind) {
    case Kind::Echo:
        // "00SUKSES" becomes "SUKSES". This relies on a code of exactly two characters.
        fields[0].remove(0, 2); // no code in front: the text is the answer
        return fields;
    case Kind::Qris:
        // Drops the last two of the 16 common fields, so the answer ends with the amount.
        return fields.mid(0, 14);
    case Kind::Card:
        // 15 common fields and these three make 18; the name is the seventeenth.
        return fields + QList<QByteArray>{"", "TEST CARDHOLDER", ""};
    case Kind::CodeOnly:
        break;
    }
    return fields;
}

// --- BRI ---------------------------------------------------------------------------

FamilyTerminal::Kind BriTerminal::kindOf(const CommandFrameRequest &request) const
{
    // No branch gives Kind::Echo, so the "SUKSES" text is not used for this bank.
    if (request.type == '3' || (request.type == ';' && (request.subType == '0' || request.subType == '3')))
        return Kind::CodeOnly;
    return request.type == EcrLib::Bri::BriRequest::QrisType ? Kind::Qris : Kind::Card;
}

std::optional<qint64> BriTerminal::chargedAmount(const CommandFrameRequest &request) const
{
    using EcrLib::Bri::BriRequest;
    // Sub-type '8' marks the QRIS payment; any other QRIS sub-type has no charge, and answer()
    // then reports the last approved amount.
    if (request.type == '1' || (request.type == BriRequest::QrisType && request.subType == '8'))
        return request.data.left(BriRequest::AmountWidth).toLongLong();
    return std::nullopt;
}

QString BriTerminal::typeName(char type, char subType) const
{
    return EcrLib::Bri::transactionTypeName(type, subType);
}

} // namespace TerminalSim
