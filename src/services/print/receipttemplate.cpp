/*
 * Describes how a sale receipt is laid out, converts that layout to and from JSON, and decides
 * whether a section's condition holds for a given receipt. A single table pairs each JSON section
 * name with its member, and reading, writing and comparing walk it. Loading begins with the
 * built-in layout and lays the stored keys over it, so a partial or unusable text still gives a
 * complete template. Saving goes the other way, through the same key names, into the settings
 * store. The condition evaluator stands apart from this path: it works from its arguments alone.
 */
#include "services/print/receipttemplate.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "utils/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaType>

#include <algorithm>

namespace Tillora::Services::Print {

using Utils::Logger;

namespace {

// Reader and writer share these spellings. Renaming one makes templates already stored lose that
// value without a warning, because a key that is not found just leaves the field at its default.
const QString KeyEnabled = QStringLiteral("enabled");
const QString KeyOrder = QStringLiteral("order");
const QString KeyCondition = QStringLiteral("condition");
const QString KeyAlign = QStringLiteral("align");
const QString KeyDoubleHeight = QStringLiteral("doubleHeight");
const QString KeyDoubleWidth = QStringLiteral("doubleWidth");
const QString KeyBold = QStringLiteral("bold");
const QString KeyFormat = QStringLiteral("format");
const QString KeyItems = QStringLiteral("items");
const QString KeyIsTable = QStringLiteral("isTable");
const QString KeyColumns = QStringLiteral("columns");
const QString KeyColumnWidths = QStringLiteral("columnWidths");
const QString KeyColumnAligns = QStringLiteral("columnAligns");
const QString KeySections = QStringLiteral("sections");

// A value that is not an array gives an empty list. Elements are never dropped, so columns and
// their alignments keep matching indexes.
QStringList stringsOf(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &element : value.toArray())
        out.append(element.toString()); // a non-string element is an empty line
    return out;
}

QJsonArray arrayOf(const QStringList &list) { return QJsonArray::fromStringList(list); }

// The condition stays empty, which counts as true, so a conditional section needs it set after
// this call. The last two arguments are bold, then enabled.
ReceiptTemplate::Section formatted(int order, const char *format, const char *align = "left", bool bold = false,
                                   bool enabled = true)
{
    ReceiptTemplate::Section s;
    s.enabled = enabled;
    s.order = order;
    s.align = QString::fromLatin1(align);
    s.bold = bold;
    s.format = QString::fromUtf8(format);
    return s;
}

// Left out of the written form: a template read back keeps their default layout.
bool neverWritten(const ReceiptTemplate::SectionName &entry)
{
    // Compares member pointers, so changing a JSON name does not affect the choice. Only the
    // writer skips these three; the reader still takes them when a stored text contains them.
    return entry.member == &ReceiptTemplate::header || entry.member == &ReceiptTemplate::companyName
        || entry.member == &ReceiptTemplate::branchName;
}

// QList<int>'s own == hands a null pointer to memcmp when one empty list has
// storage and the other none, which the sanitizers flag.
bool sameWidths(const QList<int> &a, const QList<int> &b)
{
    // The four-iterator form also compares lengths: {} against {12} is false, and two empty lists
    // are equal without any element being read.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

} // namespace

// All thirteen fields count, including the column lists of a section that is not a table. A new
// field has to be added here as well as in loadSection() and saveSection().
bool ReceiptTemplate::Section::operator==(const Section &o) const
{
    return enabled == o.enabled && order == o.order && condition == o.condition && align == o.align
        && doubleHeight == o.doubleHeight && doubleWidth == o.doubleWidth && bold == o.bold && format == o.format
        && items == o.items && isTable == o.isTable && columns == o.columns && sameWidths(columnWidths, o.columnWidths)
        && columnAligns == o.columnAligns;
}

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. SectionCount must equal the number of rows: with too few rows the rest would hold null
// names and null member pointers, which the loops over this table would then use.
const std::array<ReceiptTemplate::SectionName, ReceiptTemplate::SectionCount> &ReceiptTemplate::sections()
{
    static const std::array<SectionName, SectionCount> table = {{
        {"header", &ReceiptTemplate::header},
        {"companyName", &ReceiptTemplate::companyName},
        {"branchName", &ReceiptTemplate::branchName},
        {"storeName", &ReceiptTemplate::storeName},
        {"storeSubtitle", &ReceiptTemplate::storeSubtitle},
        {"dateTime", &ReceiptTemplate::dateTime},
        {"transactionInfo", &ReceiptTemplate::transactionInfo},
        {"itemsHeader", &ReceiptTemplate::itemsHeader},
        {"itemLine", &ReceiptTemplate::itemLine},
        {"itemNote", &ReceiptTemplate::itemNote},
        {"separator", &ReceiptTemplate::separator},
        {"subtotal", &ReceiptTemplate::subtotal},
        {"dpp", &ReceiptTemplate::dpp},
        {"tax", &ReceiptTemplate::tax},
        {"additionalCharge", &ReceiptTemplate::additionalCharge},
        {"total", &ReceiptTemplate::total},
        {"savings", &ReceiptTemplate::savings},
        {"payment", &ReceiptTemplate::payment},
        {"paymentMethodName", &ReceiptTemplate::paymentMethodName},
        {"rounding", &ReceiptTemplate::rounding},
        {"change", &ReceiptTemplate::change},
        {"cardNumber", &ReceiptTemplate::cardNumber},
        {"rrn", &ReceiptTemplate::rrn},
        {"customerInfo", &ReceiptTemplate::customerInfo},
        {"customerNumber", &ReceiptTemplate::customerNumber},
        {"customerName", &ReceiptTemplate::customerName},
        {"customerReward", &ReceiptTemplate::customerReward},
        {"memberPointsEarned", &ReceiptTemplate::memberPointsEarned},
        {"memberPointsTotal", &ReceiptTemplate::memberPointsTotal},
        {"footerSeparator", &ReceiptTemplate::footerSeparator},
        {"footer", &ReceiptTemplate::footer},
        {"itemsTable", &ReceiptTemplate::itemsTable},
        {"itemsTableHeader", &ReceiptTemplate::itemsTableHeader},
    }};
    return table;
}

// The first argument of each call, not the sequence of statements, gives a section's place:
// savings (87) comes before total (90) although it is assigned later, and storeSubtitle (137)
// falls between footerSeparator (135) and footer (140).
ReceiptTemplate ReceiptTemplate::getDefault()
{
    ReceiptTemplate t;
    // header, itemsHeader and customerInfo keep the bare section defaults.
    t.companyName = formatted(5, "{companyName}", "center", true);
    t.branchName = formatted(6, "{branchName}", "center");
    t.storeName = formatted(10, "{storeName}", "center", false, false);
    t.storeSubtitle = formatted(137, "{storeSubtitle}", "center");
    // Switched off by the last argument; the date still has a place in the transactionInfo format
    // that follows.
    t.dateTime = formatted(30, "{dateTime}", "left", false, false);
    t.transactionInfo = formatted(40, "{dateTime}    {transNumber}/{cashierName}");
    // Shares order 50 with itemsTable. Only the table is enabled by default, so the two do not
    // compete for the same place.
    t.itemLine = formatted(50, "{itemName}", "left", false, false);
    t.itemNote = formatted(51, "* {note}");
    t.itemNote.condition = QStringLiteral("hasNote");
    t.separator = formatted(60, "{separator}");
    t.subtotal = formatted(70, "Sub-total{spaces}{subtotal}");
    t.dpp = formatted(75, "  DPP{spaces}{dpp}");
    t.tax = formatted(80, "  PPN{spaces}{tax}");
    t.additionalCharge = formatted(85, "Card Charge{spaces}{additionalCharge}");
    t.additionalCharge.condition = QStringLiteral("hasAdditionalCharge");
    t.total = formatted(90, "Total{spaces}{total}", "left", true);
    t.savings = formatted(87, "Anda berHEMAT{spaces}({savings})");
    // Off by default, because paymentMethodName at 99 already shows the same {paymentAmount}.
    t.payment = formatted(100, "Payment{spaces}{paymentAmount}", "left", false, false);
    t.paymentMethodName = formatted(99, "{paymentMethodName}{spaces}{paymentAmount}");
    t.rounding = formatted(105, "Dana Sosial{spaces}{rounding}");
    t.change = formatted(110, "Kembali{spaces}{change}");
    t.cardNumber = formatted(120, "No Kartu{spaces}{cardNumber}");
    t.cardNumber.condition = QStringLiteral("hasCardNumber");
    t.rrn = formatted(121, "RRN{spaces}{rrn}");
    t.rrn.condition = QStringLiteral("hasRrn");
    t.customerNumber = formatted(131, "Cust number : {customerNumber}");
    t.customerName = formatted(132, "Cust Name : {customerName}");
    t.customerReward = formatted(133, "Reward Points{spaces}{rewardPoints}");
    t.memberPointsEarned = formatted(134, "Point Transaksi{spaces}+{pointsEarned}");
    t.memberPointsTotal = formatted(134, "Total Point{spaces}{pointsTotal}");
    // The pointers refer to the local template, so the loop changes it before it is returned.
    // customerInfo is not in the list and keeps its empty condition.
    for (Section *s : {&t.customerNumber, &t.customerName, &t.customerReward, &t.memberPointsEarned,
                       &t.memberPointsTotal})
        s->condition = QStringLiteral("hasCustomer");
    t.footerSeparator = formatted(135, "{separator}");
    t.footer = formatted(140, "{footerText}", "center");
    t.itemsTable = formatted(50, "");
    t.itemsTable.isTable = true;
    // Columns and alignments pair up by index, so both lists must change together. The widths stay
    // empty here, and saveSection() then leaves their key out.
    t.itemsTable.columns = {QStringLiteral("Name"), QStringLiteral("Total")};
    t.itemsTable.columnAligns = {QStringLiteral("left"), QStringLiteral("right")};
    t.itemsTableHeader = formatted(49, "", "left", false, false);
    return t;
}

// Starts from a bare section, not from the default one of the same name. For example {"bold":
// true} gives an enabled, bold, left-aligned section with order 0 and an empty format, whatever
// getDefault() has there.
ReceiptTemplate::Section ReceiptTemplate::loadSection(const QJsonObject &object)
{
    Section s;
    // The fallback is true, so a present value of another type, such as 0 or "false", leaves the
    // section on. The other switches fall back to false.
    if (object.contains(KeyEnabled))
        s.enabled = object.value(KeyEnabled).toBool(true);
    if (object.contains(KeyOrder))
        s.order = object.value(KeyOrder).toInt(0);
    // A stored section without this key becomes unconditional: an itemNote stored without
    // "condition" no longer depends on hasNote.
    if (object.contains(KeyCondition))
        s.condition = object.value(KeyCondition).toString();
    if (object.contains(KeyAlign))
        s.align = object.value(KeyAlign).toString(QStringLiteral("left"));
    if (object.contains(KeyDoubleHeight))
        s.doubleHeight = object.value(KeyDoubleHeight).toBool(false);
    if (object.contains(KeyDoubleWidth))
        s.doubleWidth = object.value(KeyDoubleWidth).toBool(false);
    if (object.contains(KeyBold))
        s.bold = object.value(KeyBold).toBool(false);
    if (object.contains(KeyFormat))
        s.format = object.value(KeyFormat).toString();
    if (object.contains(KeyItems))
        s.items = stringsOf(object.value(KeyItems));
    if (object.contains(KeyIsTable))
        s.isTable = object.value(KeyIsTable).toBool(false);
    // The column keys are read whether or not isTable is set, while saveSection() writes them only
    // for a table.
    if (object.contains(KeyColumns))
        s.columns = stringsOf(object.value(KeyColumns));
    if (object.contains(KeyColumnWidths)) {
        // An element that is not a whole number becomes 0 instead of being skipped, so later
        // widths stay with their columns: [20, "x", 10] reads as 20, 0, 10.
        for (const QJsonValue &width : object.value(KeyColumnWidths).toArray())
            s.columnWidths.append(width.toInt(0));
    }
    if (object.contains(KeyColumnAligns))
        s.columnAligns = stringsOf(object.value(KeyColumnAligns));
    return s;
}

// The condition and the lists are left out when empty, because loadSection() gives the same empty
// value for a missing key. The switches, order, alignment and format are written even at their
// defaults.
QJsonObject ReceiptTemplate::saveSection(const Section &section)
{
    QJsonObject o;
    o.insert(KeyEnabled, section.enabled);
    o.insert(KeyOrder, section.order);
    if (!section.condition.isEmpty())
        o.insert(KeyCondition, section.condition);
    o.insert(KeyAlign, section.align);
    o.insert(KeyDoubleHeight, section.doubleHeight);
    o.insert(KeyDoubleWidth, section.doubleWidth);
    o.insert(KeyBold, section.bold);
    o.insert(KeyFormat, section.format);
    if (!section.items.isEmpty())
        o.insert(KeyItems, arrayOf(section.items));
    // Column data of a section that is not a table is not written, so it does not survive a save
    // and a load.
    if (section.isTable) {
        o.insert(KeyIsTable, true);
        if (!section.columns.isEmpty())
            o.insert(KeyColumns, arrayOf(section.columns));
        if (!section.columnWidths.isEmpty()) {
            QJsonArray widths;
            for (int w : section.columnWidths)
                widths.append(w);
            o.insert(KeyColumnWidths, widths);
        }
        if (!section.columnAligns.isEmpty())
            o.insert(KeyColumnAligns, arrayOf(section.columnAligns));
    }
    return o;
}

// An empty object gives exactly the default layout. A section that is present but not an object,
// such as "total": null, is read as an empty object and becomes a bare enabled section without a
// format.
ReceiptTemplate ReceiptTemplate::fromJson(const QJsonObject &object)
{
    ReceiptTemplate t = getDefault();
    if (object.contains(QStringLiteral("charWidth")))
        t.charWidth = object.value(QStringLiteral("charWidth")).toInt(48);
    // 8, not the layout's 2, for a present but unusable value: the
    // middleware's templates were written against this reading.
    if (object.contains(QStringLiteral("lineFeedBeforeCut")))
        t.lineFeedBeforeCut = object.value(QStringLiteral("lineFeedBeforeCut")).toInt(8);
    if (object.contains(QStringLiteral("separatorChar")))
        t.separatorChar = object.value(QStringLiteral("separatorChar")).toString(QStringLiteral("="));
    if (object.contains(QStringLiteral("itemSeparatorChar")))
        t.itemSeparatorChar = object.value(QStringLiteral("itemSeparatorChar")).toString(QStringLiteral("-"));
    if (object.contains(QStringLiteral("useCompressedItemFont")))
        t.useCompressedItemFont = object.value(QStringLiteral("useCompressedItemFont")).toBool(false);

    if (object.contains(KeySections)) {
        const QJsonObject stored = object.value(KeySections).toObject();
        // The loop goes through the known names, so an unknown section name in the stored text is
        // ignored and will be gone after the next save.
        for (const SectionName &entry : sections()) {
            const QString name = QString::fromLatin1(entry.name);
            if (stored.contains(name))
                t.*entry.member = loadSection(stored.value(name).toObject());
        }
    }
    return t;
}

// Writes 30 of the 33 sections even when they equal the defaults. Once a template is stored, a
// later change in getDefault() therefore reaches only the three skipped sections.
QJsonObject ReceiptTemplate::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("charWidth"), charWidth);
    o.insert(QStringLiteral("lineFeedBeforeCut"), lineFeedBeforeCut);
    o.insert(QStringLiteral("separatorChar"), separatorChar);
    o.insert(QStringLiteral("itemSeparatorChar"), itemSeparatorChar);
    o.insert(QStringLiteral("useCompressedItemFont"), useCompressedItemFont);
    QJsonObject written;
    for (const SectionName &entry : sections()) {
        if (!neverWritten(entry))
            written.insert(QString::fromLatin1(entry.name), saveSection(this->*entry.member));
    }
    o.insert(KeySections, written);
    return o;
}

