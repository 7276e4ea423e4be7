#include "ui/dialogs/customerdialog.h"

#include "services/cashier/customerapiservice.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/searchdialogparts.h"
#include "ui/dialogs/searchsequencer.h"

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

using Models::Customer;
using Services::Cashier::CustomerApiService;
namespace SearchDialogParts = Dialogs::SearchDialogParts;

namespace {

enum Column {
    NumberColumn = 0,
    NameColumn,
    AddressColumn,
    PhoneColumn,
    CardColumn,
    TypeColumn,
    PointsColumn,
    ColumnCount
};

// Points shown: "member_points" when it carries a value, else the "reward".
double pointsOf(const QVariantMap &member)
{
    const QVariant points = member.value(QStringLiteral("member_points"));
    if (points.isValid() && !points.isNull())
        return points.toDouble();
    return member.value(QStringLiteral("reward")).toInt();
}

} // namespace

CustomerDialog::CustomerDialog(CustomerApiService *customerService, QWidget *parent)
    : QDialog(parent), m_customerService(customerService)
{
    setupUI();

    m_sequencer = new Dialogs::SearchSequencer(
        [this](const QString &keyword) {
            if (m_customerService)
                m_customerService->searchCustomers(keyword, 0, kSearchLimit);
        },
        this);
    if (m_customerService) {
        connect(m_customerService, &CustomerApiService::customersSearched, this,
                &CustomerDialog::onCustomersSearched);
        connect(m_customerService, &CustomerApiService::customersSearchFailed, this,
                &CustomerDialog::onCustomersSearchFailed);
    }

    m_searchInput->setFocus();
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &CustomerDialog::focusKeyword);

    connect(m_searchInput, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.size() >= kMinimumKeyword)
            onSearch();
    });
    connect(m_searchInput, &QLineEdit::returnPressed, this, &CustomerDialog::onSearch);
}

void CustomerDialog::setupUI()
{
    setWindowTitle(tr("Search Customer"));
    setMinimumSize(700, 500);
    // Wide enough for all seven columns, the points included, where the screen allows.
    QSize size(900, 560);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize());
    resize(size);
    setModal(true);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(StyleManager::getStandardMargins());
    layout->setSpacing(StyleManager::getSpacingMedium());

    m_searchInput = SearchDialogParts::addKeywordField(this, layout, tr("Search Customer"),
                                                      tr("Nama / ID member / No. HP..."));
    m_statusLabel = SearchDialogParts::addStatusLine(this, layout, tr("Enter search keyword (minimum 3 characters)"));

    m_resultsTable = SearchDialogParts::addResultTable(
        this, layout,
        {tr("Number"), tr("Name"), tr("Address"), tr("Phone"), tr("Member Card"), tr("Type"), tr("Points")});
    m_resultsTable->horizontalHeader()->setStretchLastSection(true);
    m_resultsTable->setStyleSheet(
        QStringLiteral("QTableWidget { border: 1px solid #E0E0E0; border-radius: 4px; background: #F3F6FA; }"
                       "QTableWidget::item:selected { background: %1; color: %2; }")
            .arg(QLatin1String(StyleManager::COLOR_LIST_SELECTION), QLatin1String(StyleManager::COLOR_TEXT_PRIMARY)));
    connect(m_resultsTable, &QTableWidget::cellDoubleClicked, this, &CustomerDialog::onItemSelected);

    SearchDialogParts::addButtonRow(this, layout, tr("Cancel (Esc)"), tr("Select (Enter)"), &m_cancelButton,
                                    &m_selectButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &CustomerDialog::reject);
    connect(m_selectButton, &QPushButton::clicked, this, &CustomerDialog::onItemSelected);

    setTabOrder(m_searchInput, m_resultsTable);
    setTabOrder(m_resultsTable, m_cancelButton);
    setTabOrder(m_cancelButton, m_selectButton);
}

void CustomerDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // Every opening starts a fresh search for a new sale.
        m_sequencer->cancel();
        m_searchInput->clear();
        m_currentResults.clear();
        m_resultsTable->setRowCount(0);
        m_resultsTable->clearSelection();
        m_selectedCustomer = Customer();
        m_sequencer->noteApplied();
        updateStatusLabel(tr("Enter search keyword (minimum 3 characters)"));
        m_searchInput->setFocus();
    }
    QDialog::showEvent(event);
}

void CustomerDialog::onSearch()
{
    if (!m_customerService) {
        updateStatusLabel(tr("Customer API service not available"));
        return;
    }
    const QString keyword = m_searchInput->text().trimmed();
    if (keyword.size() < kMinimumKeyword) {
        updateStatusLabel(tr("Please enter at least 3 characters"));
        return;
    }
    updateStatusLabel(tr("Searching..."));
    m_sequencer->request(keyword);
}

