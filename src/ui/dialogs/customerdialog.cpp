/*
 * Runs a member search and turns the row taken into a Customer for the caller. A keyword goes from
 * the input through onSearch() and startSearch() to runSearch(), which asks the service; the
 * answer comes back later by signal, fills the table through fillRow() and may be taken at once
 * when it is a card hit. onItemSelected() copies the chosen record into m_selectedCustomer and
 * then accepts, so that member is ready when exec() returns. Each opening resets rows, input,
 * customer and the refusal flag.
 */
#include "ui/dialogs/customerdialog.h"

#include "services/cashier/customerapiservice.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/searchdialogparts.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

using Models::Customer;
using Services::Cashier::CustomerApiService;
namespace SearchDialogParts = Dialogs::SearchDialogParts;

namespace {

// The order must match the column titles given to addSearchParts() in setupUI(), since fillRow()
// places its cells by these numbers.
enum Column {
    NumberColumn = 0,
    NameColumn,
    AddressColumn,
    PhoneColumn,
    CardColumn,
    TypeColumn,
    PointsColumn
};

// Points shown: "member_points" when it carries a value, else the "reward".
double pointsOf(const QVariantMap &member)
{
    // A stored zero still counts as a value: member_points 0 with reward 40 gives 0, and only a
    // missing or null member_points gives 40.
    const QVariant points = member.value(QStringLiteral("member_points"));
    if (points.isValid() && !points.isNull())
        return points.toDouble();
    return member.value(QStringLiteral("reward")).toInt();
}

} // namespace

CustomerDialog::CustomerDialog(CustomerApiService *customerService, QWidget *parent)
    : SearchDialog(parent), m_customerService(customerService)
{
    setupUI();

    if (m_customerService) {
        connect(m_customerService, &CustomerApiService::customersSearched, this,
                &CustomerDialog::onCustomersSearched);
        connect(m_customerService, &CustomerApiService::customersSearchFailed, this,
                &CustomerDialog::onCustomersSearchFailed);
    }

    // Typing searches from the third character on. Enter goes to onSearch() at any length and
    // leaves the length check to startSearch(), which is given the same minimum.
    m_searchInput->setFocus();
    connect(m_searchInput, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.size() >= kMinimumKeyword)
            onSearch();
    });
    connect(m_searchInput, &QLineEdit::returnPressed, this, &CustomerDialog::onSearch);
}

void CustomerDialog::runSearch(const QString &keyword)
{
    if (m_customerService)
        m_customerService->searchCustomers(keyword, 0, kSearchLimit);
}

void CustomerDialog::setupUI()
{
    setWindowTitle(tr("Search Customer"));
    setMinimumSize(700, 500);
    // Wide enough for all seven columns, the points included, where the screen allows.
    QSize size(900, 560);
    // The minimum size must be set before this, because it is the lower bound here. With 800 x 480
    // available, 900 x 560 is cut to 800 x 480 and then raised to 800 x 500.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize());
    resize(size);
    setModal(true);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(StyleManager::getStandardMargins());
    layout->setSpacing(StyleManager::getSpacingMedium());

    addSearchParts(layout, tr("Search Customer"), tr("Nama / ID member / No. HP..."),
                   tr("Enter search keyword (minimum 3 characters)"),
                   {tr("Number"), tr("Name"), tr("Address"), tr("Phone"), tr("Member Card"), tr("Type"), tr("Points")},
                   tr("Cancel (Esc)"), tr("Select (Enter)"));
    m_resultsTable->horizontalHeader()->setStretchLastSection(true);
    m_resultsTable->setStyleSheet(
        QStringLiteral("QTableWidget { border: 1px solid #E0E0E0; border-radius: 4px; background: #F3F6FA; }"
                       "QTableWidget::item:selected { background: %1; color: %2; }")
            .arg(QLatin1String(StyleManager::COLOR_LIST_SELECTION), QLatin1String(StyleManager::COLOR_TEXT_PRIMARY)));
}

void CustomerDialog::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // must not wipe a search in progress.
    if (!event->spontaneous()) {
        // Every opening starts a fresh search for a new sale.
        clearRows();
        // Clearing emits textChanged with an empty text, which is below the minimum and so starts
        // no search.
        m_searchInput->clear();
        m_selectedCustomer = Customer();
        m_loginRefusalTold = false;
        updateStatusLabel(tr("Enter search keyword (minimum 3 characters)"));
        m_searchInput->setFocus();
    }
    QDialog::showEvent(event);
}

