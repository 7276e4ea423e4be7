// The session closing report ("Setoran Kasir").
#include "models/session.h"
#include "services/config/settingsservice.h"
#include "services/print/receiptservice.h"
#include "utils/logger.h"
#include "utils/print/escpos.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace Tillora::Services::Print {

using Utils::Print::EscPos;

namespace {

// Stored text wins over the fallback, and an empty string counts as not set.
QString orFallback(const QString &stored, const QString &fallback) { return stored.isEmpty() ? fallback : stored; }

QByteArray line(const QString &text) { return EscPos::text(text) + EscPos::lineFeed(1); }

// "Label       :value", the value cut to what is left of the line.
QString headingLine(const QString &label, const QString &value, int w)
{
    // The label fills 12 columns and the colon takes the 13th, so at w = 48 the value keeps its
    // first 35 characters. The clamp to 0 matters because left() with a negative length returns
    // the whole string.
    return label.leftJustified(12, QLatin1Char(' ')) + QLatin1Char(':') + value.left(qMax(0, w - 13));
}

// "Label ...:amount", the amount at the right edge when the label fits.
QString amountLine(const QString &label, double amount, int w)
{
    const QString text = ReceiptService::formatSignedAmount(amount);
    // At w = 32, "1.234.567" takes 9 columns and the colon 1, so the label is padded to 22.
    // leftJustified() does not cut, so a longer label pushes the amount to the right and no digit
    // is lost.
    return label.leftJustified(qMax(0, w - int(text.size()) - 1), QLatin1Char(' ')) + QLatin1Char(':') + text;
}

// "  Label ... :   25 | 1.234.567"; a label that does not fit runs over.
QString countLine(const QString &label, qint64 count, double amount, int indent, int w)
{
    const QString amountText = ReceiptService::formatSignedAmount(amount);
    const QString countText = QString::number(count);
    // Counts up to 9999 share a four-column field, which keeps the bars of the rows under each
    // other when their amounts are equally wide.
    const int countWidth = qMax(4, int(countText.size()));
    // The 7 covers " : " and " | " plus one spare column. At w = 48 with no indent, count 25 and
    // "1.234.567", the label gets 48 - 4 - 9 - 7 = 28 columns and the row ends at column 47.
    const int labelWidth = w - indent - countWidth - int(amountText.size()) - 7;
    return QString(indent, QLatin1Char(' ')) + label.leftJustified(qMax(1, labelWidth), QLatin1Char(' '))
           + QStringLiteral(" : ") + countText.rightJustified(countWidth, QLatin1Char(' ')) + QStringLiteral(" | ")
           + amountText;
}

} // namespace

QString ReceiptService::formatSignedAmount(double amount)
{
    // Rounds to whole units without an exponent. The sign is taken off first so that the grouping
    // loop counts digits only, and it is put back on return.
    QString digits = QString::number(std::fabs(amount), 'f', 0);
    // Works from the right so that an inserted dot never moves a position still to come: "1234567"
    // gets a dot at 4, then at 1, giving "1.234.567". Three digits or fewer skip the loop.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return amount < 0.0 ? QLatin1Char('-') + digits : digits;
}

