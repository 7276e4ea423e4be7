#include "ui/dialogs/productsearchdialog.h"

#include "services/cashier/productapiservice.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/searchdialogparts.h"
#include "ui/dialogs/searchsequencer.h"
#include "ui/widgets/cashier/itemtable.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

using Services::Cashier::ProductApiService;
namespace SearchDialogParts = Dialogs::SearchDialogParts;

namespace {

enum Column { BarcodeColumn = 0, NameColumn, PriceColumn, StockColumn, UnitColumn, ColumnCount };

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

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

ProductSearchDialog::ProductSearchDialog(ProductApiService *productService, QWidget *parent)
    : QDialog(parent), m_productService(productService)
{
    setupUI();

    m_sequencer = new Dialogs::SearchSequencer(
        [this](const QString &keyword) {
            if (m_productService)
                m_productService->searchItems(keyword, 0, kSearchLimit);
        },
        this);
    if (m_productService) {
        connect(m_productService, &ProductApiService::itemsSearched, this, &ProductSearchDialog::onItemsSearched);
        connect(m_productService, &ProductApiService::itemsSearchFailed, this,
                &ProductSearchDialog::onItemsSearchFailed);
    }

    m_searchInput->setFocus();
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &ProductSearchDialog::focusKeyword);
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

    m_searchInput = SearchDialogParts::addKeywordField(this, layout, tr("Search Product"),
                                                      tr("Enter product name, barcode, or price..."));
    // The keyword field stands out while it has the focus, so the cashier sees where typing goes.
    m_searchInput->setStyleSheet(m_searchInput->styleSheet()
                                 + QStringLiteral("QLineEdit:focus { border: 2px solid #D32F2F; background: #FFEB3B;"
                                                  " color: #D32F2F; font-weight: 600;"
                                                  " selection-background-color: #D32F2F;"
                                                  " selection-color: #FFEB3B; }"));
    m_statusLabel = SearchDialogParts::addStatusLine(this, layout, tr("Enter search keyword (minimum 3 characters)"));

    m_resultsTable = SearchDialogParts::addResultTable(
        this, layout, {tr("Barcode"), tr("Name"), tr("Price"), tr("Stock"), tr("Unit")});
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
    connect(m_resultsTable, &QTableWidget::cellDoubleClicked, this, &ProductSearchDialog::onItemSelected);

    SearchDialogParts::addButtonRow(this, layout, tr("Cancel (Esc)"), tr("Select (Enter)"), &m_cancelButton,
                                    &m_selectButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProductSearchDialog::reject);
    connect(m_selectButton, &QPushButton::clicked, this, &ProductSearchDialog::onItemSelected);

    setTabOrder(m_searchInput, m_resultsTable);
    setTabOrder(m_resultsTable, m_cancelButton);
    setTabOrder(m_cancelButton, m_selectButton);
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
    if (!m_productService) {
        updateStatusLabel(tr("Product API service not available"));
        return;
    }
    const QString keyword = m_searchInput->text().trimmed();
    if (keyword.isEmpty()) {
        updateStatusLabel(tr("Please enter product name, barcode, or price"));
        return;
    }
    updateStatusLabel(tr("Searching..."));
    m_sequencer->request(keyword);
}

void ProductSearchDialog::onItemsSearched(const QVariantList &items, int totalCount)
{
    if (!m_sequencer->shouldApply())
        return;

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
    m_currentResults = kept;
    populateTable(kept);
    m_sequencer->noteApplied();

    if (kept.isEmpty())
        updateStatusLabel(tr("No items found"));
    else
        updateStatusLabel(tr("Found %1 item(s)").arg(totalCount + kept.size() - items.size()));
}

void ProductSearchDialog::onItemsSearchFailed(const QString &errorMessage)
{
    if (!m_sequencer->shouldApply())
        return;
    updateStatusLabel(tr("Search failed: %1").arg(errorMessage));
    m_resultsTable->setRowCount(0);
    m_currentResults.clear();
    m_sequencer->noteApplied();
}

