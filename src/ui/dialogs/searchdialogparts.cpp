#include "ui/dialogs/searchdialogparts.h"

#include "ui/common/stylemanager.h"
#include "ui/widgets/cashier/itemtable.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace Tillora::UI::Dialogs::SearchDialogParts {

QLineEdit *addKeywordField(QDialog *dialog, QBoxLayout *layout, const QString &label, const QString &placeholder)
{
    QLineEdit *input = nullptr;
    layout->addWidget(StyleManager::createInputField(label, false, QStringLiteral("solid search"), dialog, &input));
    input->setObjectName(QStringLiteral("keywordInput"));
    input->setPlaceholderText(placeholder);
    return input;
}

QLabel *addStatusLine(QDialog *dialog, QBoxLayout *layout, const QString &text)
{
    QLabel *status = StyleManager::createHelperText(text, dialog);
    status->setObjectName(QStringLiteral("statusLabel"));
    status->setTextFormat(Qt::PlainText); // carries middleware error texts
    layout->addWidget(status);
    return status;
}

QTableWidget *addResultTable(QDialog *dialog, QBoxLayout *layout, const QStringList &titles)
{
    auto *table = new QTableWidget(0, int(titles.size()), dialog);
    table->setObjectName(QStringLiteral("resultTable"));
    table->setHorizontalHeaderLabels(titles);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    // Each column as wide as its title and its values: an empty list shows
    // whole titles ("Kartu Member"), a result its whole codes.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(table, 1);
    return table;
}

void addButtonRow(QDialog *dialog, QBoxLayout *layout, const QString &cancelText, const QString &selectText,
                  QPushButton **cancel, QPushButton **select)
{
    auto *row = new QHBoxLayout();
    row->addStretch();
    *cancel = StyleManager::createSecondaryButton(cancelText,
                                                  StyleManager::icon(QStringLiteral("solid times")), dialog);
    (*cancel)->setObjectName(QStringLiteral("cancelButton"));
    (*cancel)->setMinimumWidth(100);
    (*cancel)->setAutoDefault(false);
    row->addWidget(*cancel);
    *select = StyleManager::createPrimaryButton(selectText,
                                                StyleManager::icon(QStringLiteral("solid check")), dialog);
    (*select)->setObjectName(QStringLiteral("selectButton"));
    (*select)->setMinimumWidth(100);
    (*select)->setDefault(true);
    (*select)->setAutoDefault(true);
    row->addWidget(*select);
    layout->addLayout(row);
}

QTableWidgetItem *readOnlyCell(const QString &text)
{
    return Widgets::Cashier::ItemTable::createTableItem(text, 0.0, false);
}

} // namespace Tillora::UI::Dialogs::SearchDialogParts
