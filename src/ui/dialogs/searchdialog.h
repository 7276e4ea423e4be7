#pragma once

#include <QDialog>
#include <QStringList>
#include <QVariantList>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Tillora::UI::Dialogs {

class SearchSequencer;

// What the product and the member search share: a keyword searched through a
// service that answers within the call, one search at a time, results of an
// outdated keyword dropped, the rows of the latest result shown in a table and
// taken from the keyboard (Enter, Down into the table, Up back to the keyword,
// Ctrl+F, Esc). The texts, the columns and what a row gives are the dialog's
// own; every text stays in the dialog's own translation context.
class SearchDialog : public QDialog
{
    Q_OBJECT

public slots:
    virtual void onItemSelected() = 0;

protected:
    explicit SearchDialog(QWidget *parent = nullptr);

    // The service call for a trimmed keyword. It delivers its result (or
    // failure) before it returns; a missing service runs nothing.
    virtual void runSearch(const QString &keyword) = 0;
    // One row from one result record (a map); the first cell keeps the record
    // under Qt::UserRole.
    virtual void fillRow(int row, const QVariantMap &record) = 0;
    // After the rows were filled, before the first one is made current.
    virtual void rowsFilled() {}

    // The keyword field, status line, result table and Cancel/Select row, in
    // this order, wired: Cancel rejects, Select and a double click take a row.
    void addSearchParts(QBoxLayout *layout, const QString &keywordLabel, const QString &placeholder,
                        const QString &firstStatus, const QStringList &titles, const QString &cancelText,
                        const QString &selectText);

    struct SearchTexts
    {
        QString unavailable; // no service
        QString tooShort;    // fewer characters than the minimum
        QString searching;
    };
    // The keyword field's text, trimmed, searched when it has at least
    // `minimum` characters and there is a service.
    void startSearch(bool serviceAvailable, int minimum, const SearchTexts &texts);
    // A result: shown with that status when it answers the latest keyword;
    // false (nothing changed) when it belongs to an outdated one.
    bool showResults(const QVariantList &rows, const QString &status);
    // A failed search: the status, and no rows.
    void showFailure(const QString &status);
    // Forgets the rows, the pending search's result and any queued search.
    void clearRows();
    // The record of the row to take: the current row, else the first. Invalid
    // when there are no rows, or they answer an outdated keyword or a newer
    // search is pending.
    QVariant recordToTake() const;

    void populateTable(const QVariantList &rows);
    void updateStatusLabel(const QString &text);
    void focusKeyword();
    void focusTable();

    void keyPressEvent(QKeyEvent *event) override;

    QLineEdit *m_searchInput = nullptr;
    QTableWidget *m_resultsTable = nullptr;
    QPushButton *m_selectButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QVariantList m_currentResults;
    SearchSequencer *m_sequencer = nullptr;
};

} // namespace Tillora::UI::Dialogs