// Builds the whole report as one byte array and sends nothing itself. Without settings the result
// is empty, so a caller has to check for that before printing.
QByteArray ReceiptService::generateClosingReceipt(const Models::Session &session,
                                                  const Config::SettingsService *settings)
{
    if (!settings) {
        Utils::Logger::instance()->warning(QStringLiteral("ReceiptService: SettingsService is null for closing receipt"));
        return {};
    }
    const QString companyName = orFallback(settings->getCompanyName(), QObject::tr("CV. Delvantra"));
    const QString branchName = orFallback(settings->getBranchName(), QObject::tr("Venmira Satu"));
    const QString npwp = settings->getCompanyNpwp();
    const QString companyAddress = settings->getCompanyAddress();
    const QString branchAddress = settings->getBranchAddress();
    const QString branchPhone = settings->getBranchPhone();
    const QString subtitle = settings->getAppSubtitle();
    const QString footerText =
        orFallback(settings->getReceiptFooterText(), QObject::tr("Barang dibeli tidak dapat ditukar"));

    ReceiptTemplate t = ReceiptTemplateManager::loadTemplate(settings);
    // The settings' width replaces the one in the loaded template, so the shared header and footer
    // builders work with the same width as the rows laid out here.
    t.charWidth = settings->resolveCharsPerLine();
    const int w = t.charWidth;

    // The report carries the local day on which the session was opened, so one that runs past
    // midnight keeps its first date. Today stands in only when the opening time is not valid.
    const QString date = session.openedAt.isValid()
                             ? session.openedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"))
                             : QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QString unknown = QObject::tr("Unknown");
    const QString cashier = !session.userUsername.isEmpty() ? session.userUsername
                            : !session.userName.isEmpty()   ? session.userName
                                                            : unknown;
    const QString station = orFallback(session.machineName, unknown);

    // Everything whose type is not "cash" in any letter case counts as a bank payment, an empty
    // type included. Cash summaries are left out because the Cash line below prints the closing
    // balance instead; adding both would count cash twice.
    QList<Models::PaymentMethodSummary> banks;
    for (const Models::PaymentMethodSummary &summary : session.paymentSummaries) {
        if (summary.paymentMethodType.compare(QLatin1String("cash"), Qt::CaseInsensitive) != 0)
            banks.append(summary);
    }
    std::sort(banks.begin(), banks.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.paymentMethodName, b.paymentMethodName, Qt::CaseInsensitive) < 0;
    });
    double bankSum = 0.0;
    for (const Models::PaymentMethodSummary &bank : std::as_const(banks))
        bankSum += bank.totalAmount;

    const QByteArray strongRule = EscPos::separator('=', w);
    const QByteArray lightRule = EscPos::separator('-', w);

    QByteArray out = EscPos::init() + EscPos::textNormal();
    out += buildCompanyName(t, companyName, npwp, companyAddress);
    out += buildBranchName(t, branchName, branchAddress, branchPhone);
    out += EscPos::lineFeed(1) + strongRule;

    out += EscPos::alignCenter() + EscPos::textBold(true) + EscPos::textDoubleHeight(true)
           + line(QObject::tr("Setoran Kasir")) + EscPos::textDoubleHeight(false) + EscPos::textBold(false)
           + strongRule + EscPos::alignLeft();

    out += line(headingLine(QObject::tr("Tanggal"), date, w));
    out += line(headingLine(QObject::tr("Versi"), buildVersion(), w));
    out += line(headingLine(QObject::tr("Kasir"), cashier, w));
    out += line(headingLine(QObject::tr("Station"), station, w));
    out += lightRule;

    out += EscPos::textBold(true) + line(QObject::tr("Penjualan :")) + EscPos::textBold(false);
    out += line(countLine(QObject::tr("Total Penjualan"), session.transactionCount, session.transactionTotal, 0, w));
    if (session.hasSalesBreakdown) {
        // A voucher amount without a count still gets its row; the row is dropped only when the
        // count is not positive and the amount is exactly zero.
        if (session.voucherCount > 0 || session.voucherAmount != 0.0)
            out += line(countLine(QObject::tr("Total Voucher"), session.voucherCount, session.voucherAmount, 0, w));
        if (!session.parkirRows.isEmpty()) {
            out += line(QObject::tr("Total Parkir :"));
            // The indent of 2 is taken from the label's share of the row, so these amounts end in
            // the same column as those of the unindented rows.
            for (const Models::ParkirRow &row : session.parkirRows)
                out += line(countLine(QObject::tr("- %1").arg(row.name), row.count, row.amount, 2, w));
        }
    }
    out += lightRule;

    // A session with cash alone has no bank block, while the Cash and Total Payment lines below
    // are always printed.
    if (!banks.isEmpty()) {
        out += EscPos::textBold(true) + line(QObject::tr("Payment Bank :")) + EscPos::textBold(false);
        for (const Models::PaymentMethodSummary &bank : std::as_const(banks))
            out += line(amountLine(bank.paymentMethodName, bank.totalAmount, w));
        out += lightRule;
    }

    out += EscPos::textBold(true) + line(amountLine(QObject::tr("Cash"), session.closingBalance, w))
           + EscPos::textBold(false) + lightRule;
    // Banks of 500.000 and 250.000 with a closing balance of 1.000.000 give 1.750.000 here. The
    // sales total further up plays no part in this sum.
    out += EscPos::textBold(true) + line(amountLine(QObject::tr("Total Payment"), bankSum + session.closingBalance, w))
           + EscPos::textBold(false) + strongRule;

    out += buildStoreSubtitle(t, subtitle);
    out += buildFooter(t, footerText, settings->getEscPosAutoCut(), settings->getEscPosExtraLineFeed());
    return out;
}

} // namespace Tillora::Services::Print
