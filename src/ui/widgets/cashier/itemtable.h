#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class QTableWidget;
class QTableWidgetItem;

namespace Tillora::UI::Widgets::Cashier {

// The cart grid of a cashier tab: one row per cart line, in cart order, under a
// header bar of its own that follows the grid's column widths. It holds no
// cart logic: the tab inserts, updates, removes and styles rows at the cart
// line's own index. Each row keeps the line map and the reward flag in its
// code cell, so the grid tells a reward row from an ordinary one by itself.
//
// Row kinds (reward rows tested in this order): a barcode beginning
// "VOUCHER_" is a voucher row, a negative unit price or a barcode beginning
// "PRODUCT_DISCOUNT_" a discount row, any other reward line a free-product
// row. Voucher and discount rows keep their negative amount; ordinary and
// free-product rows never show one below 0.
//
// Money on screen goes through formatCurrency (the one formatter of the
// cashier screen and its dialogs). Cells are painted by a file-local delegate.
class ItemTable final : public QWidget
{
    Q_OBJECT
public:
    enum Column {
        CodeColumn = 0,
        DescriptionColumn,
        QtyColumn,
        PriceColumn,
        DiscountColumn,
        AmountColumn,
        TaxColumn,
        TotalColumn,
        ColumnCount
    };
    // Roles of the code cell beyond Qt::UserRole (the barcode).
    static constexpr int LineDataRole = Qt::UserRole + 1;
    static constexpr int RewardFlagRole = Qt::UserRole + 2;

    static constexpr const char *HIGHLIGHT_COLOR = "#FFCDD2";

    explicit ItemTable(QWidget *parent = nullptr);
    ~ItemTable() override;

    // Inserts a row at `row` (appends when negative or beyond the last row).
    // The product's "barcode" and "name" are shown; lineData stays in the code cell.
    void addItem(const QMap<QString, QVariant> &product, double quantity, double price, double discount, double tax,
                 const QMap<QString, QVariant> &lineData, bool isRewardLine, int row = -1);
    // Rewrites the numbers of a row. A negative price or discount and a
    // quantity of 0 or less are not written; the look of the row is kept.
    void updateItem(int row, double quantity, double price, double discount, double tax);
    void removeItem(int row);
    void clear();

    // Marks the last added row; restoreRowStyle gives a row its kind's look back.
    void highlightRow(int row);
    void restoreRowStyle(int row);

    int rowCount() const;
    int currentRow() const;
    void setCurrentRow(int row);

    void scrollToBottom();
    void scrollToRow(int row);
    void scrollUp(int rows);
    void scrollDown(int rows);

    void updateColumnWidths();
    void setColumnWidths(const QList<int> &percents);
    QList<int> columnWidths() const { return m_columnWidthPercents; }

    // Stored values of a row; empty or 0 for a row that does not exist.
    QString getItemBarcode(int row) const;
    double getItemQty(int row) const;
    double getItemPrice(int row) const;
    double getItemDiscount(int row) const;
    double getItemTotal(int row) const;
    QMap<QString, QVariant> getItemData(int row) const;

    // The grid itself: the tab drives its current cell, selection mode and focus.
    QTableWidget *table() const { return m_table; }
    QWidget *headerWidget() const { return m_headerWidget; }

    // "Rp " and the amount rounded to a whole Rupiah (halves away from zero),
    // "." before every group of three digits, a minus sign directly before
    // the first digit; anything that rounds to zero (or is not a number) is "Rp 0".
    static QString formatCurrency(double value);
    // The same text without "Rp " (the top panel's figures).
    static QString formatAmount(double value);

    // A non-editable cell; a numeric one also stores the value and aligns right.
    static QTableWidgetItem *createTableItem(const QString &text, double value, bool numeric);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void itemDoubleClicked(int row, int column);
    void itemSelectionChanged(int row);

private:
    enum class RowKind { Ordinary, Voucher, Discount, FreeProduct };

    static RowKind kindOf(const QString &barcode, double price, bool isRewardLine);
    static QString codeText(RowKind kind, const QString &barcode);
    static bool hasNamedPromotion(const QMap<QString, QVariant> &lineData);
    QWidget *createHeaderWidget();
    void setupTable();
    void applyRowLook(int row, RowKind kind, const QMap<QString, QVariant> &lineData);
    bool isValidRow(int row) const;
    int codeColumnNeeds() const;
    void noteCodeWidth(const QString &text);
    double numericValue(int row, int column) const;
    void setNumeric(int row, int column, double value, const QString &text);

    QTableWidget *m_table = nullptr;
    QWidget *m_headerWidget = nullptr;
    QList<int> m_columnWidthPercents;
    int m_widestCode = 0; // px, the widest code text added so far
};

} // namespace Tillora::UI::Widgets::Cashier