void ProductSearchDialog::populateTable(const QVariantList &items)
{
    const bool sorting = m_resultsTable->isSortingEnabled();
    m_resultsTable->setSortingEnabled(false);
    m_resultsTable->setUpdatesEnabled(false);

    m_resultsTable->setRowCount(items.size());
    for (int row = 0; row < items.size(); ++row) {
        if (!items.at(row).canConvert<QVariantMap>()) {
            for (int column = 0; column < ColumnCount; ++column)
                m_resultsTable->setItem(row, column, SearchDialogParts::readOnlyCell(QString()));
            continue;
        }
        const QVariantMap item = items.at(row).toMap();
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
    // A new result starts at its first row: Enter must never take the row
    // index reached in the previous result.
    if (!items.isEmpty())
        m_resultsTable->setCurrentCell(0, BarcodeColumn);

    m_resultsTable->setUpdatesEnabled(true);
    m_resultsTable->setSortingEnabled(sorting);
}

void ProductSearchDialog::clearResults()
{
    m_sequencer->cancel();
    m_currentResults.clear();
    m_selectedItems.clear();
    m_resultsTable->setRowCount(0);
    m_resultsTable->clearSelection();
    m_resultsTable->setCurrentCell(-1, -1);
    m_sequencer->noteApplied();
    updateStatusLabel(tr("Enter product name, barcode, or price (minimum 1 character)"));
}

QString ProductSearchDialog::formatCurrency(double amount) const
{
    return Cashier::ItemTable::formatCurrency(amount);
}

void ProductSearchDialog::onItemSelected()
{
    m_selectedItems.clear();
    // Rows of an outdated keyword, or rows shown while a newer search is
    // pending, are never taken.
    if (!m_sequencer->showsLatest() || m_resultsTable->rowCount() == 0)
        return;
    int row = m_resultsTable->currentRow();
    if (row < 0) {
        row = 0;
        m_resultsTable->setCurrentCell(0, BarcodeColumn);
    }
    const QTableWidgetItem *first = m_resultsTable->item(row, BarcodeColumn);
    const QVariant data = first ? first->data(Qt::UserRole) : QVariant();
    if (data.canConvert<QVariantMap>())
        m_selectedItems.append(data.toMap());
    if (!m_selectedItems.isEmpty())
        accept();
}

void ProductSearchDialog::updateStatusLabel(const QString &text)
{
    if (m_statusLabel)
        m_statusLabel->setText(text);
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

bool ProductSearchDialog::tableHasRows() const
{
    return m_resultsTable->rowCount() > 0;
}

bool ProductSearchDialog::onFirstRowOrNone() const
{
    return m_resultsTable->currentRow() <= 0;
}

void ProductSearchDialog::focusTable()
{
    m_resultsTable->setFocus();
    if (m_resultsTable->currentRow() < 0)
        m_resultsTable->setCurrentCell(0, BarcodeColumn);
}

void ProductSearchDialog::focusKeyword()
{
    m_searchInput->setFocus();
    m_searchInput->selectAll();
}

bool ProductSearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_searchInput && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Down)
            && tableHasRows()) {
            focusTable();
            return true;
        }
        if (watched == m_resultsTable
            && (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Up && onFirstRowOrNone()))) {
            focusKeyword();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ProductSearchDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (isEnter(event->key())
        && ((event->modifiers() & Qt::ControlModifier) || m_resultsTable->hasFocus())) {
        onItemSelected();
        return;
    }
    if (event->key() == Qt::Key_Down && m_searchInput->hasFocus() && tableHasRows()) {
        focusTable();
        return;
    }
    if (event->key() == Qt::Key_Up && m_resultsTable->hasFocus() && onFirstRowOrNone()) {
        focusKeyword();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tillora::UI::Widgets