// Calls itself for the pieces of "&&" and "||". It reports no errors: a malformed comparison or an
// unknown name counts as false.
bool ReceiptTemplate::evaluateCondition(const QString &condition, const QVariantMap &context) const
{
    if (condition.isEmpty())
        return true;

    QString expr = condition.trimmed();
    bool negate = false;
    // The sign is removed before any splitting, so "!a && b" means !(a && b): with a true and b
    // false it is true. Later pieces go through the recursion and may have their own sign, as in
    // "a && !b".
    if (expr.startsWith(QLatin1Char('!'))) {
        negate = true;
        expr = expr.mid(1).trimmed();
    }

    // Called on the spot, so each branch can return early and the negation is still applied once,
    // at the end.
    const auto result = [&]() -> bool {
        // Splitting here first makes "&&" bind more loosely than "||", the reverse of C++: "a || b
        // && c" is (a || b) && c, which is false when a is true and c is false.
        if (expr.contains(QLatin1String("&&"))) {
            const QStringList pieces = expr.split(QStringLiteral("&&"));
            for (const QString &piece : pieces) {
                if (!evaluateCondition(piece.trimmed(), context))
                    return false;
            }
            return true;
        }
        if (expr.contains(QLatin1String("||"))) {
            const QStringList pieces = expr.split(QStringLiteral("||"));
            // An empty piece counts as true through the test at the top, so "a ||" always holds,
            // while "a &&" is the same as "a".
            for (const QString &piece : pieces) {
                if (evaluateCondition(piece.trimmed(), context))
                    return true;
            }
            return false;
        }
        // The left side is a context key and the right side literal text, never a key. Both are
        // compared as strings, so a stored int 1 matches both 1 and '1', and a missing key
        // compares as empty text. With more than two pieces the answer is false for "!=" too.
        const auto textComparison = [&](const QString &op, bool wantEqual) {
            const QStringList pieces = expr.split(op);
            if (pieces.size() != 2)
                return false;
            QString expected = pieces.at(1).trimmed();
            expected.remove(QLatin1Char('\''));
            expected.remove(QLatin1Char('"'));
            const QString actual = context.value(pieces.at(0).trimmed()).toString();
            return (actual == expected) == wantEqual;
        };
        if (expr.contains(QLatin1String("==")))
            return textComparison(QStringLiteral("=="), true);
        if (expr.contains(QLatin1String("!=")))
            return textComparison(QStringLiteral("!="), false);
        // A missing key or text that is not a number reads as 0, and both comparisons are strict.
        // "a >= 5" also arrives here: the right side "= 5" reads as 0, so it acts as a > 0.
        const auto numberComparison = [&](QChar op, bool wantGreater) {
            const QStringList pieces = expr.split(op);
            if (pieces.size() != 2)
                return false;
            const double actual = context.value(pieces.at(0).trimmed()).toDouble();
            const double bound = pieces.at(1).trimmed().toDouble();
            return wantGreater ? actual > bound : actual < bound;
        };
        if (expr.contains(QLatin1Char('>')))
            return numberComparison(QLatin1Char('>'), true);
        if (expr.contains(QLatin1Char('<')))
            return numberComparison(QLatin1Char('<'), false);

        // These fixed names are tested before the plain lookup, so a context entry called
        // "hasCustomer" would not be consulted. A customerId that is missing, 0 or negative means
        // no customer.
        if (expr == QLatin1String("hasCustomer"))
            return context.value(QStringLiteral("customerId")).toInt() > 0;
        if (expr == QLatin1String("hasDiscount"))
            return context.value(QStringLiteral("discount")).toDouble() > 0;
        if (expr == QLatin1String("hasNote"))
            return !context.value(QStringLiteral("note")).toString().isEmpty();
        if (expr == QLatin1String("hasCardNumber"))
            return !context.value(QStringLiteral("cardNumber")).toString().isEmpty();
        if (expr == QLatin1String("hasRrn"))
            return !context.value(QStringLiteral("rrn")).toString().isEmpty();

        // Finding the entry first separates a missing key from a stored value. A misspelled name
        // therefore hides its section.
        const auto it = context.constFind(expr);
        if (it == context.constEnd())
            return false;
        const QVariant &value = it.value();
        // The stored type decides: a bool counts as it is, an int or double only above zero, so -5
        // is false, and text counts when it is not empty, so the string "false" is true.
        switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::Double:
            return value.toDouble() > 0;
        default:
            // 64-bit and unsigned numbers included: their text "0" is not empty.
            return !value.toString().isEmpty();
        }
    }();
    // The flip also covers the false that unknown names and malformed comparisons give, so
    // "!nosuchkey" is true.
    return negate ? !result : result;
}

