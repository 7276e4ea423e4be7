/*
 * Shows cart lines as a grid under a header bar of its own and keeps the raw values behind the
 * texts. addItem builds a row and updateItem recalculates it; both store numbers in Qt::UserRole,
 * where the getters read them, so display rounding does not reach a caller. The code cell also
 * carries barcode, line data and reward flag, from which kindOf derives the row's kind again when
 * needed. That kind decides the colours, which highlightRow covers, restoreRowStyle rebuilds and
 * the delegate paints. Column widths follow the viewport and the widest code.
 */
#include "ui/widgets/cashier/itemtable.h"

#include "utils/money.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace Tillora::UI::Widgets::Cashier {

namespace {

const QColor kSelectedBackground(QStringLiteral("#0066CC"));
const QColor kAlternateBackground(QStringLiteral("#F8F9FA"));
const QColor kBackground(QStringLiteral("#FFFFFF"));
const QColor kRowLine(QStringLiteral("#F1F3F5"));
const QColor kDefaultText(QStringLiteral("#212121"));

const QColor kVoucherBackground(QStringLiteral("#F3E5F5"));
const QColor kVoucherText(QStringLiteral("#7B1FA2"));
const QColor kDiscountBackground(QStringLiteral("#FFEBEE"));
const QColor kDiscountText(QStringLiteral("#C62828"));
const QColor kPromoBackground(QStringLiteral("#E3F2FD"));
const QColor kPromoText(QStringLiteral("#1565C0"));

constexpr int kRightAligned = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kTextPadding = 8;
// Stands in for the height of row 0 when scrolling a grid that has no rows.
constexpr int kFallbackRowHeight = 40;

// Paints every cell itself so row colours set on the items win over the
// style sheet's alternating rows, and long texts elide instead of wrapping.
class ItemCellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        // Fills in the cell's text and font, which the drawing below takes from `opt`. The base
        // class's paint is not called, so whatever a cell should show has to be drawn here.
        initStyleOption(&opt, index);
        painter->save();

        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        const QVariant background = index.data(Qt::BackgroundRole);
        // Selection wins over a colour set on the item, and that wins over the alternating rows. A
        // role cleared with an empty QVariant cannot convert to a brush, so such a cell falls
        // through to the alternating colours; restoreRowStyle relies on this.
        if (selected) {
            painter->fillRect(opt.rect, kSelectedBackground);
        } else if (background.canConvert<QBrush>() && background.value<QBrush>().style() != Qt::NoBrush) {
            painter->fillRect(opt.rect, background.value<QBrush>());
        } else {
            const bool alternate = opt.features.testFlag(QStyleOptionViewItem::Alternate);
            painter->fillRect(opt.rect, alternate ? kAlternateBackground : kBackground);
        }

        // The line lies on the last pixel row inside the cell, so it has to come after the fill,
        // which would cover it.
        painter->setPen(kRowLine);
        painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());

        // initStyleOption already merged the cell's own font over the view's.
        painter->setFont(opt.font);

        QColor textColour = kDefaultText;
        if (selected) {
            textColour = Qt::white;
        } else {
            const QVariant foreground = index.data(Qt::ForegroundRole);
            if (foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush)
                textColour = foreground.value<QBrush>().color();
        }
        painter->setPen(textColour);

        // The padding comes off both sides before eliding. codeColumnNeeds adds the same two
        // paddings, so a change to one side of this sum needs the other.
        const QRect textRect = opt.rect.adjusted(kTextPadding, 0, -kTextPadding, 0);
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        const int flags = alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
        const QString text = QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, flags, text);

        painter->restore();
    }
};

// Attributes left unset here are filled from the view's font when the delegate's option is
// initialised, so a bold cell keeps the grid's 13 px. Setting a size here would override the style
// sheet.
QFont cellFont(bool bold, bool italic)
{
    // Only weight and slant are set: size and family come from the grid.
    QFont font;
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

} // namespace

