#include "terminal-sim/familyterminals.h"

#include "ecrlib/bri/brimessage.h"
#include "ecrlib/bsi/bsimessage.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/mandiri/mandirimessage.h"

#include <QDateTime>

namespace TerminalSim {

namespace {

QByteArray number(qint64 value, int width = 0)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

// The code stands right before the first field, without a separator.
QList<QByteArray> withCode(const QByteArray &code, QList<QByteArray> fields)
{
    fields[0].prepend(code);
    return fields;
}

bool approved(const RequestScript &script)
{
    return script.responseCode == QLatin1String("00");
}

// "SUKSES" plus date and time when approved, else "TIDAK SUKSES".
QList<QByteArray> echoFields(const RequestScript &script)
{
    if (!approved(script))
        return {"TIDAK SUKSES"};
    const QDateTime now = QDateTime::currentDateTime();
    return {"SUKSES", now.toString(QStringLiteral("yyyyMMdd")).toLatin1(),
            now.toString(QStringLiteral("HHmmss")).toLatin1(), "", "", ""};
}

} // namespace

QList<QByteArray> FamilyTerminal::cardFields(qint64 amount, const RequestScript &script, int invoice)
{
    const QDateTime now = QDateTime::currentDateTime();
    return {"SIM00001",
            "000100200300400",
            "VISA",
            script.cardNumber.toLatin1(),
            "",
            "",
            "000001",
            number(invoice, 6),
            now.toString(QStringLiteral("yyyyMMdd")).toLatin1(),
            now.toString(QStringLiteral("HHmmss")).toLatin1(),
            number(100000000000LL + invoice, 12),
            approved(script) ? "A1B2C3" : "",
            number(amount),
            "0",
            "0"};
}

QList<QByteArray> FamilyTerminal::qrisFields(qint64 amount, const RequestScript &script, int invoice)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray payer = script.cashierCardNumber.isEmpty() ? "9360000812345678"
                                                                : script.cashierCardNumber.toLatin1();
    return {"SIM00001",
            "000100200300400",
            "QRIS",
            script.cardNumber.toLatin1(),
            "",
            "",
            "",
            number(200000000000LL + invoice, 12),
            now.toString(QStringLiteral("yyyyMMdd")).toLatin1(),
            now.toString(QStringLiteral("HHmmss")).toLatin1(),
            "QRIS CUSTOMER",
            payer,
            approved(script) ? "Q1R2S3" : "",
            number(amount),
            "0",
            "0"};
}

void FamilyTerminal::fillRecord(CommandFrameAnswer &answer, const CommandFrameRequest &request, qint64 amount,
                                bool chargeable, bool carriesCard, const RequestScript &script,
                                QString (*typeName)(char, char)) const
{
    answer.type = request.type;
    answer.subType = request.subType;
    answer.chargeable = chargeable;
    answer.record.type = QString(QLatin1Char(request.type)) + QLatin1Char(request.subType);
    answer.record.typeName = typeName(request.type, request.subType);
    answer.record.amount = amount;
    answer.record.maskedCard = carriesCard ? EcrLib::EcrLogger::maskCardNumber(script.cardNumber) : QString();
}

CommandFrameAnswer FamilyTerminal::earlierSaleAnswer(qint64 amount, const RequestScript &script)
{
    RequestScript earlier = script;
    earlier.responseCode = QStringLiteral("00");
    CommandFrameAnswer answer;
    answer.type = '1';
    answer.subType = '0';
    answer.fields = withCode("00", cardFields(amount, earlier, nextInvoice()));
    return answer;
}

CommandFrameAnswer BsiTerminal::answer(const CommandFrameRequest &request, const RequestScript &script)
{
    using EcrLib::Bsi::BsiRequest;
    CommandFrameAnswer a;
    const QByteArray code = script.responseCode.toLatin1();
    qint64 amount = 0;
    bool charge = false;
    bool card = false;
    switch (request.type) {
    case ';':
        a.fields = {code + echoFields(script).first()};
        break;
    case '3':
        a.fields = {code};
        break;
    case '<':
        if (request.subType == '0') {
            amount = request.data.left(BsiRequest::QrisAmountWidth).toLongLong();
            charge = true;
            if (approved(script))
                m_lastQrisAmount = amount;
        } else {
            amount = m_lastQrisAmount;
        }
        card = true;
        a.fields = withCode(code, qrisFields(amount, script, nextInvoice()));
        break;
    default:
        if (request.type == '1')
            amount = request.data.left(BsiRequest::CardAmountWidth).toLongLong();
        charge = request.type == '1';
        card = true;
        a.fields = withCode(code, cardFields(amount, script, nextInvoice()));
        break;
    }
    fillRecord(a, request, amount, charge, card, script, &EcrLib::Bsi::transactionTypeName);
    return a;
}

CommandFrameAnswer MandiriTerminal::answer(const CommandFrameRequest &request, const RequestScript &script)
{
    using EcrLib::Mandiri::MandiriRequest;
    CommandFrameAnswer a;
    const QByteArray code = script.responseCode.toLatin1();
    qint64 amount = 0;
    bool charge = false;
    bool card = false;
    switch (request.type) {
    case ';':
        a.fields = echoFields(script);
        break;
    case '3':
        a.fields = {code};
        break;
    case '<':
        if (request.subType == '0') {
            amount = request.data.left(MandiriRequest::AmountWidth).toLongLong();
            charge = true;
            if (approved(script))
                m_lastQrisAmount = amount;
        } else {
            amount = m_lastQrisAmount;
        }
        card = true;
        a.fields = withCode(code, qrisFields(amount, script, nextInvoice()).mid(0, 14));
        break;
    default:
        if (request.type == '1')
            amount = request.data.left(MandiriRequest::AmountWidth).toLongLong();
        charge = request.type == '1';
        card = true;
        // Sale answers end with the cardholder's name in one of the last two fields.
        a.fields = withCode(code, cardFields(amount, script, nextInvoice()) + QList<QByteArray>{"", "TEST CARDHOLDER", ""});
        break;
    }
    fillRecord(a, request, amount, charge, card, script, &EcrLib::Mandiri::transactionTypeName);
    return a;
}

CommandFrameAnswer BriTerminal::answer(const CommandFrameRequest &request, const RequestScript &script)
{
    using EcrLib::Bri::BriRequest;
    CommandFrameAnswer a;
    const QByteArray code = script.responseCode.toLatin1();
    qint64 amount = 0;
    bool charge = false;
    bool card = false;
    if (request.type == '3' || (request.type == ';' && (request.subType == '0' || request.subType == '3'))) {
        a.fields = {code};
    } else if (request.type == BriRequest::QrisType) {
        if (request.subType == '8') {
            amount = request.data.left(BriRequest::AmountWidth).toLongLong();
            charge = true;
            if (approved(script))
                m_lastQrisAmount = amount;
        } else {
            amount = m_lastQrisAmount;
        }
        card = true;
        a.fields = withCode(code, qrisFields(amount, script, nextInvoice()));
    } else {
        if (request.type == '1')
            amount = request.data.left(BriRequest::AmountWidth).toLongLong();
        charge = request.type == '1';
        card = true;
        a.fields = withCode(code, cardFields(amount, script, nextInvoice()));
    }
    fillRecord(a, request, amount, charge, card, script, &EcrLib::Bri::transactionTypeName);
    return a;
}

} // namespace TerminalSim