void CustomerDialog::onCustomersSearched(const QVariantList &customers, int totalCount)
{
    if (!m_sequencer->shouldApply())
        return;
    m_currentResults = customers;
    populateTable(customers);
    m_sequencer->noteApplied();

    if (customers.isEmpty())
        updateStatusLabel(tr("No customers found"));
    else
        updateStatusLabel(tr("Found %1 customer(s)").arg(totalCount));

    // A scanned member card: the one hit carrying exactly that card code is taken at once.
    if (customers.size() == 1) {
        const QString cardCode = customers.first().toMap().value(QStringLiteral("member_card_code")).toString();
        if (!cardCode.isEmpty()
            && cardCode.compare(m_searchInput->text().trimmed(), Qt::CaseInsensitive) == 0) {
            m_resultsTable->selectRow(0);
            onItemSelected();
        }
    }
}

void CustomerDialog::onCustomersSearchFailed(const QString &errorMessage)
{
    if (!m_sequencer->shouldApply())
        return;
    updateStatusLabel(tr("Search failed: %1").arg(errorMessage));
    m_resultsTable->setRowCount(0);
    m_currentResults.clear();
    m_sequencer->noteApplied();
}

void CustomerDialog::populateTable(const QVariantList &customers)
{
    m_resultsTable->setRowCount(0);
    m_resultsTable->setRowCount(customers.size());
    for (int row = 0; row < customers.size(); ++row) {
        if (!customers.at(row).canConvert<QVariantMap>()) {
            for (int column = 0; column < ColumnCount; ++column)
                m_resultsTable->setItem(row, column, SearchDialogParts::readOnlyCell(QString()));
            continue;
        }
        const QVariantMap member = customers.at(row).toMap();
        const auto put = [&](int column, const QString &text) {
            m_resultsTable->setItem(row, column, SearchDialogParts::readOnlyCell(text));
            return m_resultsTable->item(row, column);
        };
        const auto text = [&member](const char *key) { return member.value(QLatin1String(key)).toString(); };
        put(NumberColumn, text("number"))->setData(Qt::UserRole, member);
        put(NameColumn, text("name"));
        put(AddressColumn, text("address"));
        put(PhoneColumn, text("phone"));
        const QString cardCode = text("member_card_code");
        put(CardColumn, cardCode.isEmpty() ? QStringLiteral("-") : cardCode);
        put(TypeColumn, text("member_type"));
        const double points = pointsOf(member);
        put(PointsColumn, QString::number(points, 'f', 0))->setData(Qt::UserRole, points);
    }
    m_resultsTable->resizeColumnsToContents();
    // Sizing to contents overrode the stretch; hand the rest of the width back to the last column.
    m_resultsTable->horizontalHeader()->setStretchLastSection(false);
    m_resultsTable->horizontalHeader()->setStretchLastSection(true);
    // A new result starts at its first row, never at the row reached before.
    if (!customers.isEmpty())
        m_resultsTable->selectRow(0);
}

void CustomerDialog::onItemSelected()
{
    // Rows of an outdated keyword, or rows shown while a newer search is
    // pending, are never taken; nor is a second row after an Enter that a
    // card-code hit already answered.
    if (!isVisible() || !m_sequencer->showsLatest() || m_resultsTable->rowCount() == 0)
        return;
    const int row = qMax(m_resultsTable->currentRow(), 0);
    const QTableWidgetItem *first = m_resultsTable->item(row, NumberColumn);
    const QVariant data = first ? first->data(Qt::UserRole) : QVariant();
    if (!data.canConvert<QVariantMap>())
        return;
    const QVariantMap member = data.toMap();
    m_selectedCustomer.id = member.value(QStringLiteral("id")).toInt();
    m_selectedCustomer.number = member.value(QStringLiteral("number")).toString();
    m_selectedCustomer.name = member.value(QStringLiteral("name")).toString();
    m_selectedCustomer.address = member.value(QStringLiteral("address")).toString();
    m_selectedCustomer.phone = member.value(QStringLiteral("phone")).toString();
    m_selectedCustomer.reward = member.value(QStringLiteral("reward")).toInt();
    accept();
}

void CustomerDialog::updateStatusLabel(const QString &text)
{
    if (m_statusLabel)
        m_statusLabel->setText(text);
}

void CustomerDialog::focusKeyword()
{
    m_searchInput->setFocus();
    m_searchInput->selectAll();
}

void CustomerDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        reject();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)
        && ((event->modifiers() & Qt::ControlModifier) || m_resultsTable->hasFocus())) {
        onItemSelected();
        return;
    }
    if (key == Qt::Key_Down && m_searchInput->hasFocus() && m_resultsTable->rowCount() > 0) {
        m_resultsTable->setFocus();
        if (m_resultsTable->currentRow() < 0)
            m_resultsTable->selectRow(0);
        return;
    }
    if (key == Qt::Key_Up && m_resultsTable->hasFocus() && m_resultsTable->currentRow() <= 0) {
        focusKeyword();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tillora::UI::Widgets
