/*
 * Builds the coloured bar of the cashier screen, with a logo and five summary figures on the left
 * and one large amount on the right. The constructor creates both halves and keeps pointers to the
 * labels whose content or size changes later. The two update methods fit the large font and the
 * logo to the space that the layout has given the large display, so they give useful results only
 * once it has its real size.
 */
#include "ui/widgets/cashier/toppanel.h"

#include "ui/common/stylemanager.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Tillora::UI::Widgets::Cashier {

namespace {

// The first limit is the floor for a size taken from the height alone; the lower second one
// applies once a long text has to shrink to the width.
constexpr int kMinDisplayPixels = 32;
constexpr int kMinFittedPixels = 24;
constexpr int kMaxDisplayPixels = 260;

// Adds a name and value pair to rows and returns only the value label, as the name stays fixed.
// Both labels belong to parent.
QLabel *summaryRow(QVBoxLayout *rows, const QString &name, QWidget *parent)
{
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *nameLabel = new QLabel(name, parent);
    nameLabel->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 12px; font-weight: 600; }"));
    nameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nameLabel->setMinimumWidth(100);

    auto *value = new QLabel(QStringLiteral("0"), parent);
    value->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; padding: 2px 10px; border: 1px solid rgba(255,255,255,0.3);"
                                        " border-radius: 4px; background: rgba(255,255,255,0.1); color: white; }"));
    value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    value->setMinimumWidth(130);
    value->setMinimumHeight(22);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    row->addWidget(nameLabel);
    row->addWidget(value);
    rows->addLayout(row);
    return value;
}

} // namespace

TopPanel::TopPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("topPanel"));
    setFixedHeight(130);
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QWidget#topPanel {  background: %1;  border: none;}").arg(QStringLiteral("#1A525F")));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(12);
    layout->addWidget(createSummaryBlock(), 1);
    layout->addWidget(createLargeDisplay(), 5);
}

QWidget *TopPanel::createSummaryBlock()
{
    auto *block = new QWidget(this);
    block->setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
    auto *layout = new QHBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    m_logoLabel = new QLabel(block);
    m_logoLabel->setMinimumSize(64, 64);
    m_logoLabel->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    m_logoLabel->setAlignment(Qt::AlignCenter);
    // The 32-pixel icon is stretched to the label, so it grows when updateLogoSize enlarges the
    // label.
    m_logoLabel->setScaledContents(true);
    const QIcon cart = StyleManager::icon(QStringLiteral("solid shopping-cart"));
    if (!cart.isNull())
        m_logoLabel->setPixmap(cart.pixmap(32, 32));
    layout->addWidget(m_logoLabel, 0, Qt::AlignTop);

    auto *rows = new QVBoxLayout();
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_subtotalValueLabel = summaryRow(rows, tr("Subtotal:"), block);
    m_discountValueLabel = summaryRow(rows, tr("Discount:"), block);
    m_totalValueLabel = summaryRow(rows, tr("Total:"), block);
    m_taxValueLabel = summaryRow(rows, tr("Tax:"), block);
    m_memberDiscountValueLabel = summaryRow(rows, tr("Member Disc.:"), block);
    layout->addLayout(rows);
    layout->addStretch();
    return block;
}

QWidget *TopPanel::createLargeDisplay()
{
    m_largeDisplay = new QWidget(this);
    m_largeDisplay->setObjectName(QStringLiteral("largeDisplay"));
    m_largeDisplay->setStyleSheet(QStringLiteral("QWidget { background: white; border-radius: 6px; }"));
    auto *layout = new QHBoxLayout(m_largeDisplay);
    layout->setContentsMargins(12, 4, 4, 4);
    layout->setSpacing(0);
    layout->addStretch();

    m_largeDisplayLabel = new QLabel(QStringLiteral("0"), m_largeDisplay);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    // Only a starting size, replaced by updateLargeDisplaySize. The style sheet below sets no font
    // size, since that would win over setFont.
    font.setPixelSize(80);
    font.setWeight(QFont::Bold);
    m_largeDisplayLabel->setFont(font);
    m_largeDisplayLabel->setStyleSheet(QStringLiteral("QLabel {  color: %1;  letter-spacing: 2px;}").arg(QStringLiteral("#C9392B")));
    m_largeDisplayLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_largeDisplayLabel, 0, Qt::AlignRight);
    return m_largeDisplay;
}

void TopPanel::updateLargeDisplaySize()
{
    if (!m_largeDisplay || !m_largeDisplayLabel)
        return;
    const QMargins margins = m_largeDisplay->layout() ? m_largeDisplay->layout()->contentsMargins() : QMargins();
    // At least 1, so a display not yet laid out gives no zero or negative size.
    const int availableWidth = std::max(1, m_largeDisplay->width() - margins.left() - margins.right());
    const int availableHeight = std::max(1, m_largeDisplay->height() - margins.top() - margins.bottom());
    const QString text = m_largeDisplayLabel->text().isEmpty() ? QStringLiteral("0") : m_largeDisplayLabel->text();

    // The panel's 130 pixels less margins of 6 + 6 and 4 + 4 leave 110, and 95% of that, cut to a
    // whole number, is 104.
    int pixelSize = std::clamp(int(availableHeight * 0.95), kMinDisplayPixels, kMaxDisplayPixels);
    QFont font = m_largeDisplayLabel->font();
    font.setPixelSize(pixelSize);
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    if (advance > availableWidth) {
        // A long amount shrinks with the box rather than being cut off.
        pixelSize = std::clamp(int(double(availableWidth) / advance * pixelSize), kMinFittedPixels, kMaxDisplayPixels);
        font.setPixelSize(pixelSize);
    }
    m_largeDisplayLabel->setFont(font);
}

void TopPanel::updateLogoSize()
{
    if (!m_logoLabel || !m_largeDisplay)
        return;
    const int height = m_largeDisplay->height();
    // Before the first layout there may be no height; the logo then keeps its minimum of 64 x 64.
    if (height <= 0)
        return;
    // A square as high as the large display, with half the side as corner radius: 118 gives 59.
    m_logoLabel->setFixedSize(height, height);
    m_logoLabel->setStyleSheet(
        QStringLiteral("QLabel {  background: transparent;  border-radius: %1px;}").arg(height / 2));
}

} // namespace Tillora::UI::Widgets::Cashier
