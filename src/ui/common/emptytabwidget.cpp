/*
 * Builds a centred title and hint in the constructor, with the text colours taken from
 * StyleManager at that moment.
 */
#include "ui/common/emptytabwidget.h"

#include "ui/common/stylemanager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

EmptyTabWidget::EmptyTabWidget(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    // A null title counts as empty too and gets the translated fallback; a title of spaces alone
    // is shown as given.
    auto *titleLabel = new QLabel(title.isEmpty() ? tr("Empty Tab") : title, this);
    titleLabel->setObjectName(QStringLiteral("EmptyTabTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(
        QStringLiteral("QLabel {  font-size: 24px;  font-weight: 600;  color: %1;  padding: 20px;}")
            .arg(QString::fromLatin1(StyleManager::COLOR_TEXT_PRIMARY)));
    layout->addWidget(titleLabel);

    auto *hint = new QLabel(tr("This is an empty tab widget placeholder.\nContent can be added here."), this);
    hint->setObjectName(QStringLiteral("EmptyTabHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("QLabel {  font-size: 14px;  color: %1;  padding: 10px;}")
                            .arg(QString::fromLatin1(StyleManager::COLOR_TEXT_SECONDARY)));
    layout->addWidget(hint);
    // The stretch takes the spare height, so both labels stay at the top of the page.
    layout->addStretch();
}

} // namespace Tillora::UI::Widgets