QString ReceiptTemplate::formatCurrency(const QString &text) const { return text; }

// Sections are compared through the table, but the five receipt-wide values are listed by hand. A
// new one must be added here and in fromJson() and toJson().
bool ReceiptTemplate::operator==(const ReceiptTemplate &o) const
{
    for (const SectionName &entry : sections()) {
        if (this->*entry.member != o.*entry.member)
            return false;
    }
    return charWidth == o.charWidth && lineFeedBeforeCut == o.lineFeedBeforeCut && separatorChar == o.separatorChar
        && itemSeparatorChar == o.itemSeparatorChar && useCompressedItemFont == o.useCompressedItemFont;
}

ReceiptTemplate ReceiptTemplateManager::loadTemplate(const Services::Config::SettingsService *settingsService)
{
    if (!settingsService) {
        Logger::instance()->warning(
            QStringLiteral("ReceiptTemplateManager: SettingsService is null, using default template"));
        return ReceiptTemplate::getDefault();
    }
    Tillora::Config::Settings *store = Tillora::Config::ConfigManager::instance()->settings();
    // Unlike a missing service, a missing store gives the default layout without a warning.
    if (!store)
        return ReceiptTemplate::getDefault();

    // An absent key and an empty stored text are treated alike and leave before the parser, which
    // would report empty input as an error and cause a warning.
    const QString text = store->getValue(Tillora::Config::Keys::SETTINGS_RECEIPT_TEMPLATE, QString()).toString();
    if (text.isEmpty())
        return ReceiptTemplate::getDefault();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        Logger::instance()->warning(
            QStringLiteral("ReceiptTemplateManager: Failed to parse template JSON: %1").arg(error.errorString()));
        return ReceiptTemplate::getDefault();
    }
    // A top-level array parses without error. Its object() would be empty and lead to the same
    // default layout, so this test is what makes the problem visible in the log.
    if (!doc.isObject()) {
        Logger::instance()->warning(QStringLiteral("ReceiptTemplateManager: Template JSON is not an object"));
        return ReceiptTemplate::getDefault();
    }
    return ReceiptTemplate::fromJson(doc.object());
}

