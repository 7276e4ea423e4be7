/*
 * Shows the promotions as a paged table and opens a detail dialog for the row that is clicked or
 * confirmed with Enter. Requests go out through PromotionApiService, and its signals bring back
 * the page, the details or an error text. A request can still be waiting while the event loop
 * delivers clicks and pushed updates, so m_requestWaiting marks the wait and m_pageRequestHeld
 * remembers that a page load is due afterwards. The chosen row's record is kept in
 * m_selectedPromotion from the click until the dialog closes or the details fail to load.
 */
#include "ui/widgets/promotionwidget.h"

#include "config/configmanager.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/promotion/promotionapiservice.h"
#include "services/websocket/websocketeventhandler.h"
#include "ui/common/paginationwidget.h"
#include "ui/common/stylemanager.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

using Tillora::Services::Promotion::PromotionApiService;
using Tillora::Utils::JsonHelper;
using Tillora::Utils::Logger;

namespace Tillora::UI::Widgets {

namespace {

// Must match the header labels in setupUI() and the cells built in updateTable(), which reads one
// cell for each column.
constexpr int kColumnCount = 6;
constexpr int kFirstPerPageIndex = 1; // "25/page"
// There is no entry for the last column, because that one stretches to fill the table.
constexpr int kMinimumWidths[] = {200, 80, 100, 80, 60};

// The update types that reload the list; onMasterdataUpdated() compares them exactly, case
// included.
const QString kPromotionKinds[] = {QStringLiteral("promotion"), QStringLiteral("loyalty.program"),
                                   QStringLiteral("loyalty")};

} // namespace

PromotionWidget::PromotionWidget(Services::WebSocket::WebSocketEventHandler *eventHandler, QWidget *parent)
    : QWidget(parent)
{
    // The clients and the service are children of this widget and are deleted with it.
    m_httpClient = new Network::Http::HttpClient(this);
    m_apiClient = new Network::Api::ApiClient(m_httpClient, this);
    m_promotionService =
        new PromotionApiService(m_apiClient, m_httpClient, Config::ConfigManager::instance(), this);
    // The table and the signal connections must exist before the first request, because its answer
    // can arrive while requestPage() is still running.
    setupUI(eventHandler);
    requestPage();
}

PromotionWidget::~PromotionWidget() = default;

// Returns the widget to put into a layout for a label from StyleManager::createLabel(). If the
// label carries an icon container as a dynamic property, that container is returned, because
// adding the label alone would pull it out of the container. Without the property the QVariant
// converts to null and the label itself is used.
QWidget *PromotionWidget::placeOf(QLabel *label)
{
    auto *container = label->property("_iconContainer").value<QWidget *>();
    return container ? container : label;
}

void PromotionWidget::setupUI(Services::WebSocket::WebSocketEventHandler *eventHandler)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout();
    header->setSpacing(16);
    QLabel *title = StyleManager::createLabel(tr("Promotions & Discounts"), QStringLiteral("solid tags"), false, this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; color: #212121;"));
    header->addWidget(placeOf(title));
    header->addStretch();
    layout->addLayout(header);

    auto *subtitle = new QLabel(tr("Automatic promotions managed in Odoo. General discounts apply to all customers, "
                                   "member-only discounts require customer scan."),
                                this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 400; color: #757575;"));
    layout->addWidget(subtitle);
    layout->addSpacing(8);

    // Shows the middleware's failure texts: never read as rich text.
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("promotionErrorLabel"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(StyleManager::getErrorBoxStyle());
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    m_table = new QTableWidget(0, kColumnCount, this);
    m_table->setObjectName(QStringLiteral("promotionTable"));
    m_table->setHorizontalHeaderLabels(
        {tr("Name"), tr("Trigger"), tr("Type"), tr("Status"), tr("POS"), tr("Dates")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->setShowGrid(true);
    m_table->setAlternatingRowColors(true);
    // Reachable by Tab so the list works from the keyboard (arrows, Enter);
    // Tab itself leaves the table instead of walking its cells.
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->setTabKeyNavigation(false);
    // Lets eventFilter() see key presses before the table handles them.
    m_table->installEventFilter(this);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: #FAFAFA; color: #212121; font-weight: bold; "
                       "font-size: 13px; padding: 10px 8px; border: none; border-bottom: 1px solid #E0E0E0; "
                       "border-right: 1px solid #E0E0E0; }"));
    m_table->setStyleSheet(
        QStringLiteral("QTableWidget { font-size: 13px; border: 1px solid #E0E0E0; gridline-color: #E0E0E0; "
                       "background: #FFFFFF; alternate-background-color: #F8F8F8; "
                       "selection-background-color: #E8F4F8; selection-color: #212121; }"
                       "QTableWidget::item { padding: 10px 8px; }"
                       "QTableWidget::item:selected { background: #E8F4F8; color: #212121; }"
                       "QTableWidget::item:hover { background: #F8F8F8; }"));
    layout->addWidget(m_table, 1);

    m_pagination = new PaginationWidget(this);
    // Done before the pager's signals are connected below, so this initial choice cannot start a
    // request. It does not set m_itemsPerPage either, so the two starting values have to agree.
    m_pagination->setCurrentPerPage(kFirstPerPageIndex, true);
    layout->addWidget(m_pagination);
    // Giving this page the focus puts it on the table, so the arrow keys work at once.
    setFocusProxy(m_table);

    connect(m_table, &QTableWidget::cellClicked, this, &PromotionWidget::onTableItemClicked);
    connect(m_pagination, &PaginationWidget::pageChanged, this, &PromotionWidget::onPageChanged);
    connect(m_pagination, &PaginationWidget::perPageChanged, this, &PromotionWidget::onPerPageChanged);
    connect(m_promotionService, &PromotionApiService::promotionsLoaded, this, &PromotionWidget::onPromotionsLoaded);
    connect(m_promotionService, &PromotionApiService::promotionsLoadFailed, this,
            &PromotionWidget::onPromotionsLoadFailed);
    connect(m_promotionService, &PromotionApiService::promotionDetailsLoaded, this,
            &PromotionWidget::onPromotionDetailsLoaded);
    connect(m_promotionService, &PromotionApiService::promotionDetailsLoadFailed, this,
            &PromotionWidget::onPromotionDetailsLoadFailed);

    // The handler may be null; the list is then not refreshed by pushed changes.
    if (eventHandler) {
        connect(eventHandler, &Services::WebSocket::WebSocketEventHandler::masterdataUpdated, this,
                &PromotionWidget::onMasterdataUpdated);
        Logger::instance()->debug(QStringLiteral("PromotionWidget: Connected to middleware event handler for auto-refresh"));
    }
}

// Makes Enter on the current row do the same as a click. The key is consumed so that the table
// does not handle it as well; with no current row, and for other keys, the event takes its normal
// course.
bool PromotionWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_table->currentRow() >= 0) {
            onTableItemClicked(m_table->currentRow(), 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PromotionWidget::requestPage()
{
    // The HTTP wait runs the event loop: a page asked for meanwhile follows this one.
    if (m_requestWaiting) {
        m_pageRequestHeld = true;
        return;
    }
    emit showProgress(true);
    m_errorLabel->hide();
    m_requestWaiting = true;
    // Page index 2 at 25 per page passes 50 and 25, the entries to skip and the entries to fetch.
    m_promotionService->loadPromotions(m_currentPage * m_itemsPerPage, m_itemsPerPage);
    m_requestWaiting = false;
    // One flag stands for however many requests came in during the wait, so a single load follows.
    // It reads the page and page size as they are by then, so the latest choice wins.
    if (m_pageRequestHeld) {
        m_pageRequestHeld = false;
        requestPage();
    }
}

void PromotionWidget::loadPromotions()
{
    requestPage();
}

void PromotionWidget::onPageChanged(int page)
{
    // The index counts from 0, as the offset in requestPage() needs, whereas setCurrentPage() is
    // given numbers that count from 1.
    m_currentPage = page;
    requestPage();
}

void PromotionWidget::onPerPageChanged(int itemsPerPage)
{
    m_itemsPerPage = itemsPerPage;
    // The old index would point at other entries under the new size: index 3 starts at 75 with 25
    // per page but at 300 with 100. The list therefore returns to its start.
    m_currentPage = 0;
    m_pagination->setCurrentPage(1);
    requestPage();
}

void PromotionWidget::onPromotionsLoaded(const QVariantList &promotions, int totalCount)
{
    m_totalCount = totalCount;
    updateTable(promotions);
    // A shorter list may move the pager back to its new last page; that page
    // is then requested once this answer is done.
    m_pagination->setMaxPage(calculateMaxPage(m_totalCount, m_itemsPerPage));
    // This has to follow setMaxPage(): if that moved the pager, onPageChanged() has already stored
    // the new index, and this line shows that one instead of the old page.
    m_pagination->setCurrentPage(m_currentPage + 1);
    emit showProgress(false);
    m_errorLabel->hide();
}

void PromotionWidget::onPromotionsLoadFailed(const QString &errorMessage)
{
    emit showProgress(false);
    showError(tr("Error: %1").arg(errorMessage));
    Logger::instance()->error(QStringLiteral("Failed to load promotions: %1").arg(errorMessage));
}

void PromotionWidget::onPromotionDetailsLoaded(const QVariantList &rules, const QVariantList &rewards)
{
    // The wait is over; the dialog below may run while pushed changes reload the list.
    m_requestWaiting = false;
    emit showProgress(false);
    // An empty selection means there is no record to show, so an answer that arrives after the
    // selection was cleared opens no dialog.
    if (!m_selectedPromotion.isEmpty())
        showDetailDialog(m_selectedPromotion, rules, rewards);
}

void PromotionWidget::onPromotionDetailsLoadFailed(const QString &errorMessage)
{
    m_requestWaiting = false;
    emit showProgress(false);
    showError(tr("Error loading promotion details: %1").arg(errorMessage));
    Logger::instance()->error(QStringLiteral("Failed to load promotion details: %1").arg(errorMessage));
    // Forgets the row whose details failed, so that no later answer is shown under its name.
    m_selectedPromotion.clear();
}

void PromotionWidget::showError(const QString &text)
{
    m_errorLabel->setText(text);
    m_errorLabel->show();
}

// Loads the details of a row; the column plays no part. Unlike a page request, a click made during
// a wait is dropped and not repeated later.
void PromotionWidget::onTableItemClicked(int row, int)
{
    if (m_requestWaiting)
        return;
    // A row whose list entry was not a map has no items at all, and the click ends here.
    const QTableWidgetItem *first = m_table->item(row, 0);
    if (!first)
        return;
    const QVariant program = first->data(Qt::UserRole + 1);
    if (program.typeId() == QMetaType::QVariantMap)
        m_selectedPromotion = program.toMap();
    // The "No promotions found" row carries no id, which reads as 0 and stops here before a
    // request is made.
    const int id = first->data(Qt::UserRole).toInt();
    if (id <= 0)
        return;

    emit showProgress(true);
    m_requestWaiting = true;
    m_promotionService->loadPromotionDetails(id);
    // Both answer handlers clear the flag themselves; this also covers a call that returns without
    // either of them having run.
    m_requestWaiting = false;
    // Catches up on a page load that was put off while the details were on their way.
    if (m_pageRequestHeld) {
        m_pageRequestHeld = false;
        requestPage();
    }
}

void PromotionWidget::onDetailDialogClosed()
{
    m_selectedPromotion.clear();
    if (m_detailDialog) {
        // Runs from the dialog's finished signal while its exec() is still on the stack, so
        // deletion is left to the event loop. Resetting the pointer tells showDetailDialog() that
        // nothing remains to release.
        m_detailDialog->deleteLater();
        m_detailDialog = nullptr;
    }
}

void PromotionWidget::onMasterdataUpdated(const QString &type, const QVariantMap &)
{
    // Updates of any other type are ignored. A matching one reloads the page currently shown and
    // does not go back to the first.
    if (std::find(std::begin(kPromotionKinds), std::end(kPromotionKinds), type) == std::end(kPromotionKinds))
        return;
    Logger::instance()->info(QStringLiteral("PromotionWidget: Received promotion update notification, refreshing data"));
    requestPage();
}

// Rounds up to whole pages: 51 entries at 25 per page give (51 + 24) / 25 = 3, and 50 give 2. A
// negative total counts as 0, which gives 0 pages, while a page size of 0 or less gives 1 and
// avoids the division by zero.
int PromotionWidget::calculateMaxPage(int totalCount, int itemsPerPage)
{
    if (itemsPerPage <= 0)
        return 1;
    return (qMax(0, totalCount) + itemsPerPage - 1) / itemsPerPage;
}

QString PromotionWidget::formatDate(const QString &date)
{
    // Odoo sends false for a date it does not have.
    if (date.isEmpty() || date == QLatin1String("null") || date == QLatin1String("false"))
        return tr("No date");
    QDate parsed = QDate::fromString(date, Qt::ISODate);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(date, Qt::ISODateWithMs).date();
    // "2024-05-01" becomes "01/05/2024". Text that neither parse understands is returned
    // unchanged, so the user still sees what was sent.
    return parsed.isValid() ? parsed.toString(QStringLiteral("dd/MM/yyyy")) : date;
}

void PromotionWidget::updateTable(const QVariantList &promotions)
{
    // The placeholder row spans all columns; without this the first row of the next list would
    // inherit that span.
    m_table->clearSpans();
    m_table->setRowCount(0);

    if (promotions.isEmpty()) {
        m_table->setRowCount(1);
        auto *item = new QTableWidgetItem(tr("No promotions found"));
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(QColor(QStringLiteral("#757575")));
        // Neither selectable nor enabled, so the message cannot be picked like a promotion.
        item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        m_table->setItem(0, 0, item);
        m_table->setSpan(0, 0, 1, kColumnCount);
        return;
    }

    m_table->setRowCount(int(promotions.size()));
    for (int row = 0; row < promotions.size(); ++row) {
        const QVariant &element = promotions.at(row);
        // The row was already counted in setRowCount(), so an entry that is not a map leaves an
        // empty row instead of shifting the later ones.
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap program = element.toMap();
        QString name = JsonHelper::getString(program, QStringLiteral("name"));
        if (JsonHelper::getBool(program, QStringLiteral("is_nominative")))
            name += tr(" [Member Only]");
        const QString from = formatDate(JsonHelper::getString(program, QStringLiteral("date_from")));
        const QString to = formatDate(JsonHelper::getString(program, QStringLiteral("date_to")));
        // The comparison works because formatDate() returns this same translated text. If only the
        // end is missing, the cell reads "01/05/2024 - No date".
        const QString noDate = tr("No date");
        const QString dates =
            from == noDate && to == noDate ? tr("No date range") : QStringLiteral("%1 - %2").arg(from, to);

        const QStringList cells{
            name,
            JsonHelper::getString(program, QStringLiteral("trigger"), QStringLiteral("auto")),
            JsonHelper::getString(program, QStringLiteral("program_type")),
            JsonHelper::getBool(program, QStringLiteral("active")) ? tr("Active") : tr("Inactive"),
            JsonHelper::getBool(program, QStringLiteral("pos_ok")) ? tr("Yes") : tr("No"),
            dates,
        };
        for (int column = 0; column < kColumnCount; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        QTableWidgetItem *first = m_table->item(row, 0);
        // The first cell carries what onTableItemClicked() needs: the id for the details request
        // and the whole record for the dialog, which takes the name, dates and usage from it and
        // not from the details answer.
        first->setData(Qt::UserRole, JsonHelper::getInt(program, QStringLiteral("id")));
        first->setData(Qt::UserRole + 1, program);
    }
    fitColumns();
}

void PromotionWidget::fitColumns()
{
    // Fitting comes first and the minimums only widen: a Name column fitted to 140 is raised to
    // 200, while one fitted to 260 stays as it is.
    m_table->resizeColumnsToContents();
    for (int column = 0; column < int(std::size(kMinimumWidths)); ++column) {
        if (m_table->columnWidth(column) < kMinimumWidths[column])
            m_table->setColumnWidth(column, kMinimumWidths[column]);
    }
}

} // namespace Tillora::UI::Widgets
