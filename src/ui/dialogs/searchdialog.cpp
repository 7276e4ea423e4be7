#include "ui/dialogs/searchdialog.h"

#include "ui/dialogs/searchdialogparts.h"
#include "ui/dialogs/searchsequencer.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>

namespace Tillora::UI::Dialogs {

SearchDialog::SearchDialog(QWidget *parent)
    : QDialog(parent)
{
    m_sequencer = new SearchSequencer([this](const QString &keyword) { runSearch(keyword); }, this);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &SearchDialog::focusKeyword);
}

void SearchDialog::addSearchParts(QBoxLayout *layout, const QString &keywordLabel, const QString &placeholder,
                                  const QString &firstStatus, const QStringList &titles, const QString &cancelText,
                                  const QString &selectText)
{
    m_searchInput = SearchDialogParts::addKeywordField(this, layout, keywordLabel, placeholder);
    m_statusLabel = SearchDialogParts::addStatusLine(this, layout, firstStatus);
    m_resultsTable = SearchDialogParts::addResultTable(this, layout, titles);
    connect(m_resultsTable, &QTableWidget::cellDoubleClicked, this, &SearchDialog::onItemSelected);
    SearchDialogParts::addButtonRow(this, layout, cancelText, selectText, &m_cancelButton, &m_selectButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &SearchDialog::reject);
    connect(m_selectButton, &QPushButton::clicked, this, &SearchDialog::onItemSelected);

    setTabOrder(m_searchInput, m_resultsTable);
    setTabOrder(m_resultsTable, m_cancelButton);
    setTabOrder(m_cancelButton, m_selectButton);
}

void SearchDialog::startSearch(bool serviceAvailable, int minimum, const SearchTexts &texts)
{
    if (!serviceAvailable) {
        updateStatusLabel(texts.unavailable);
        return;
    }
    const QString keyword = m_searchInput->text().trimmed();
    if (keyword.size() < minimum) {
        updateStatusLabel(texts.tooShort);
        return;
    }
    updateStatusLabel(texts.searching);
    m_sequencer->request(keyword);
}

bool SearchDialog::showResults(const QVariantList &rows, const QString &status)
{
    if (!m_sequencer->shouldApply())
        return false;
    m_currentResults = rows;
    populateTable(rows);
    m_sequencer->noteApplied();
    updateStatusLabel(status);
    return true;
}

void SearchDialog::showFailure(const QString &status)
{
    if (!m_sequencer->shouldApply())
        return;
    updateStatusLabel(status);
    m_resultsTable->setRowCount(0);
    m_currentResults.clear();
    m_sequencer->noteApplied();
}

void SearchDialog::clearRows()
{
    m_sequencer->cancel();
    m_currentResults.clear();
    m_resultsTable->setRowCount(0);
    m_resultsTable->clearSelection();
    m_resultsTable->setCurrentCell(-1, -1);
    m_sequencer->noteApplied();
}

QVariant SearchDialog::recordToTake() const
{
    // Rows of an outdated keyword, or rows shown while a newer search is
    // pending, are never taken.
    if (!m_sequencer->showsLatest() || m_resultsTable->rowCount() == 0)
        return QVariant();
    const int row = qMax(m_resultsTable->currentRow(), 0);
    const QTableWidgetItem *first = m_resultsTable->item(row, 0);
    return first ? first->data(Qt::UserRole) : QVariant();
}

void SearchDialog::populateTable(const QVariantList &rows)
{
    const bool sorting = m_resultsTable->isSortingEnabled();
    m_resultsTable->setSortingEnabled(false);
    m_resultsTable->setUpdatesEnabled(false);

    m_resultsTable->setRowCount(0);
    m_resultsTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).canConvert<QVariantMap>()) {
            fillRow(row, rows.at(row).toMap());
            continue;
        }
        for (int column = 0; column < m_resultsTable->columnCount(); ++column)
            m_resultsTable->setItem(row, column, SearchDialogParts::readOnlyCell(QString()));
    }
    rowsFilled();
    // A new result starts at its first row: Enter must never take the row
    // index reached in the previous result.
    if (!rows.isEmpty())
        m_resultsTable->setCurrentCell(0, 0);

    m_resultsTable->setUpdatesEnabled(true);
    m_resultsTable->setSortingEnabled(sorting);
}

void SearchDialog::updateStatusLabel(const QString &text)
{
    if (m_statusLabel)
        m_statusLabel->setText(text);
}

void SearchDialog::focusKeyword()
{
    m_searchInput->setFocus();
    m_searchInput->selectAll();
}

void SearchDialog::focusTable()
{
    m_resultsTable->setFocus();
    if (m_resultsTable->currentRow() < 0)
        m_resultsTable->setCurrentCell(0, 0);
}

void SearchDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The window's own focus widget, not hasFocus(): a window that is not the
    // active one (no window manager) still sends its keys there.
    const QWidget *focused = focusWidget();
    if (key == Qt::Key_Escape) {
        reject();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)
        && ((event->modifiers() & Qt::ControlModifier) || focused == m_resultsTable)) {
        onItemSelected();
        return;
    }
    if (key == Qt::Key_Down && focused == m_searchInput && m_resultsTable->rowCount() > 0) {
        focusTable();
        return;
    }
    if (key == Qt::Key_Up && focused == m_resultsTable && m_resultsTable->currentRow() <= 0) {
        focusKeyword();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tillora::UI::Dialogs