// The starting percents add up to 100. The two zeros stand for Amount and Tax, which setupTable
// hides.
ItemTable::ItemTable(QWidget *parent)
    : QWidget(parent)
    , m_columnWidthPercents({12, 40, 8, 12, 12, 0, 0, 16})
{
    setStyleSheet(QStringLiteral("QWidget {  background: transparent;}QTableWidget {  background: %1;}")
                      .arg(QStringLiteral("#FFFFFF")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_headerWidget = createHeaderWidget();
    layout->addWidget(m_headerWidget, 0);
    setupTable();
    layout->addWidget(m_table, 1);
}

ItemTable::~ItemTable() = default;

QWidget *ItemTable::createHeaderWidget()
{
    auto *header = new QWidget(this);
    header->setStyleSheet(
        QStringLiteral("QWidget {  background: %1;  border: none;  border-radius: 4px 4px 0 0;}").arg(QStringLiteral("#808080")));
    header->setFixedHeight(40);
    // The labels follow the grid's columns plus the bar's margins; the bar must
    // never push the grid wider than its place (that would feed the next resize).
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    // Labels pair with grid columns by position, so the two empty texts must stay: without them
    // "Total" would take the width meant for Amount.
    const QStringList texts = {tr("Code"), tr("Description"), tr("Qty"), tr("Unit Price"),
                               tr("Diskon"), QString(), QString(), tr("Total")};
    for (const QString &text : texts) {
        auto *label = new QLabel(text, header);
        label->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 13px; font-weight: 600; }"));
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(label);
    }
    return header;
}

void ItemTable::setupTable()
{
    m_table = new QTableWidget(this);
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({tr("Code"), tr("Description"), tr("Qty"), tr("Unit Price"), tr("Discount"),
                                        tr("Amount"), tr("Tax"), tr("Total")});
    QHeaderView *header = m_table->horizontalHeader();
    header->setVisible(false);
    header->setStyleSheet(QStringLiteral("QHeaderView::section {  background: %1;  color: %2;  padding: 10px 8px;"
                                         "  border: none;  font-weight: 600;  font-size: 13px;}")
                              .arg(QStringLiteral("#FAFAFA"), QStringLiteral("#212121")));
    m_table->setStyleSheet(
        QStringLiteral("QTableWidget {  border: 1px solid %1;  border-top: none;  border-radius: 0px 0px 4px 4px;"
                       "  background: %2;  gridline-color: %1;  font-size: 13px;  alternate-background-color: %5;"
                       "  selection-background-color: %3;  selection-color: %4;}")
            .arg(QStringLiteral("#E0E0E0"), QStringLiteral("#FFFFFF"), QStringLiteral("#0066CC"),
                 QStringLiteral("#FFFFFF"), QStringLiteral("#F8F9FA")));

    // The delegate is a child of the table, as the view does not take ownership of one.
    m_table->setItemDelegate(new ItemCellDelegate(m_table));
    // Needed although the delegate picks the colours itself: the view sets the Alternate feature
    // that paint tests only while this is on.
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The tab switches selection and focus on while the cashier picks a line.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Pixel scrolling: scrollUp/scrollDown move by row heights in pixels.
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(32);
    m_table->setShowGrid(true);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is watched rather than this widget, because a vertical scroll bar changes the
    // viewport's width without resizing the widget around it.
    m_table->viewport()->installEventFilter(this);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(30);
    // Hidden, but still filled by addItem: updateItem gives up on a row in which one of the cells
    // from Qty to Total is missing.
    m_table->setColumnHidden(AmountColumn, true);
    m_table->setColumnHidden(TaxColumn, true);
    for (int column = CodeColumn; column <= DiscountColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::Fixed);

    connect(m_table, &QTableWidget::cellDoubleClicked, this, &ItemTable::itemDoubleClicked);
    // The table's signal carries no row, so the current one is read at that moment; it is -1 when
    // no cell is current.
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this]() { emit itemSelectionChanged(m_table->currentRow()); });
}

