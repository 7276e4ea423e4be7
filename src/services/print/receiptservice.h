#pragma once

#include "services/print/receipttemplate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace Tillora::Models {
struct Session;
}

namespace Tillora::Services::Config {
class SettingsService;
}

namespace Tillora::Services::Print {

// Builds the ESC/POS byte streams of receipts and slips. Stateless: every
// function is static and returns bytes or text. The text helpers and the
// block builders read no settings, never log and never fail; only the two
// receipt entry points read the store texts and printer settings.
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

    // --- The sale receipt -------------------------------------------------
    // The receipt of a finished sale from the sale ("number", "created_at",
    // "items"), payment and customer maps, laid out by the stored template
    // with the printer's characters per line and compressed-font setting.
    // Empty (and a warning) without a settings service: nothing to print.
    static QByteArray generateReceipt(const QVariantMap &sold, const QVariantMap &payment,
                                      const QVariantMap &customer, const Config::SettingsService *settings,
                                      bool isCopy);
    // The same with the template exactly as given (the settings preview).
    static QByteArray generateReceiptWithTemplate(const QVariantMap &sold, const QVariantMap &payment,
                                                  const QVariantMap &customer, const ReceiptTemplate &receiptTemplate,
                                                  const Config::SettingsService *settings, bool isCopy);
    // The 17 values the section conditions of a sale receipt read.
    static QVariantMap buildContext(const QVariantMap &sold, const QVariantMap &payment, const QVariantMap &customer);

    // The build's version as every document prints it after "v".
    static QString buildVersion();
    // A sale's "created_at" as the receipt and the slips print it
    // ("dd-MM-yyyy HH:mm", local time); now when it is missing or unreadable.
    static QString saleDateTimeText(const QString &createdAt);

    // --- The session closing report and the cash slip ----------------------
    // Whole Rupiah with "." between thousands and a "-" in front of an amount
    // below zero, no "Rp ": "1.234.567", "-50.000"; -0.4 gives "-0".
    static QString formatSignedAmount(double amount);
    // "Setoran Kasir": the closed session's sales, non-cash takings and cash.
    // Empty (and a warning) without a settings service.
    static QByteArray generateClosingReceipt(const Models::Session &session, const Config::SettingsService *settings);

    // --- Slips printed after a sale ---------------------------------------
    // Most parking slips one sale line gives: a mistyped quantity must not
    // hold the checkout for a thousand print jobs.
    static constexpr int MaxParkirSlipsPerSale = 20;
    // One copy of the item map per unit of every line tagged "Parkir" (not
    // reward lines), at most MaxParkirSlipsPerSale in all; a warning names
    // the full count when rows are dropped.
    static QVariantList getParkirItems(const QVariantMap &sold);
    // True when any line, reward lines included, carries the "Parkir" tag.
    static bool soldHasParkirTag(const QVariantMap &sold);
    // One parking slip; empty without a settings service.
    static QByteArray generateParkirReceipt(const QVariantMap &sold, const QVariantMap &parkingRow,
                                            const Config::SettingsService *settings);
    // The free products to collect at Customer Service; empty without a
    // settings service or without bonus items.
    static QByteArray generateBonusClaimSlip(const QVariantMap &sold, const QVariantList &bonusItems,
                                             const Config::SettingsService *settings);

    // Blocks. Each returns its bytes, empty when its section is off or there
    // is nothing to print; none evaluates a section condition (the assembly
    // does). The closing report and the slips reuse the head and the footer.
    static QByteArray buildCompanyName(const ReceiptTemplate &receiptTemplate, const QString &companyName,
                                       const QString &npwp, const QString &companyAddress);
    static QByteArray buildBranchName(const ReceiptTemplate &receiptTemplate, const QString &branchName,
                                      const QString &branchAddress, const QString &branchPhone);
    // Always carries two line feeds between the store name and the date.
    static QByteArray buildHeader(const ReceiptTemplate &receiptTemplate, const QString &storeName,
                                  const QString &dateTime);
    static QByteArray buildStoreSubtitle(const ReceiptTemplate &receiptTemplate, const QString &subtitle);
    static QByteArray buildTransactionInfo(const ReceiptTemplate &receiptTemplate, const QString &dateTime,
                                           const QString &transactionNumber, const QString &cashierName);
    static QByteArray buildItemsList(const ReceiptTemplate &receiptTemplate, const QVariantList &items);
    static QByteArray buildItemsTable(const ReceiptTemplate &receiptTemplate, const QVariantList &items);
    static QByteArray buildTotals(const ReceiptTemplate &receiptTemplate, double subtotal, double dpp, double tax,
                                  bool taxIncluded, double additionalCharge, double total, double savings);
    // Cash (payment type 1) prints the rounding to Rp 100 plus the charge as
    // "Dana Sosial" and the change; card numbers only as "xxxx-" and the last four.
    static QByteArray buildPayment(const ReceiptTemplate &receiptTemplate, const QString &paymentMethodName,
                                   int paymentType, double amountPaid, double total, const QString &cardNumber,
                                   const QString &rrn, double additionalCharge);
    static QByteArray buildMultiPayment(const ReceiptTemplate &receiptTemplate, const QVariantList &paymentLines,
                                        double total, double additionalCharge);
    static QByteArray buildCustomerInfo(const ReceiptTemplate &receiptTemplate, const QVariantMap &customer);
    static QByteArray buildFooterSeparator(const ReceiptTemplate &receiptTemplate);
    // Footer text, the version line and the end of the document (init, feeds
    // and cut, or feeds only without auto-cut).
    static QByteArray buildFooter(const ReceiptTemplate &receiptTemplate, const QString &footerText, bool autoCut,
                                  int extraLineFeeds);
};

// The payment-method name as printed: "Cash" in any case becomes "Tunai"
// (translatable); every other name is printed as it is.
QString localizeCashLabel(const QString &name);

} // namespace Tillora::Services::Print
