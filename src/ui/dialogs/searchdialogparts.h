#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace Tillora::UI::Dialogs {

// The parts the product and customer search dialogs share: keyword field,
// status line, result table and the Cancel/Select row, each a child of the
// dialog and added to its layout in this order.
namespace SearchDialogParts {

// The labelled keyword field ("solid search" icon) with its placeholder.
QLineEdit *addKeywordField(QDialog *dialog, QBoxLayout *layout, const QString &label, const QString &placeholder);
// The helper-text status line showing the first text.
QLabel *addStatusLine(QDialog *dialog, QBoxLayout *layout, const QString &text);
// Whole rows, single selection, read-only, alternating colours, stretch factor 1.
QTableWidget *addResultTable(QDialog *dialog, QBoxLayout *layout, const QStringList &titles);
// Cancel and the default Select button, right-aligned; the caller connects them.
void addButtonRow(QDialog *dialog, QBoxLayout *layout, const QString &cancelText, const QString &selectText,
                  QPushButton **cancel, QPushButton **select);

QTableWidgetItem *readOnlyCell(const QString &text);

} // namespace SearchDialogParts
} // namespace Tillora::UI::Dialogs