// The order of the tests matters. Without the reward flag a line is Ordinary, even at a negative
// price. The voucher prefix comes before the price test, since a voucher at -10000 would otherwise
// count as a Discount. What remains is a reward line at zero or more with neither prefix: a free
// product.
ItemTable::RowKind ItemTable::kindOf(const QString &barcode, double price, bool isRewardLine)
{
    if (!isRewardLine)
        return RowKind::Ordinary;
    if (barcode.startsWith(QLatin1String("VOUCHER_")))
        return RowKind::Voucher;
    if (price < 0.0 || barcode.startsWith(QLatin1String("PRODUCT_DISCOUNT_")))
        return RowKind::Discount;
    return RowKind::FreeProduct;
}

// These are display texts only. The barcode behind them stays in the cell's Qt::UserRole, which
// kindOf and getItemBarcode depend on.
QString ItemTable::codeText(RowKind kind, const QString &barcode)
{
    switch (kind) {
    case RowKind::Voucher:
        return QStringLiteral("[-] ") + tr("VOUCHER");
    case RowKind::Discount:
        return QStringLiteral("[-] ") + tr("DISC");
    case RowKind::FreeProduct:
        return QStringLiteral("[+] ") + tr("FREE");
    case RowKind::Ordinary:
        break;
    }
    return barcode;
}

// One named promotion in either place is enough. A missing key yields an invalid QVariant, which
// fails the type test, and an entry with an empty name does not count, so a line with unnamed
// promotions gets no mark.
bool ItemTable::hasNamedPromotion(const QMap<QString, QVariant> &lineData)
{
    const QVariant promotion = lineData.value(QStringLiteral("promotion_applied"));
    if (promotion.metaType().id() == QMetaType::QVariantMap
        && !promotion.toMap().value(QStringLiteral("program_name")).toString().isEmpty())
        return true;
    // The cart records each promotion it spread onto a line in "applied_promotions".
    const QVariant applied = lineData.value(QStringLiteral("applied_promotions"));
    if (applied.metaType().id() != QMetaType::QVariantList)
        return false;
    for (const QVariant &entry : applied.toList()) {
        if (entry.metaType().id() == QMetaType::QVariantMap
            && !entry.toMap().value(QStringLiteral("name")).toString().isEmpty())
            return true;
    }
    return false;
}

void ItemTable::addItem(const QMap<QString, QVariant> &product, double quantity, double price, double discount,
                        double tax, const QMap<QString, QVariant> &lineData, bool isRewardLine, int row)
{
    // A row outside the grid means append; a row inside it pushes the lines from there on down by
    // one, so row numbers held elsewhere go stale.
    if (row < 0 || row > m_table->rowCount())
        row = m_table->rowCount();
    m_table->insertRow(row);

    const QString barcode = product.value(QStringLiteral("barcode")).toString();
    const QString name = product.value(QStringLiteral("name")).toString();
    const RowKind kind = kindOf(barcode, price, isRewardLine);

    // 2 x 15000 less a discount of 5000 gives 25000. Tax is stored beside the amount but not added
    // to it. An ordinary or free line stops at 0 when its discount exceeds its price, while a
    // voucher of 1 x -10000 keeps its -10000.
    double amount = quantity * price - discount;
    if ((kind == RowKind::Ordinary || kind == RowKind::FreeProduct) && amount < 0.0)
        amount = 0.0;

    QTableWidgetItem *code = createTableItem(codeText(kind, barcode), 0.0, false);
    // Barcode, line data and reward flag all live on this one cell. updateItem and restoreRowStyle
    // work out the row's kind from them, as the visible text may read "[-] VOUCHER" instead of the
    // barcode.
    code->setData(Qt::UserRole, barcode);
    code->setData(LineDataRole, QVariant(lineData));
    code->setData(RewardFlagRole, isRewardLine);
    m_table->setItem(row, CodeColumn, code);
    noteCodeWidth(code->text());

    const QString shownName = (kind == RowKind::Ordinary && hasNamedPromotion(lineData)) ? QStringLiteral("[*] ") + name
                                                                                           : name;
    QTableWidgetItem *description = createTableItem(shownName, 0.0, false);
    // The name is kept without its "[*] " mark, so restoreRowStyle can add or drop the mark
    // without stacking a second one.
    description->setData(Qt::UserRole, name);
    m_table->setItem(row, DescriptionColumn, description);
    m_table->setItem(row, QtyColumn, createTableItem(QString::number(quantity, 'f', 2), quantity, true));
    m_table->setItem(row, PriceColumn, createTableItem(formatCurrency(price), price, true));
    m_table->setItem(row, DiscountColumn, createTableItem(formatCurrency(discount), discount, true));
    m_table->setItem(row, AmountColumn, createTableItem(formatCurrency(amount), amount, true));
    m_table->setItem(row, TaxColumn, createTableItem(formatCurrency(tax), tax, true));
    m_table->setItem(row, TotalColumn, createTableItem(formatCurrency(amount), amount, true));

    // Comes last because it colours only the cells that already exist.
    applyRowLook(row, kind, lineData);
}

