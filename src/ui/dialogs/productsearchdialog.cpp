#include "ui/dialogs/productsearchdialog.h"

#include "services/cashier/productapiservice.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/searchdialogparts.h"
#include "ui/widgets/cashier/itemtable.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

using Services::Cashier::ProductApiService;
namespace SearchDialogParts = Dialogs::SearchDialogParts;

namespace {

enum Column { BarcodeColumn = 0, NameColumn, PriceColumn, StockColumn, UnitColumn };

const QString kBarcodePrefix = QStringLiteral("Barcode: ");
const QString kPricePrefix = QStringLiteral("Sell price: ");
const QString kStockPrefix = QStringLiteral("Stock: ");
const QString kUnitPrefix = QStringLiteral("UOM: ");

// The product id the exclusion matches: the first of the keys that is present decides.
int productIdOf(const QVariantMap &item)
{
    for (const char *key : {"odoo_product_id", "product_id", "odoo_id"}) {
        const auto it = item.constFind(QLatin1String(key));
        if (it != item.constEnd())
            return it->toInt();
    }
    return 0;
}

// "Barcode: 899123 | Sell price: ..." gives "899123"; without a following " |"
// the rest of the description is the barcode.
QString barcodeFromDescription(const QString &description)
{
    const int at = description.indexOf(kBarcodePrefix);
    if (at < 0)
        return QString();
    const int start = at + kBarcodePrefix.size();
    const int bar = description.indexOf(QStringLiteral(" |"), start);
    if (bar > start)
        return description.mid(start, bar - start).trimmed();
    return description.mid(start).trimmed();
}

struct RowValues
{
    QString barcode;
    QString name;
    double price = 0.0;
    double stock = 0.0;
    QString unit;
};

RowValues rowValuesOf(const QVariantMap &item)
{
    RowValues v;
    const QString description = item.value(QStringLiteral("description")).toString();
    v.barcode = item.value(QStringLiteral("id")).toString();
    if (v.barcode.isEmpty())
        v.barcode = barcodeFromDescription(description);
    v.name = item.contains(QStringLiteral("title")) ? item.value(QStringLiteral("title")).toString()
                                                    : item.value(QStringLiteral("name")).toString();

    for (const QString &part : description.split(QStringLiteral(" | "))) {
        if (part.startsWith(kPricePrefix))
            v.price = part.mid(kPricePrefix.size()).trimmed().toDouble();
        else if (part.startsWith(kStockPrefix))
            v.stock = part.mid(kStockPrefix.size()).trimmed().toDouble();
        else if (part.startsWith(kUnitPrefix))
            v.unit = part.mid(kUnitPrefix.size()).trimmed();
    }
    if (item.contains(QStringLiteral("sell_price")))
        v.price = item.value(QStringLiteral("sell_price")).toDouble();
    if (item.contains(QStringLiteral("stock")))
        v.stock = item.value(QStringLiteral("stock")).toDouble();
    if (item.contains(QStringLiteral("uom")))
        v.unit = item.value(QStringLiteral("uom")).toString();
    return v;
}

} // namespace

ProductSearchDialog::ProductSearchDialog(ProductApiService *productService, QWidget *parent)
    : SearchDialog(parent), m_productService(productService)
{
    setupUI();

    if (m_productService) {
        connect(m_productService, &ProductApiService::itemsSearched, this, &ProductSearchDialog::onItemsSearched);
        connect(m_productService, &ProductApiService::itemsSearchFailed, this,
                &ProductSearchDialog::onItemsSearchFailed);
    }

    m_searchInput->setFocus();
    m_searchInput->installEventFilter(this);
    m_resultsTable->installEventFilter(this);

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kTypingDelayMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &ProductSearchDialog::onSearch);
    connect(m_searchInput, &QLineEdit::textChanged, this, &ProductSearchDialog::onKeywordChanged);
    connect(m_searchInput, &QLineEdit::returnPressed, this, [this] {
        m_searchTimer.stop();
        onSearch();
    });
}

void ProductSearchDialog::runSearch(const QString &keyword)
{
    if (m_productService)
        m_productService->searchItems(keyword, 0, kSearchLimit);
}