// Callers get no result. A null service leaves a warning and a null store leaves no trace; in both
// cases the stored text stays as it was.
void ReceiptTemplateManager::saveTemplate(const ReceiptTemplate &receiptTemplate,
                                          const Services::Config::SettingsService *settingsService)
{
    if (!settingsService) {
        Logger::instance()->warning(
            QStringLiteral("ReceiptTemplateManager: Cannot save template, SettingsService is null"));
        return;
    }
    Tillora::Config::Settings *store = Tillora::Config::ConfigManager::instance()->settings();
    if (!store)
        return;
    const QByteArray json = QJsonDocument(receiptTemplate.toJson()).toJson(QJsonDocument::Compact);
    store->setValue(Tillora::Config::Keys::SETTINGS_RECEIPT_TEMPLATE, QString::fromUtf8(json));
    // Has to follow setValue(), so that the new text is part of what is synchronised.
    store->sync();
    Logger::instance()->info(QStringLiteral("ReceiptTemplateManager: Template saved successfully"));
}

// Stores the whole default layout instead of removing the key, so later loads parse this text and
// do not take the empty-text path.
void ReceiptTemplateManager::resetToDefault(const Services::Config::SettingsService *settingsService)
{
    saveTemplate(ReceiptTemplate::getDefault(), settingsService);
}

} // namespace Tillora::Services::Print