// Only adds colours and fonts and does not undo earlier ones, so restoreRowStyle clears the cells
// first. An ordinary row is touched in its description alone, and only with a named promotion; a
// free product takes the promotion colours across the whole row.
void ItemTable::applyRowLook(int row, RowKind kind, const QMap<QString, QVariant> &lineData)
{
    if (kind == RowKind::Ordinary) {
        if (hasNamedPromotion(lineData)) {
            if (QTableWidgetItem *description = m_table->item(row, DescriptionColumn)) {
                description->setBackground(kPromoBackground);
                description->setForeground(kPromoText);
            }
        }
        return;
    }

    QColor background = kPromoBackground;
    QColor text = kPromoText;
    if (kind == RowKind::Voucher) {
        background = kVoucherBackground;
        text = kVoucherText;
    } else if (kind == RowKind::Discount) {
        background = kDiscountBackground;
        text = kDiscountText;
    }
    for (int column = 0; column < ColumnCount; ++column) {
        QTableWidgetItem *cell = m_table->item(row, column);
        if (!cell)
            continue;
        cell->setBackground(background);
        cell->setForeground(text);
        switch (column) {
        case CodeColumn:
        case PriceColumn:
        case AmountColumn:
        case TotalColumn:
            cell->setFont(cellFont(true, false));
            break;
        case DescriptionColumn:
            // Bold for every reward row; the slant is what sets a discount's description apart.
            cell->setFont(cellFont(true, kind == RowKind::Discount));
            break;
        default:
            break;
        }
    }
}

