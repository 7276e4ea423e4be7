#pragma once

#include "services/print/receipttemplate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Tillora::Services::Print {

// Builds the ESC/POS byte streams of receipts and slips. Stateless: every
// function is static and returns bytes or text; nothing reads settings, logs
// or fails. This part holds the text helpers the documents are made of.
//
// Widths are counted in UTF-16 code units of the text, never in bytes. Money
// is never printed with a minus sign: an amount below zero goes in
// parentheses, and minus zero counts as not negative.
class ReceiptService final : public QObject
{
    Q_OBJECT
public:
    explicit ReceiptService(QObject *parent = nullptr);

    // "Rp 1.234", "(Rp 1.234)"; rounded to whole Rupiah, halves away from zero.
    static QString formatCurrency(double amount);
    // The same without "Rp ": "1.234", "(1.234)".
    static QString formatPrice(double amount);
    // "2", "-3"; fractions in general notation with 12 significant digits.
    static QString formatQty(double quantity);

    // The text, or its first maxLength - 3 characters and "..."; below a limit
    // of 3 just the first maxLength characters (nothing for 0 or less).
    static QString truncate(const QString &text, int maxLength);
    // Exactly width characters ("right", "center", anything else left; a
    // longer text is cut first); empty for a width of 0 or less.
    static QString formatCell(const QString &text, int width, const QString &alignment);
    // One table line: cells in their widths, one space apart, then a line feed.
    static QByteArray renderTableRow(const QStringList &cells, const QList<int> &widths,
                                     const QStringList &alignments);
    static QByteArray renderTableHeader(const QStringList &cells, const QList<int> &widths,
                                        const QStringList &alignments);
    // Default widths of the items table for the number of columns; with 4 or
    // 5 columns the widths plus the spaces between them add up to lineWidth.
    static QList<int> calculateColumnWidths(const QStringList &columns, int lineWidth);
    static QStringList wordWrap(const QString &text, int width);
    static QByteArray renderSeparatorLine(int width);

    // Alignment, bold, double height and double width of the section around
    // one line. The alignment stays in force afterwards.
    static QByteArray applySectionFormatting(const ReceiptTemplate::Section &section, const QString &text);
    // Fills "{key}" from the context (int and double as grouped Rupiah
    // without "Rp "), then widens the first "{spaces}" so the line is
    // lineWidth characters long. Unknown keys stay as written.
    static QString replacePlaceholders(const QString &format, const QVariantMap &context, int lineWidth);
};

// The payment-method name as printed: "Cash" in any case becomes "Tunai"
// (translatable); every other name is printed as it is.
QString localizeCashLabel(const QString &name);

} // namespace Tillora::Services::Print
