#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>

namespace Tillora::Services::Config {
class SettingsService;
}

namespace Tillora::Services::Print {

// The sale receipt's layout: 33 named sections (each with a switch, a sort
// order, a condition over the receipt context, alignment, print styles and a
// line format with "{placeholders}") and five receipt-wide values. A plain
// value: every document reads a fresh copy through ReceiptTemplateManager.
//
// Easy to get wrong: the JSON reader follows Qt's typing strictly (3.5 or "3"
// is not an int, 0 is not false) and keeps the middleware's quirks, which its
// templates may rely on: a present but unusable "lineFeedBeforeCut" reads 8,
// while a missing one keeps 2; a stored section replaces the whole default
// section, not only the keys it names.
class ReceiptTemplate
{
public:
    struct Section
    {
        bool enabled = true;
        int order = 0;
        QString condition;
        QString align = QStringLiteral("left");
        bool doubleHeight = false;
        bool doubleWidth = false;
        bool bold = false;
        QString format;
        QStringList items;
        bool isTable = false;
        QStringList columns;
        QList<int> columnWidths;
        QStringList columnAligns;

        bool operator==(const Section &o) const;
        bool operator!=(const Section &o) const { return !(*this == o); }
    };

    Section header;
    Section companyName;
    Section branchName;
    Section storeName;
    Section storeSubtitle;
    Section dateTime;
    Section transactionInfo;
    Section itemsHeader;
    Section itemLine;
    Section itemNote;
    Section separator;
    Section subtotal;
    Section dpp;
    Section tax;
    Section additionalCharge;
    Section total;
    Section savings;
    Section payment;
    Section paymentMethodName;
    Section rounding;
    Section change;
    Section cardNumber;
    Section rrn;
    Section customerInfo;
    Section customerNumber;
    Section customerName;
    Section customerReward;
    Section memberPointsEarned;
    Section memberPointsTotal;
    Section footerSeparator;
    Section footer;
    Section itemsTable;
    Section itemsTableHeader;

    int charWidth = 48;
    int lineFeedBeforeCut = 2;
    QString separatorChar = QStringLiteral("=");
    QString itemSeparatorChar = QStringLiteral("-");
    bool useCompressedItemFont = false;

    // Every section with its JSON name, in record order (the JSON reader and
    // writer walk it; consumers use the members by name).
    struct SectionName
    {
        const char *name;
        Section ReceiptTemplate::*member;
    };
    static constexpr int SectionCount = 33;
    static const std::array<SectionName, SectionCount> &sections();

    ReceiptTemplate() = default;
    static ReceiptTemplate getDefault();

    static ReceiptTemplate fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    static Section loadSection(const QJsonObject &object);
    static QJsonObject saveSection(const Section &section);

    // True when the condition holds in the receipt context. Empty: true.
    // Operators: one leading "!" negating everything after it, "&&" (split
    // first), "||", "==", "!=", ">", "<"; no parentheses, no ">=" or "<=".
    bool evaluateCondition(const QString &condition, const QVariantMap &context) const;

    // Returns its argument unchanged (money is formatted by ReceiptService).
    QString formatCurrency(const QString &text) const;

    bool operator==(const ReceiptTemplate &o) const;
    bool operator!=(const ReceiptTemplate &o) const { return !(*this == o); }
};

// Reads and writes the stored template ("settings/receipt_template", compact
// JSON) through the process-wide ConfigManager's store. Nothing is cached: a
// template stored by the application core is in force from the next load.
class ReceiptTemplateManager final
{
public:
    ReceiptTemplateManager() = delete;

    // Never fails: an unusable stored text gives the default layout (with a
    // warning, except for an empty text). The service is only tested for null.
    static ReceiptTemplate loadTemplate(const Services::Config::SettingsService *settingsService);
    static void saveTemplate(const ReceiptTemplate &receiptTemplate,
                             const Services::Config::SettingsService *settingsService);
    static void resetToDefault(const Services::Config::SettingsService *settingsService);
};

} // namespace Tillora::Services::Print