void ItemTable::updateItem(int row, double quantity, double price, double discount, double tax)
{
    if (!isValidRow(row))
        return;
    // setNumeric uses its cell without a null check, so the whole range is tested before the first
    // write. A row with a gap is left unchanged, not half updated.
    for (int column = QtyColumn; column <= TotalColumn; ++column) {
        if (!m_table->item(row, column))
            return;
    }

    // A value out of range means "keep what is stored": a price or discount below 0, a quantity of
    // 0 or less. A voucher row thus keeps the negative price it was added with.
    if (price >= 0.0)
        setNumeric(row, PriceColumn, price, formatCurrency(price));
    if (quantity > 0.0)
        setNumeric(row, QtyColumn, quantity, QString::number(quantity, 'f', 2));
    if (discount >= 0.0)
        setNumeric(row, DiscountColumn, discount, formatCurrency(discount));

    // Read back from the cells so that kept values count too. With 5000 and a discount of 1000
    // stored, quantity 3 and -1 for both others gives 3 x 5000 - 1000 = 14000.
    const double storedPrice = numericValue(row, PriceColumn);
    double amount = numericValue(row, QtyColumn) * storedPrice - numericValue(row, DiscountColumn);
    // Voucher and discount rows stay negative, as when they were added: a
    // voucher updated in place must not turn into "Rp 0".
    QTableWidgetItem *code = m_table->item(row, CodeColumn);
    const RowKind kind = code ? kindOf(code->data(Qt::UserRole).toString(), storedPrice,
                                       code->data(RewardFlagRole).toBool())
                              : RowKind::Ordinary;
    if ((kind == RowKind::Ordinary || kind == RowKind::FreeProduct) && amount < 0.0)
        amount = 0.0;

    if (code) {
        QMap<QString, QVariant> lineData = code->data(LineDataRole).toMap();
        // The line data gets the new tax as well, so getItemData agrees with the Tax column after
        // an update.
        lineData.insert(QStringLiteral("tax"), tax);
        code->setData(LineDataRole, QVariant(lineData));
    }
    setNumeric(row, AmountColumn, amount, formatCurrency(amount));
    setNumeric(row, TaxColumn, tax, formatCurrency(tax));
    setNumeric(row, TotalColumn, amount, formatCurrency(amount));
}

// Value and text change together, since the getters read the one and the cashier sees the other.
// The cell must exist.
void ItemTable::setNumeric(int row, int column, double value, const QString &text)
{
    QTableWidgetItem *cell = m_table->item(row, column);
    cell->setData(Qt::UserRole, value);
    cell->setText(text);
}

void ItemTable::removeItem(int row)
{
    if (isValidRow(row))
        m_table->removeRow(row);
}

void ItemTable::clear()
{
    // Also deletes the cells with the line data they hold. m_widestCode is not reset, so the code
    // column keeps its width for the next cart.
    m_table->setRowCount(0);
}

void ItemTable::highlightRow(int row)
{
    if (!isValidRow(row))
        return;
    const QColor highlight = QColor::fromString(QLatin1String(HIGHLIGHT_COLOR));
    for (int column = 0; column < ColumnCount; ++column) {
        if (QTableWidgetItem *cell = m_table->item(row, column)) {
            cell->setBackground(highlight);
            // Clearing the text colour makes the delegate use its default dark one, so a voucher's
            // purple does not land on the highlight. Fonts stay as they are, and a selected row
            // still shows the selection colour instead.
            cell->setData(Qt::ForegroundRole, QVariant());
        }
    }
}

void ItemTable::restoreRowStyle(int row)
{
    if (!isValidRow(row))
        return;
    QTableWidgetItem *code = m_table->item(row, CodeColumn);
    if (!code)
        return;
    const QString barcode = code->data(Qt::UserRole).toString();
    const QMap<QString, QVariant> lineData = code->data(LineDataRole).toMap();
    const bool isRewardLine = code->data(RewardFlagRole).toBool();
    const double price = numericValue(row, PriceColumn);

    // Back to a bare row first: highlight, row colours and bold all go, and applyRowLook then sets
    // what the row's kind calls for now.
    for (int column = 0; column < ColumnCount; ++column) {
        if (QTableWidgetItem *cell = m_table->item(row, column)) {
            cell->setData(Qt::BackgroundRole, QVariant());
            cell->setData(Qt::ForegroundRole, QVariant());
            cell->setFont(cellFont(false, false));
        }
    }
    const RowKind kind = kindOf(barcode, price, isRewardLine);
    // The promotion mark follows the line data, which an evaluation may have changed.
    QTableWidgetItem *description = m_table->item(row, DescriptionColumn);
    if (kind == RowKind::Ordinary && description && description->data(Qt::UserRole).isValid()) {
        const QString name = description->data(Qt::UserRole).toString();
        const QString shown = hasNamedPromotion(lineData) ? QStringLiteral("[*] ") + name : name;
        if (description->text() != shown)
            description->setText(shown);
    }
    applyRowLook(row, kind, lineData);
}

