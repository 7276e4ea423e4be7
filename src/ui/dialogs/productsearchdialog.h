#pragma once

#include <QDialog>
#include <QSet>
#include <QTimer>
#include <QVariantList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Tillora::Services::Cashier {
class ProductApiService;
}
namespace Tillora::UI::Dialogs {
class SearchSequencer;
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
class ProductSearchDialog final : public QDialog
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
    void onItemSelected();
    void onItemsSearched(const QVariantList &items, int totalCount);
    void onItemsSearchFailed(const QString &errorMessage);

    void done(int result) override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupUI();
    void populateTable(const QVariantList &items);
    void clearResults();
    void updateStatusLabel(const QString &text);
    void onKeywordChanged(const QString &text);
    void focusTable();
    void focusKeyword();
    bool tableHasRows() const;
    bool onFirstRowOrNone() const;

    Services::Cashier::ProductApiService *m_productService;
    QLineEdit *m_searchInput = nullptr;
    QTableWidget *m_resultsTable = nullptr;
    QPushButton *m_selectButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QVariantList m_currentResults;
    QVariantList m_selectedItems;
    QSet<int> m_excludedProductIds;
    QTimer m_searchTimer;
    Dialogs::SearchSequencer *m_sequencer = nullptr;
};

} // namespace Tillora::UI::Widgets
