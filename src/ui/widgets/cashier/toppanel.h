#pragma once

#include <QWidget>

class QLabel;

namespace Tillora::UI::Widgets::Cashier {

// The dark bar across the top of a cashier tab: logo and the five summary
// rows on the left, the amount due in large red digits in a white box on the
// right. The tab writes every text and the logo pixmap through the label
// getters; the panel only sizes its contents, when the tab asks (after it is
// shown and on every resize).
class TopPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit TopPanel(QWidget *parent = nullptr);

    // Fits the large amount's font to the white box: 95 % of its inner
    // height (32..260 px), shrunk for a text wider than the box, never below 24 px.
    void updateLargeDisplaySize();
    // Makes the logo a square as tall as the white box (nothing before it has a height).
    void updateLogoSize();

    QLabel *subtotalValueLabel() const { return m_subtotalValueLabel; }
    QLabel *discountValueLabel() const { return m_discountValueLabel; }
    QLabel *totalValueLabel() const { return m_totalValueLabel; }
    QLabel *taxValueLabel() const { return m_taxValueLabel; }
    QLabel *memberDiscountValueLabel() const { return m_memberDiscountValueLabel; }
    QLabel *logoLabel() const { return m_logoLabel; }
    QLabel *largeDisplayLabel() const { return m_largeDisplayLabel; }
    QWidget *largeDisplay() const { return m_largeDisplay; }

private:
    QWidget *createSummaryBlock();
    QWidget *createLargeDisplay();

    QLabel *m_totalValueLabel = nullptr;
    QLabel *m_discountValueLabel = nullptr;
    QLabel *m_subtotalValueLabel = nullptr;
    QLabel *m_taxValueLabel = nullptr;
    QLabel *m_memberDiscountValueLabel = nullptr;
    QLabel *m_logoLabel = nullptr;
    QLabel *m_largeDisplayLabel = nullptr;
    QWidget *m_largeDisplay = nullptr;
};

} // namespace Tillora::UI::Widgets::Cashier