void ProductSearchDialog::setupUI()
{
    setWindowTitle(tr("Search Product"));
    setModal(true);
    setStyleSheet(StyleManager::getDialogStyle());

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const int w = qMin(static_cast<int>(available.width() * 0.85), 1100);
        const int h = qMin(static_cast<int>(available.height() * 0.85), 700);
        setMinimumSize(qMin(w, 800), qMin(h, 550));
        resize(w, h);
    } else {
        setMinimumSize(800, 550);
        resize(870, 652);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(StyleManager::getStandardMargins());
    layout->setSpacing(StyleManager::getSpacingMedium());

    addSearchParts(layout, tr("Search Product"), tr("Enter product name, barcode, or price..."),
                   tr("Enter search keyword (minimum 3 characters)"),
                   {tr("Barcode"), tr("Name"), tr("Price"), tr("Stock"), tr("Unit")}, tr("Cancel (Esc)"),
                   tr("Select (Enter)"));
    // The keyword field stands out while it has the focus, so the cashier sees where typing goes.
    m_searchInput->setStyleSheet(m_searchInput->styleSheet()
                                 + QStringLiteral("QLineEdit:focus { border: 2px solid #D32F2F; background: #FFEB3B;"
                                                  " color: #D32F2F; font-weight: 600;"
                                                  " selection-background-color: #D32F2F;"
                                                  " selection-color: #FFEB3B; }"));
    m_resultsTable->setFocusPolicy(Qt::StrongFocus);
    QHeaderView *header = m_resultsTable->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    const int fixedWidths[][2] = {{BarcodeColumn, 150}, {PriceColumn, 110}, {StockColumn, 90}, {UnitColumn, 90}};
    for (const auto &fixed : fixedWidths) {
        header->setSectionResizeMode(fixed[0], QHeaderView::Fixed);
        m_resultsTable->setColumnWidth(fixed[0], fixed[1]);
    }
    m_resultsTable->setStyleSheet(QStringLiteral(
        "QTableWidget { border: 1px solid #E0E0E0; border-radius: 4px; background: #F3F6FA; }"
        "QTableWidget::item:selected { background: #f9a825; color: black; font-weight: bold; }"));
}

void ProductSearchDialog::setExcludedProductIds(const QSet<int> &productIds)
{
    m_excludedProductIds = productIds;
}

void ProductSearchDialog::resetForOpen()
{
    clearResults();
    m_searchInput->clear();
    focusKeyword();
}

void ProductSearchDialog::onKeywordChanged(const QString &text)
{
    if (text.isEmpty()) {
        m_searchTimer.stop();
        clearResults();
    } else if (text.size() >= 2) {
        m_searchTimer.start();
    }
    // One character waits for Enter; a timer already running still fires.
}

void ProductSearchDialog::onSearch()
{
    startSearch(m_productService != nullptr, 1,
                {tr("Product API service not available"), tr("Please enter product name, barcode, or price"),
                 tr("Searching...")});
}

void ProductSearchDialog::onItemsSearched(const QVariantList &items, int totalCount)
{
    QVariantList kept;
    for (const QVariant &element : items) {
        if (!element.canConvert<QVariantMap>())
            continue;
        const QVariantMap item = element.toMap();
        const int productId = productIdOf(item);
        if (productId > 0 && m_excludedProductIds.contains(productId))
            continue;
        kept.append(item);
    }
    showResults(kept, kept.isEmpty() ? tr("No items found")
                                     : tr("Found %1 item(s)").arg(totalCount + kept.size() - items.size()));
}

void ProductSearchDialog::onItemsSearchFailed(const QString &errorMessage)
{
    showFailure(tr("Search failed: %1").arg(errorMessage));
}

void ProductSearchDialog::fillRow(int row, const QVariantMap &item)
{
    const RowValues v = rowValuesOf(item);
    QTableWidgetItem *barcode = SearchDialogParts::readOnlyCell(v.barcode);
    barcode->setData(Qt::UserRole, item);
    m_resultsTable->setItem(row, BarcodeColumn, barcode);
    m_resultsTable->setItem(row, NameColumn, SearchDialogParts::readOnlyCell(v.name));
    m_resultsTable->setItem(row, PriceColumn,
                            Cashier::ItemTable::createTableItem(formatCurrency(v.price), v.price, true));
    m_resultsTable->setItem(row, StockColumn,
                            Cashier::ItemTable::createTableItem(QString::number(v.stock, 'f', 2), v.stock, true));
    m_resultsTable->setItem(row, UnitColumn, SearchDialogParts::readOnlyCell(v.unit));
}

void ProductSearchDialog::clearResults()
{
    clearRows();
    m_selectedItems.clear();
    updateStatusLabel(tr("Enter product name, barcode, or price (minimum 1 character)"));
}

QString ProductSearchDialog::formatCurrency(double amount) const
{
    return Cashier::ItemTable::formatCurrency(amount);
}

void ProductSearchDialog::onItemSelected()
{
    m_selectedItems.clear();
    const QVariant data = recordToTake();
    if (!data.canConvert<QVariantMap>())
        return;
    m_selectedItems.append(data.toMap());
    accept();
}

void ProductSearchDialog::done(int result)
{
    if (result == QDialog::Rejected)
        clearResults();
    QDialog::done(result);
}

void ProductSearchDialog::reject()
{
    clearResults();
    QDialog::reject();
}

bool ProductSearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Tab moves between the keyword and the rows as Down and Up do.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_searchInput && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Down)
            && m_resultsTable->rowCount() > 0) {
            focusTable();
            return true;
        }
        if (watched == m_resultsTable
            && (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Up && m_resultsTable->currentRow() <= 0))) {
            focusKeyword();
            return true;
        }
    }
    return SearchDialog::eventFilter(watched, event);
}

} // namespace Tillora::UI::Widgets
