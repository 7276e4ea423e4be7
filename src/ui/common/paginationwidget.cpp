/*
 * Lays out a pager row and turns clicks and edits into page signals. The spin box holds the
 * current page and m_maxPage the count; a change to either is followed by updateButtonStates,
 * which enables the arrows from both. The arrow slots move the page through setCurrentPage, which
 * blocks the spin box's signals, and so emit pageChanged themselves. A page the user edits, or one
 * setMaxPage clamps, is announced by onSpinChanged instead.
 */
#include "ui/common/paginationwidget.h"

#include "ui/common/stylemanager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>

namespace Tillora::UI::Widgets {

namespace {

QString colour(const char *c)
{
    return QString::fromLatin1(c);
}

QPushButton *pagerButton(const QString &text, const QString &toolTip, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setToolTip(toolTip);
    button->setStyleSheet(StyleManager::getSecondaryButtonStyle());
    button->setMinimumWidth(40);
    button->setMinimumHeight(32);
    return button;
}

} // namespace

PaginationWidget::PaginationWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

void PaginationWidget::setupUI()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The expanding spacer comes first, so it pushes the controls to the far end of the row.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Fixed texts: the pager shows the same arrows and words in every language.
    m_firstButton = pagerButton(QStringLiteral("\u00AB\u00AB"), QStringLiteral("First page"), this);
    m_prevButton = pagerButton(QStringLiteral("\u00AB"), QStringLiteral("Previous page"), this);
    m_nextButton = pagerButton(QStringLiteral("\u00BB"), QStringLiteral("Next page"), this);
    m_lastButton = pagerButton(QStringLiteral("\u00BB\u00BB"), QStringLiteral("Last page"), this);

    m_pageSpin = new QSpinBox(this);
    m_pageSpin->setMinimum(1);
    m_pageSpin->setMaximum(1);
    m_pageSpin->setValue(1);
    m_pageSpin->setMinimumWidth(60);
    m_pageSpin->setStyleSheet(QStringLiteral("QSpinBox {  padding: 6px 8px;  border: 1px solid %1;  border-radius: 4px;"
                                             "  background: %2;  color: %3;  font-size: 13px;}"
                                             "QSpinBox:focus {  border: 2px solid %4;}")
                                  .arg(colour(StyleManager::COLOR_BORDER), colour(StyleManager::COLOR_SURFACE),
                                       colour(StyleManager::COLOR_TEXT_PRIMARY), colour(StyleManager::COLOR_PRIMARY)));

    m_ofLabel = new QLabel(tr("of"), this);
    m_ofLabel->setAlignment(Qt::AlignCenter);
    m_ofLabel->setStyleSheet(StyleManager::getLabelStyle());

    m_maxPageLabel = new QLabel(QStringLiteral("1"), this);
    m_maxPageLabel->setAlignment(Qt::AlignCenter);
    m_maxPageLabel->setStyleSheet(StyleManager::getLabelStyle());
    m_maxPageLabel->setMinimumWidth(30);

    m_perPageCombo = new QComboBox(this);
    // The number is kept as item data, so perPage() does not depend on the translated text.
    // Indexes 0 to 3 mean 10, 25, 50 and 100, and setCurrentPerPage takes such an index.
    for (int n : {10, 25, 50, 100})
        m_perPageCombo->addItem(tr("%1/page").arg(n), n);
    m_perPageCombo->setCurrentIndex(0);
    m_perPageCombo->setMinimumWidth(100);
    m_perPageCombo->setStyleSheet(
        QStringLiteral("QComboBox {  padding: 6px 24px 6px 8px;  border: 1px solid %1;  border-radius: 4px;"
                       "  background: %2;  color: %3;  font-size: 13px;}"
                       "QComboBox:focus {  border: 2px solid %4;}"
                       "QComboBox::drop-down {  border: none;  width: 20px;  border-left: 1px solid %1;}"
                       "QComboBox::drop-down:hover {  background: %5;}")
            .arg(colour(StyleManager::COLOR_BORDER), colour(StyleManager::COLOR_SURFACE),
                 colour(StyleManager::COLOR_TEXT_PRIMARY), colour(StyleManager::COLOR_PRIMARY),
                 colour(StyleManager::COLOR_BACKGROUND)));

    row->addWidget(m_firstButton);
    row->addWidget(m_prevButton);
    row->addWidget(m_pageSpin);
    row->addWidget(m_ofLabel);
    row->addWidget(m_maxPageLabel);
    row->addWidget(m_nextButton);
    row->addWidget(m_lastButton);
    row->addWidget(m_perPageCombo);