int ItemTable::rowCount() const
{
    return m_table ? m_table->rowCount() : 0;
}

int ItemTable::currentRow() const
{
    return m_table ? m_table->currentRow() : -1;
}

void ItemTable::setCurrentRow(int row)
{
    // While the selection mode is NoSelection this moves the current cell without selecting the
    // row.
    if (isValidRow(row))
        m_table->setCurrentCell(row, CodeColumn);
}

void ItemTable::scrollToBottom()
{
    const int rows = m_table->rowCount();
    if (rows == 0)
        return;
    m_table->scrollTo(m_table->model()->index(rows - 1, CodeColumn), QAbstractItemView::PositionAtBottom);
}

void ItemTable::scrollToRow(int row)
{
    if (isValidRow(row))
        m_table->scrollTo(m_table->model()->index(row, CodeColumn), QAbstractItemView::EnsureVisible);
}

void ItemTable::scrollUp(int rows)
{
    // The height of row 0 stands for all rows: at 32 px, three rows move the bar by 96 px. The
    // scroll bar itself stops at its ends, so a step too far does no harm.
    const int step = m_table->rowHeight(0) > 0 ? m_table->rowHeight(0) : kFallbackRowHeight;
    QScrollBar *bar = m_table->verticalScrollBar();
    bar->setValue(bar->value() - rows * step);
}

void ItemTable::scrollDown(int rows)
{
    const int step = m_table->rowHeight(0) > 0 ? m_table->rowHeight(0) : kFallbackRowHeight;
    QScrollBar *bar = m_table->verticalScrollBar();
    bar->setValue(bar->value() + rows * step);
}

void ItemTable::updateColumnWidths()
{
    if (!m_table)
        return;
    const int width = m_table->viewport()->width();
    if (width < 0)
        return;
    // The product is taken in 64 bits and the division rounds down, so percents that add up to 100
    // never exceed the viewport. At 800 px the defaults give 96, 320, 64, 96, 96 and 128.
    const auto widthFor = [width](int percent) { return percent > 0 ? int(qint64(width) * percent / 100) : 0; };

    const int columns = std::min<int>(ColumnCount, m_columnWidthPercents.size());
    QList<int> widths;
    for (int column = 0; column < columns; ++column)
        widths << widthFor(m_columnWidthPercents.at(column));
    // A code is never cut: its column takes what it lacks from the
    // description, which keeps at least a quarter of the grid.
    if (CodeColumn < columns && DescriptionColumn < columns) {
        // At 800 px, a code column of 96 that needs 130 lacks 34. The description can spare 320 -
        // 200 = 120, so 34 px move and the two become 130 and 286. The sum stays the same, which
        // matters as there is no horizontal scroll bar.
        const int lacking = codeColumnNeeds() - widths.at(CodeColumn);
        const int spare = widths.at(DescriptionColumn) - width / 4;
        if (lacking > 0 && spare > 0) {
            const int moved = std::min(lacking, spare);
            widths[CodeColumn] += moved;
            widths[DescriptionColumn] -= moved;
        }
    }
    // A column at 0 percent is left alone in the grid, but its header label below gets width 0, so
    // the hidden columns leave no gap in the bar.
    for (int column = 0; column < columns; ++column) {
        if (m_columnWidthPercents.at(column) > 0)
            m_table->setColumnWidth(column, widths.at(column));
    }

    QLayout *layout = m_headerWidget ? m_headerWidget->layout() : nullptr;
    if (!layout)
        return;
    const int labels = std::min<int>(layout->count(), int(widths.size()));
    for (int i = 0; i < labels; ++i) {
        if (QWidget *label = layout->itemAt(i)->widget())
            label->setFixedWidth(widths.at(i));
    }
}

