#pragma once

#include "ui/dialogs/searchdialog.h"

#include <QSet>
#include <QTimer>

namespace Tillora::Services::Cashier {
class ProductApiService;
}

namespace Tillora::UI::Widgets {

// The cashier's product search: a keyword (name, barcode or price) searched
// through the tab's ProductApiService, at most 50 items, shown in a table
// driven from the keyboard. exec() gives 1 when a row was taken
// (selectedItems() then holds its item map) and 0 on Esc, Cancel or close,
// which also empty the table. The cashier screen keeps one instance and calls
// setExcludedProductIds() and resetForOpen() before each exec(). The service
// is not owned and may be null. Only the result of the latest keyword is ever
// shown or taken, and Enter after a new search takes that result's first row.
class ProductSearchDialog final : public Dialogs::SearchDialog
{
    Q_OBJECT

public:
    static constexpr int kSearchLimit = 50;
    static constexpr int kTypingDelayMs = 300;

    explicit ProductSearchDialog(Services::Cashier::ProductApiService *productService, QWidget *parent = nullptr);

    // Items whose product id ("odoo_product_id", else "product_id", else
    // "odoo_id") is one of these are left out of the next results.
    void setExcludedProductIds(const QSet<int> &productIds);
    void resetForOpen();
    QVariantList selectedItems() const { return m_selectedItems; }

    // "Rp 12.500": whole Rupiah, "." between thousands, minus before the digits.
    QString formatCurrency(double amount) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onSearch();
    void onItemSelected() override;
    void onItemsSearched(const QVariantList &items, int totalCount);
    void onItemsSearchFailed(const QString &errorMessage);

    void done(int result) override;
    void reject() override;

protected:
    void runSearch(const QString &keyword) override;
    void fillRow(int row, const QVariantMap &item) override;

private:
    void setupUI();
    void clearResults();
    void onKeywordChanged(const QString &text);

    Services::Cashier::ProductApiService *m_productService;
    QVariantList m_selectedItems;
    QSet<int> m_excludedProductIds;
    QTimer m_searchTimer;
};

} // namespace Tillora::UI::Widgets