    // Connected after the starting values are in place, so building the widget runs none of these
    // slots.
    connect(m_pageSpin, &QSpinBox::valueChanged, this, &PaginationWidget::onSpinChanged);
    connect(m_firstButton, &QPushButton::clicked, this, &PaginationWidget::onFirstClicked);
    connect(m_prevButton, &QPushButton::clicked, this, &PaginationWidget::onPrevClicked);
    connect(m_nextButton, &QPushButton::clicked, this, &PaginationWidget::onNextClicked);
    connect(m_lastButton, &QPushButton::clicked, this, &PaginationWidget::onLastClicked);
    connect(m_perPageCombo, &QComboBox::currentIndexChanged, this, &PaginationWidget::onPerPageComboChanged);

    updateButtonStates();
}

int PaginationWidget::currentPage() const
{
    return m_pageSpin->value();
}

int PaginationWidget::perPage() const
{
    return m_perPageCombo->currentData().toInt();
}

void PaginationWidget::setMaxPage(int maxPage)
{
    // Stored before the spin box is touched, because setMaximum can run onSpinChanged at once and
    // updateButtonStates reads it. A count of 0 becomes 1, so an empty list shows page 1 of 1.
    m_maxPage = maxPage < 1 ? 1 : maxPage;
    // Not blocked: a shown page beyond the new count moves to the last page
    // and the owner hears about it.
    m_pageSpin->setMaximum(m_maxPage);
    m_maxPageLabel->setText(QString::number(m_maxPage));
    // Still needed when the page did not move: going from 1 to 4 pages on page 1 sends no
    // valueChanged, yet next and last must become enabled.
    updateButtonStates();
}

void PaginationWidget::setCurrentPage(int page)
{
    {
        const QSignalBlocker blocker(m_pageSpin);
        // Pages out of range are clamped: with 4 pages, 9 shows 4 and 0 shows 1.
        m_pageSpin->setValue(qBound(1, page, m_maxPage));
    }
    // With the signal blocked, onSpinChanged does not run, so the buttons are refreshed here.
    updateButtonStates();
}

void PaginationWidget::setCurrentPerPage(int comboIndex, bool blockSignals)
{
    if (comboIndex < 0 || comboIndex >= m_perPageCombo->count())
        return;
    // A null blocker blocks nothing, so a new index then runs onPerPageComboChanged. When blocked,
    // the page stays where it is and perPageChanged is not sent.
    const QSignalBlocker blocker(blockSignals ? m_perPageCombo : nullptr);
    m_perPageCombo->setCurrentIndex(comboIndex);
}

void PaginationWidget::updateButtonStates()
{
    const int v = m_pageSpin->value();
    const int n = m_maxPage;
    m_firstButton->setEnabled(n > 1 && v > 1);
    m_prevButton->setEnabled(n > 1 && v > 1);
    m_nextButton->setEnabled(n >= 2 && v < n);
    m_lastButton->setEnabled(n >= 2 && v < n);
}

void PaginationWidget::onSpinChanged(int value)
{
    updateButtonStates();
    emit pageChanged(value - 1);
}

void PaginationWidget::onPerPageComboChanged()
{
    // Set before the signal so that a listener reading currentPage() already sees 1. No
    // pageChanged is sent; perPageChanged stands for both changes.
    setCurrentPage(1);
    emit perPageChanged(m_perPageCombo->currentData().toInt());
}

void PaginationWidget::onFirstClicked()
{
    setCurrentPage(1);
    emit pageChanged(0);
}

void PaginationWidget::onPrevClicked()
{
    const int v = m_pageSpin->value();
    if (v > 1) {
        setCurrentPage(v - 1);
        // The new page v - 1 is v - 2 counted from 0: from page 5 the box shows 4 and the signal
        // carries 3.
        emit pageChanged(v - 2);
    }
}

void PaginationWidget::onNextClicked()
{
    const int v = m_pageSpin->value();
    if (v < m_maxPage) {
        setCurrentPage(v + 1);
        // The new page v + 1 is v counted from 0: from page 2 the box shows 3 and the signal
        // carries 2.
        emit pageChanged(v);
    }
}

void PaginationWidget::onLastClicked()
{
    setCurrentPage(m_maxPage);
    // With 7 pages the box shows 7 and the signal carries 6.
    emit pageChanged(m_maxPage - 1);
}

} // namespace Tillora::UI::Widgets
