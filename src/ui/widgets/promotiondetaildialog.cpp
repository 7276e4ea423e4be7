// The promotions page's detail dialog: one program with its rules and rewards.

#include "ui/widgets/promotionwidget.h"
#include "ui/common/stylemanager.h"
#include "utils/jsonhelper.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using Tillora::Utils::JsonHelper;

namespace Tillora::UI::Widgets {

namespace {

// Shown in the rules and rewards tables where a value is missing or not positive.
const QString kDash = QStringLiteral("-");
const QString kFieldColour = QStringLiteral("#757575");
const QString kValueColour = QStringLiteral("#212121");

// Turns the character constants of StyleManager into the QString that arg() takes when the table
// style sheet is filled in.
QString colour(const char *c)
{
    return QString::fromLatin1(c);
}

// A value the middleware sent as a number; anything else (a text included) reads as 0.
double numberOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return 0.0;
    }
}

// Whole Rupiah, no grouping: 50000 reads "Rp 50000".
QString rupiah(double amount)
{
    // Halves round away from zero, so 12500.5 reads "Rp 12501". The 'f' format keeps large amounts
    // out of exponent notation.
    return QStringLiteral("Rp %1").arg(QString::number(std::round(amount), 'f', 0));
}

QString textOr(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

// The text entries of a list, joined; empty when there are none.
QString joinedTexts(const QVariant &list)
{
    QStringList texts;
    for (const QVariant &entry : list.toList()) {
        // Entries of another type are dropped, not converted: "Tea", 7, "Milk" gives "Tea, Milk".
        if (entry.typeId() == QMetaType::QString)
            texts.append(entry.toString());
    }
    return texts.join(QStringLiteral(", "));
}

// Builds an empty read-only table with one column for each header. Fill it with addRow() first and
// call finishTable() last, since the final size is worked out from the rows present at that
// moment.
QTableWidget *detailTable(const QStringList &headers, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keeps the table from taking the keyboard focus, by Tab or by click.
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(true);
    table->setAlternatingRowColors(true);
    table->setStyleSheet(QStringLiteral("QTableWidget { font-size: 11px; border: 1px solid #E0E0E0; "
                                        "gridline-color: #E0E0E0; background: %1; }"
                                        "QTableWidget::item { padding: 4px 6px; }"
                                        "QHeaderView::section { background: %2; color: %3; font-weight: 600; "
                                        "padding: 4px 6px; border: none; border-bottom: 1px solid #E0E0E0; "
                                        "border-right: 1px solid #E0E0E0; }")
                             .arg(colour(StyleManager::COLOR_SURFACE), colour(StyleManager::COLOR_BACKGROUND),
                                  colour(StyleManager::COLOR_TEXT_PRIMARY)));
    return table;
}

// Appends one row. Cells are matched to columns by position alone, so their order must be that of
// the headers given to detailTable(). The table takes ownership of the items.
void addRow(QTableWidget *table, const QStringList &cells)
{
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

// Columns fitted, the last stretched; wide and tall enough for every cell,
// so the dialog's scroll area is the one that scrolls.
void finishTable(QTableWidget *table, int firstColumnMinimum = 0)
{
    // Columns are sized before rows because wrapped text makes a row's height depend on the width
    // of its column.
    table->resizeColumnsToContents();
    if (table->columnWidth(0) < firstColumnMinimum)
        table->setColumnWidth(0, firstColumnMinimum);
    table->horizontalHeader()->setStretchLastSection(true);
    table->resizeRowsToContents();
    // With both bars off, nothing beyond the computed size can be scrolled to inside the table; a
    // row added after this call would be cut off by the fixed height.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int width = 2 * table->frameWidth();
    for (int column = 0; column < table->columnCount(); ++column)
        width += table->columnWidth(column);
    // With a frame of 1, a header of 26 and five rows of 24, the height comes to 26 + 2 + 120 =
    // 148.
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    // The width is only a minimum: in a wider dialog the table grows and its last column takes the
    // extra space.
    table->setMinimumWidth(width);
    table->setFixedHeight(height);
}

} // namespace

// Builds a new dialog for each call and runs it in a nested event loop, so the caller continues
// only after it has closed. Closing goes through onDetailDialogClosed(), which clears
// m_selectedPromotion. The promotion argument may refer to that very member, so it must not be
// read after exec().
void PromotionWidget::showDetailDialog(const QVariantMap &promotion, const QVariantList &rules,
                                       const QVariantList &rewards)
{
    if (m_detailDialog)
        m_detailDialog->deleteLater();

    auto *dialog = new QDialog(this);
    m_detailDialog = dialog;
    dialog->setObjectName(QStringLiteral("promotionDetailDialog"));
    dialog->setWindowTitle(tr("Promotion Details"));
    dialog->setModal(true);
    dialog->setStyleSheet(StyleManager::getDialogStyle());
    const QWidget *top = window();
    // The size is 70 percent of the top-level window: 1000 by 800 gives 700 by 560. The minimum
    // set below lifts smaller results, so a window of 800 by 500 gives 600 by 400 and not 560 by
    // 350.
    if (top && top->isVisible())
        dialog->resize(int(top->width() * 0.7), int(top->height() * 0.7));
    else
        dialog->resize(900, 600);
    dialog->setMinimumSize(600, 400);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    const QString name = JsonHelper::getString(promotion, QStringLiteral("name"));
    QLabel *heading = StyleManager::createLabel(textOr(name, tr("Promotion Details")), QStringLiteral("solid tag"),
                                                false, dialog);
    heading->setObjectName(QStringLiteral("promotionDetailHeading"));
    // The name comes from the promotion record; as plain text, markup in it is shown literally
    // instead of being rendered.
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; color: #212121;"));
    layout->addWidget(placeOf(heading));

    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's size but does not shrink below the minimum widths set by
    // finishTable(); past that point this area scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    QWidget *content = createDetailDialogContent(promotion, rules, rewards);
    content->setAutoFillBackground(false);
    // Selecting by object name limits the transparency to the content widget itself, so the tables
    // inside keep the backgrounds from detailTable().
    content->setStyleSheet(QStringLiteral("QWidget#promotionDetailContent { background: transparent; }"));
    // The content was created without a parent. The scroll area takes ownership here, so the
    // content is deleted along with the dialog.
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    layout->addSpacing(8);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    QPushButton *close =
        StyleManager::createPrimaryButton(tr("Close"), StyleManager::icon(QStringLiteral("solid times")), dialog);
    close->setMinimumHeight(36);
    close->setMinimumWidth(100);
    // As the default button, and focused below, it lets the keyboard close the dialog as soon as
    // it opens.
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    close->setFocus();

    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // QDialog emits finished for an accept and for a reject such as Escape, so one connection
    // handles both.
    connect(dialog, &QDialog::finished, this, &PromotionWidget::onDetailDialogClosed);
    dialog->exec();

    // After a normal close onDetailDialogClosed() has already reset the pointer during exec(). It
    // is still set if the dialog was ended without finished, as QDialog::hide() does, and is then
    // released here.
    if (m_detailDialog) {
        m_detailDialog->deleteLater();
        m_detailDialog = nullptr;
    }
}

// Builds the scrollable part of the dialog. The information table is present for every promotion,
// while the rules and rewards sections appear only when their list is not empty. The returned
// widget has no parent, so the caller must take ownership.
QWidget *PromotionWidget::createDetailDialogContent(const QVariantMap &promotion, const QVariantList &rules,
                                                    const QVariantList &rewards) const
{
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("promotionDetailContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The label may sit inside an icon container, so placeOf() picks the widget that belongs in
    // the layout.
    const auto section = [&](const QString &title, const QString &icon) {
        QLabel *label = StyleManager::createLabel(title, icon, false, content);
        layout->addWidget(placeOf(label));
    };

    // Information.
    section(tr("Promotion Information"), QStringLiteral("solid info-circle"));
    QTableWidget *info = detailTable({tr("Field"), tr("Value")}, content);
    info->setObjectName(QStringLiteral("promotionInfoTable"));
    const auto infoRow = [info](const QString &field, const QString &value) {
        addRow(info, {field, value});
        // addRow() appends, so the row to colour is the last one.
        const int row = info->rowCount() - 1;
        info->item(row, 0)->setForeground(QColor(kFieldColour));
        info->item(row, 1)->setForeground(QColor(kValueColour));
    };
    infoRow(tr("Name"), JsonHelper::getString(promotion, QStringLiteral("name")));
    infoRow(tr("Type"), JsonHelper::getString(promotion, QStringLiteral("program_type")));
    infoRow(tr("Trigger"), JsonHelper::getString(promotion, QStringLiteral("trigger"), QStringLiteral("auto")));
    infoRow(tr("Member Only"), JsonHelper::getBool(promotion, QStringLiteral("is_nominative")) ? tr("Yes") : tr("No"));
    infoRow(tr("Status"), JsonHelper::getBool(promotion, QStringLiteral("active")) ? tr("Active") : tr("Inactive"));
    const QString dateFrom = JsonHelper::getString(promotion, QStringLiteral("date_from"));
    // An empty date leaves its row out, unlike the list page, which writes the "No date" text of
    // formatDate().
    if (!dateFrom.isEmpty())
        infoRow(tr("Valid From"), formatDate(dateFrom));
    const QString dateTo = JsonHelper::getString(promotion, QStringLiteral("date_to"));
    if (!dateTo.isEmpty())
        infoRow(tr("Valid Until"), formatDate(dateTo));
    const bool limited = JsonHelper::getBool(promotion, QStringLiteral("limit_usage"));
    const int maxUsage = JsonHelper::getInt(promotion, QStringLiteral("max_usage"));
    const int used = JsonHelper::getInt(promotion, QStringLiteral("total_order_count"));
    // The remainder needs both the limit flag and a positive maximum. With a maximum of 100 and 30
    // uses the rows read "30 / 100 times" and "70 times"; at 105 uses the remainder is held at 0.
    // A maximum without the flag appears alone as Max Usage, and a maximum of 0 gives no row.
    if (limited && maxUsage > 0) {
        infoRow(tr("Usage Limit"), tr("%1 / %2 times").arg(used).arg(maxUsage));
        infoRow(tr("Remaining"), tr("%1 times").arg(qMax(0, maxUsage - used)));
    } else if (maxUsage > 0) {
        infoRow(tr("Max Usage"), tr("%1 times").arg(maxUsage));
    }
    finishTable(info, 150);
    layout->addWidget(info);

    // Rules.
    if (!rules.isEmpty()) {
        layout->addSpacing(8);
        section(tr("Rules (Earning Conditions)"), QStringLiteral("solid clipboard-list"));
        QTableWidget *table = detailTable({tr("Min Amount"), tr("Min Qty"), tr("Code"), tr("Applies To"),
                                           tr("Category"), tr("Tag"), tr("Products"), tr("Mode")},
                                          content);
        table->setObjectName(QStringLiteral("promotionRulesTable"));
        for (const QVariant &element : rules) {
            // Entries that are not maps are skipped; if none is a map, the table shows its headers
            // only.
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap rule = element.toMap();
            const double minimumAmount = numberOf(rule, QStringLiteral("minimum_amount"));
            const int minimumQty = JsonHelper::getInt(rule, QStringLiteral("minimum_qty"));
            // The cells follow the order of the headers above. A minimum amount of 50000 reads "Rp
            // 50000", while 0 means no condition and shows the dash.
            addRow(table, {
                minimumAmount > 0 ? rupiah(minimumAmount) : kDash,
                minimumQty >= 1 ? QStringLiteral("%1 items").arg(minimumQty) : kDash,
                textOr(JsonHelper::getString(rule, QStringLiteral("code")), kDash),
                JsonHelper::getBool(rule, QStringLiteral("any_product")) ? tr("All Products") : tr("Specific"),
                textOr(JsonHelper::getString(rule, QStringLiteral("product_category_name")), kDash),
                textOr(JsonHelper::getString(rule, QStringLiteral("product_tag_name")), kDash),
                textOr(joinedTexts(rule.value(QStringLiteral("product_names"))), kDash),
                JsonHelper::getString(rule, QStringLiteral("mode"), QStringLiteral("auto")),
            });
        }
        finishTable(table);
        layout->addWidget(table);
    }

    // Rewards.
    if (!rewards.isEmpty()) {
        layout->addSpacing(8);
        section(tr("Rewards (Discounts)"), QStringLiteral("solid gift"));
        QTableWidget *table = detailTable(
            {tr("Type"), tr("Description"), tr("Discount"), tr("Max"), tr("Product"), tr("Qty"), tr("Products")},
            content);
        table->setObjectName(QStringLiteral("promotionRewardsTable"));
        for (const QVariant &element : rewards) {
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap reward = element.toMap();
            const QString type = JsonHelper::getString(reward, QStringLiteral("reward_type"));
            // Positions 2 to 6 start as dashes and are overwritten by index, in header order:
            // discount, maximum, product, quantity, products. A reward type other than the two
            // handled below keeps all five dashes.
            QStringList cells{type, JsonHelper::getString(reward, QStringLiteral("description"), tr("Discount")),
                              kDash, kDash, kDash, kDash, kDash};
            if (type == QLatin1String("discount")) {
                const double discount = numberOf(reward, QStringLiteral("discount"));
                // Any mode other than percent is shown as an amount in Rupiah. The 'g' format
                // drops trailing zeros: 10 reads "10%" and 12.5 reads "12.5%", while a fixed 5000
                // reads "Rp 5000".
                cells[2] = JsonHelper::getString(reward, QStringLiteral("discount_mode")) == QLatin1String("percent")
                               ? QStringLiteral("%1%").arg(QString::number(discount, 'g', 6))
                               : rupiah(discount);
                const double maximum = numberOf(reward, QStringLiteral("discount_max_amount"));
                // Without a positive cap the dash stays, so an uncapped discount does not read "Rp
                // 0".
                if (maximum > 0)
                    cells[3] = rupiah(maximum);
                const QString products = joinedTexts(reward.value(QStringLiteral("discount_product_names")));
                if (!products.isEmpty())
                    cells[6] = products;
            } else if (type == QLatin1String("product")) {
                cells[4] = textOr(JsonHelper::getString(reward, QStringLiteral("reward_product_name")), kDash);
                const int qty = JsonHelper::getInt(reward, QStringLiteral("reward_product_qty"));
                if (qty > 0)
                    cells[5] = tr("%1 unit").arg(qty);
            }
            addRow(table, cells);
        }
        finishTable(table);
        layout->addWidget(table);
    }

    // Takes up spare height, so the sections stay together at the top when the dialog is taller
    // than they are.
    layout->addStretch();
    return content;
}

} // namespace Tillora::UI::Widgets
