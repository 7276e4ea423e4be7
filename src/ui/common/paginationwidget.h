#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace Tillora::UI::Widgets {

// One-row pager for lists the middleware delivers page by page. Pages are
// 1-based on screen and 0-based in pageChanged; the owner loads the data,
// then tells the pager the page count. Setting the page from code is silent.
class PaginationWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit PaginationWidget(QWidget *parent = nullptr);

    void setMaxPage(int maxPage);
    void setCurrentPage(int page);
    void setCurrentPerPage(int comboIndex, bool blockSignals);

    int maxPage() const { return m_maxPage; }
    int currentPage() const;
    int perPage() const;

signals:
    void pageChanged(int page);
    void perPageChanged(int itemsPerPage);

private slots:
    void onSpinChanged(int value);
    void onPerPageComboChanged();
    void onFirstClicked();
    void onPrevClicked();
    void onNextClicked();
    void onLastClicked();

private:
    void setupUI();
    void updateButtonStates();

    int m_maxPage = 1;
    QPushButton *m_firstButton = nullptr;
    QPushButton *m_prevButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_lastButton = nullptr;
    QSpinBox *m_pageSpin = nullptr;
    QLabel *m_ofLabel = nullptr;
    QLabel *m_maxPageLabel = nullptr;
    QComboBox *m_perPageCombo = nullptr;
};

} // namespace Tillora::UI::Widgets