int ItemTable::codeColumnNeeds() const
{
    // A 13-digit barcode at least, or the widest code shown.
    const QFontMetrics metrics(m_table->font());
    const int widest = std::max(m_widestCode, metrics.horizontalAdvance(QStringLiteral("0000000000000")));
    return widest + 2 * kTextPadding + 2;
}

// The widest code only grows, and widths are laid out again only when the column is too narrow for
// it. Adding a line with a code of usual length therefore costs one measurement.
void ItemTable::noteCodeWidth(const QString &text)
{
    const int advance = QFontMetrics(m_table->font()).horizontalAdvance(text);
    if (advance <= m_widestCode)
        return;
    m_widestCode = advance;
    if (m_table->columnWidth(CodeColumn) < codeColumnNeeds())
        updateColumnWidths();
}

bool ItemTable::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport narrows when the vertical scroll bar appears: the columns
    // follow it, so no horizontal scroll bar ever covers the last row.
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize)
        updateColumnWidths();
    // The event is passed on, not consumed: returning true here would keep the table from handling
    // its own resize.
    return QWidget::eventFilter(watched, event);
}

// The list goes by column position. A shorter one leaves the later columns as they are, and
// entries beyond the last column are ignored.
void ItemTable::setColumnWidths(const QList<int> &percents)
{
    m_columnWidthPercents = percents;
    updateColumnWidths();
}

bool ItemTable::isValidRow(int row) const
{
    return m_table && row >= 0 && row < m_table->rowCount();
}

// Meant for the columns from Qty to Total; in the first two Qt::UserRole holds text. It returns
// the stored number, not the shown one: 0.333 reads back as 0.333 although the cell says "0.33". A
// missing row or cell gives 0.0, which a caller cannot tell from a real zero.
double ItemTable::numericValue(int row, int column) const
{
    if (!isValidRow(row))
        return 0.0;
    const QTableWidgetItem *cell = m_table->item(row, column);
    return cell ? cell->data(Qt::UserRole).toDouble() : 0.0;
}

QString ItemTable::getItemBarcode(int row) const
{
    if (!isValidRow(row))
        return QString();
    const QTableWidgetItem *cell = m_table->item(row, CodeColumn);
    return cell ? cell->data(Qt::UserRole).toString() : QString();
}

double ItemTable::getItemQty(int row) const
{
    return numericValue(row, QtyColumn);
}

double ItemTable::getItemPrice(int row) const
{
    return numericValue(row, PriceColumn);
}

double ItemTable::getItemDiscount(int row) const
{
    return numericValue(row, DiscountColumn);
}

double ItemTable::getItemTotal(int row) const
{
    return numericValue(row, TotalColumn);
}

QMap<QString, QVariant> ItemTable::getItemData(int row) const
{
    if (!isValidRow(row))
        return {};
    const QTableWidgetItem *cell = m_table->item(row, CodeColumn);
    return cell ? cell->data(LineDataRole).toMap() : QMap<QString, QVariant>();
}

QString ItemTable::formatAmount(double value)
{
    // std::round takes halves away from zero; the grouping is the receipt's,
    // which shows -0 (from -0.4) and a value that is not a number as 0.
    return Utils::Money::formatRupiah(std::isfinite(value) ? std::round(value) : 0.0);
}

QString ItemTable::formatCurrency(double value)
{
    return QStringLiteral("Rp ") + formatAmount(value);
}

// `value` is stored only for a numeric cell. For code and description addItem passes 0.0 and sets
// Qt::UserRole itself. The table takes ownership of the item once setItem places it.
QTableWidgetItem *ItemTable::createTableItem(const QString &text, double value, bool numeric)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (numeric) {
        item->setData(Qt::UserRole, value);
        item->setData(Qt::TextAlignmentRole, kRightAligned);
    }
    return item;
}

} // namespace Tillora::UI::Widgets::Cashier