void CustomerDialog::onSearch()
{
    startSearch(m_customerService != nullptr, kMinimumKeyword,
                {tr("Customer API service not available"), tr("Please enter at least 3 characters"),
                 tr("Searching...")});
}

void CustomerDialog::onCustomersSearched(const QVariantList &customers, int totalCount)
{
    // A false return also skips the card match below, so a result that was not shown cannot close
    // the dialog.
    if (!showResults(customers, customers.isEmpty() ? tr("No customers found")
                                                    : tr("Found %1 customer(s)").arg(totalCount)))
        return;

    // A scanned member card: the one hit carrying exactly that card code is taken at once.
    if (customers.size() == 1) {
        // The comparison ignores case and outer spaces: " ab12 " takes the member with card AB12.
        // Without the empty check, a member with no card would match a blank input.
        const QString cardCode = customers.first().toMap().value(QStringLiteral("member_card_code")).toString();
        if (!cardCode.isEmpty()
            && cardCode.compare(m_searchInput->text().trimmed(), Qt::CaseInsensitive) == 0) {
            // onItemSelected() gets no row as an argument, so the row is selected before the call.
            m_resultsTable->selectRow(0);
            onItemSelected();
        }
    }
}

void CustomerDialog::onCustomersSearchFailed(const QString &errorMessage)
{
    // The check is told true until it first confirms a refusal, then false until the next opening.
    // A failure it does not confirm leaves the flag alone and is shown with its own text.
    if (m_loginRefusalCheck && m_loginRefusalCheck(!m_loginRefusalTold)) {
        m_loginRefusalTold = true;
        showFailure(tr("Login Kedaluwarsa"));
        return;
    }
    showFailure(tr("Search failed: %1").arg(errorMessage));
}

void CustomerDialog::fillRow(int row, const QVariantMap &member)
{
    // The table owns the cell once it is set; the pointer is returned so that callers can attach
    // data to it.
    const auto put = [&](int column, const QString &text) {
        m_resultsTable->setItem(row, column, SearchDialogParts::readOnlyCell(text));
        return m_resultsTable->item(row, column);
    };
    const auto text = [&member](const char *key) { return member.value(QLatin1String(key)).toString(); };
    // The whole record travels with the row, which keeps fields that have no column, such as the
    // id.
    put(NumberColumn, text("number"))->setData(Qt::UserRole, member);
    put(NameColumn, text("name"));
    put(AddressColumn, text("address"));
    put(PhoneColumn, text("phone"));
    const QString cardCode = text("member_card_code");
    put(CardColumn, cardCode.isEmpty() ? QStringLiteral("-") : cardCode);
    put(TypeColumn, text("member_type"));
    const double points = pointsOf(member);
    // The text is rounded while the data keeps the exact value: 12.7 shows as 13.
    put(PointsColumn, QString::number(points, 'f', 0))->setData(Qt::UserRole, points);
}

void CustomerDialog::rowsFilled()
{
    m_resultsTable->resizeColumnsToContents();
    // Sizing to contents overrode the stretch; hand the rest of the width back to the last column.
    m_resultsTable->horizontalHeader()->setStretchLastSection(false);
    // The flag is already true from setupUI(), so it has to go off first for this call to be a
    // change.
    m_resultsTable->horizontalHeader()->setStretchLastSection(true);
}

void CustomerDialog::onItemSelected()
{
    // Nor is a second row taken after an Enter that a card-code hit already answered.
    if (!isVisible())
        return;
    // With no usable record the variant does not convert to a map; the dialog then stays open and
    // the customer is left as it was.
    const QVariant data = recordToTake();
    if (!data.canConvert<QVariantMap>())
        return;
    const QVariantMap member = data.toMap();
    m_selectedCustomer.id = member.value(QStringLiteral("id")).toInt();
    m_selectedCustomer.number = member.value(QStringLiteral("number")).toString();
    m_selectedCustomer.name = member.value(QStringLiteral("name")).toString();
    m_selectedCustomer.address = member.value(QStringLiteral("address")).toString();
    m_selectedCustomer.phone = member.value(QStringLiteral("phone")).toString();
    // This is read from "reward" even when the Points column showed member_points.
    m_selectedCustomer.reward = member.value(QStringLiteral("reward")).toInt();
    accept();
}

} // namespace Tillora::UI::Widgets
