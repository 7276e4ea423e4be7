#include "ui/widgets/cashier/bottompanel.h"

#include "ui/widgets/cashier/infopanelwidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tillora::UI::Widgets::Cashier {

namespace {

const QString kCaptionStyle = QStringLiteral("QLabel { color: white; font-size: 12px; font-weight: 600; }");
const QString kFieldStyle = QStringLiteral(
    "QLineEdit { font-size: 12px; padding: 4px 10px; border: 1px solid rgba(255,255,255,0.3); border-radius: 4px;"
    " background: rgba(255,255,255,0.1); color: white; }");
constexpr int kButtonSize = 64;
constexpr int kButtonSpacing = 4;
constexpr int kButtonPadding = 4;
constexpr int kButtonFontPixels = 11;
constexpr int kSmallestButtonFontPixels = 8;

// 11 px unless a line of the (translated) caption would not fit the square;
// then the largest size down to 8 px at which every line fits.
int buttonFontPixels(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QFont font;
    font.setWeight(QFont::DemiBold);
    for (int pixels = kButtonFontPixels; pixels > kSmallestButtonFontPixels; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(lines.cbegin(), lines.cend(), [&metrics](const QString &line) {
            return metrics.horizontalAdvance(line) <= kButtonSize - 2 * kButtonPadding;
        });
        if (fits)
            return pixels;
    }
    return kSmallestButtonFontPixels;
}

QString buttonStyle(int fontPixels)
{
    return QStringLiteral("QPushButton { color: white; font-size: %1px; font-weight: 600; padding: %2px;"
                          " border-radius: 4px; border: none; background: #1E4C94; }"
                          "QPushButton:hover { background: #153D76; }"
                          "QPushButton:pressed { background: #0D2E58; }"
                          "QPushButton:disabled { background: #B0BEC5; color: #ECEFF1; }")
        .arg(fontPixels)
        .arg(kButtonPadding);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(kCaptionStyle);
    return label;
}

QLineEdit *field(bool readOnly, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setMinimumHeight(26);
    edit->setStyleSheet(kFieldStyle);
    edit->setReadOnly(readOnly);
    if (readOnly) {
        // A name longer than its field shows its beginning, not its last
        // letters, and whole in the tooltip.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
            edit->setCursorPosition(0);
            edit->setToolTip(text);
        });
    }
    return edit;
}

// The shortcut buttons in as few rows as the width allows, rows as even as
// they can be (7 over 6 rather than 8 over 5), packed to the left: thirteen
// squares need 880 px in one row, more than a 1024 px screen leaves them.
class ShortcutButtonRow final : public QWidget
{
public:
    explicit ShortcutButtonRow(QWidget *parent)
        : QWidget(parent)
        , m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(kButtonSpacing);
        m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // One row until the widget is given a width.
    void addButton(QPushButton *button)
    {
        m_buttons.append(button);
        place(int(m_buttons.size()));
    }

    QSize sizeHint() const override
    {
        const int n = std::max(1, int(m_buttons.size()));
        return {n * kButtonSize + (n - 1) * kButtonSpacing, rowHeight(1)};
    }
    QSize minimumSizeHint() const override { return {kButtonSize, rowHeight(1)}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    // One row is 72 px high (the 64 px squares and a little air below).
    static int rowHeight(int rows) { return rows * (kButtonSize + kButtonSpacing) - kButtonSpacing + 8; }

    void arrange()
    {
        const int n = int(m_buttons.size());
        if (n == 0)
            return;
        const int fit = std::clamp((width() + kButtonSpacing) / (kButtonSize + kButtonSpacing), 1, n);
        const int rows = (n + fit - 1) / fit;
        place((n + rows - 1) / rows);
    }

    void place(int columns)
    {
        if (columns == m_columns)
            return;
        m_columns = columns;
        const int n = int(m_buttons.size());
        for (QPushButton *button : std::as_const(m_buttons))
            m_grid->removeWidget(button);
        for (int i = 0; i < n; ++i)
            m_grid->addWidget(m_buttons.at(i), i / columns, i % columns);
        setFixedHeight(rowHeight((n + columns - 1) / columns));
    }

    QGridLayout *m_grid;
    QList<QPushButton *> m_buttons;
    int m_columns = 0;
};

} // namespace

BottomPanel::BottomPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bottomPanel"));
    setMinimumHeight(160);
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QWidget#bottomPanel {  background: %1;  border: none;}").arg(QStringLiteral("#2E7D32")));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(20);
    layout->addWidget(createSessionBlock(), 30);
    layout->addWidget(createPromotionBlock(), 70);
}

QWidget *BottomPanel::createSessionBlock()
{
    auto *block = new QWidget(this);
    block->setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
    block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Rows of their own rather than one grid: a grid column would give the
    // cashier's name no more room than the session number above it.
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    m_sessionEdit = field(true, block);
    m_saleNumberEdit = field(false, block);
    m_cashierEdit = field(true, block);
    m_itemCountEdit = field(true, block);
    m_itemCountEdit->setText(QStringLiteral("0"));
    m_customerEdit = field(true, block);
    m_customerEdit->setPlaceholderText(tr("Select customer..."));

    // Widths in the fields' own 12 px font, plus the 10 px padding on each
    // side, the border and the line edit's own margins.
    QFont fieldFont = m_saleNumberEdit->font();
    fieldFont.setPixelSize(12);
    const QFontMetrics metrics(fieldFont);
    const auto fieldWidth = [&metrics](int textWidth) { return textWidth + 2 * 10 + 2 + 8; };
    // A whole receipt number ("POS-01-000001") stays readable on a narrow tab
    // (the button row beside the block leaves it little room below 1366 px).
    m_saleNumberEdit->setMinimumWidth(fieldWidth(metrics.horizontalAdvance(QStringLiteral("POS-00-0000000"))));
    // Counts: five digits, no more room than that.
    for (QLineEdit *number : {m_sessionEdit, m_itemCountEdit})
        number->setFixedWidth(fieldWidth(metrics.horizontalAdvance(QStringLiteral("00000"))));
    // An ordinary name (some twenty letters) shows whole; a longer one its
    // beginning, and whole in the tooltip.
    m_cashierEdit->setMinimumWidth(fieldWidth(metrics.horizontalAdvance(QStringLiteral("Dewi Ayu Kartikasari"))));

    const QList<QLabel *> leading{caption(tr("Session:"), block), caption(tr("Cashier:"), block),
                                  caption(tr("Customer:"), block)};
    // The captions down the left side share one width, so the fields after them line up.
    int leadingWidth = 0;
    for (QLabel *label : leading) {
        label->ensurePolished();
        leadingWidth = std::max(leadingWidth, label->sizeHint().width());
    }
    for (QLabel *label : leading)
        label->setFixedWidth(leadingWidth);

    auto *sessionRow = new QHBoxLayout();
    sessionRow->setSpacing(6);
    sessionRow->addWidget(leading.at(0));
    sessionRow->addWidget(m_sessionEdit);
    sessionRow->addWidget(caption(tr("Sale No.:"), block));
    sessionRow->addWidget(m_saleNumberEdit, 1);
    rows->addLayout(sessionRow);

    auto *cashierRow = new QHBoxLayout();
    cashierRow->setSpacing(6);
    cashierRow->addWidget(leading.at(1));
    cashierRow->addWidget(m_cashierEdit, 1);
    cashierRow->addWidget(caption(tr("Item Count:"), block));
    cashierRow->addWidget(m_itemCountEdit);
    rows->addLayout(cashierRow);

    auto *customerRow = new QHBoxLayout();
    customerRow->setSpacing(6);
    customerRow->addWidget(leading.at(2));
    customerRow->addWidget(m_customerEdit, 1);
    rows->addLayout(customerRow);

    m_memberInfoLabel = new QLabel(block);
    m_memberInfoLabel->setAlignment(Qt::AlignCenter);
    m_memberInfoLabel->setStyleSheet(QStringLiteral(
        "QLabel {  color: #FFD700;  font-size: 14px;  font-weight: 700;  padding: 8px 12px;  border: 2px solid #FFD700;"
        "  border-radius: 4px;  background: rgba(255, 215, 0, 0.15);}"));
    m_memberInfoLabel->hide();
    rows->addWidget(m_memberInfoLabel, 1);
    return block;
}

QWidget *BottomPanel::createPromotionBlock()
{
    auto *block = new QWidget(this);
    block->setStyleSheet(QStringLiteral("QWidget { background: %1; border-radius: 4px; }").arg(QStringLiteral("#1A525F")));
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_shortcutButtons = createShortcutButtons(block);
    layout->addWidget(m_shortcutButtons, 0);

    m_busySign = new QWidget(block);
    m_busySign->setObjectName(QStringLiteral("busySign"));
    m_busySign->setStyleSheet(QStringLiteral("QWidget#busySign { background: #FFF59D; border-radius: 4px; }"));
    auto *busyRow = new QHBoxLayout(m_busySign);
    busyRow->setContentsMargins(10, 6, 10, 6);
    auto *bar = new QProgressBar(m_busySign);
    bar->setRange(0, 0); // runs without an end
    bar->setTextVisible(false);
    bar->setFixedWidth(140);
    m_busyText = new QLabel(m_busySign);
    m_busyText->setObjectName(QStringLiteral("busyText"));
    m_busyText->setTextFormat(Qt::PlainText);
    m_busyText->setWordWrap(true); // the whole reason, also beside the bar on the smallest screen
    m_busyText->setStyleSheet(QStringLiteral("QLabel { color: #B71C1C; font-size: 14px; font-weight: 700; background: transparent; }"));
    busyRow->addWidget(bar);
    busyRow->addWidget(m_busyText, 1);
    m_busySign->hide();
    layout->addWidget(m_busySign, 0);

    m_infoPanel = new InfoPanelWidget(block);
    m_infoPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The ticker keeps a readable line when the buttons take two rows.
    m_infoPanel->setMinimumHeight(40);
    layout->addWidget(m_infoPanel, 1);
    return block;
}

QWidget *BottomPanel::createShortcutButtons(QWidget *parent)
{
    struct Button
    {
        const char *objectName;
        QString text;
    };
    const Button buttons[] = {
        {"customerBtn", tr("Customer\nF1")},     {"paymentBtn", tr("Payment\nF2")},
        {"selectItemBtn", tr("Select Item\nF3")}, {"deleteBtn", tr("Delete\nF4")},
        {"productBtn", tr("Product\nF5")},       {"drawerBtn", tr("Drawer\nF6")},
        {"pendingSaleBtn", tr("Pending\nF7")},   {"selectPendingBtn", tr("New Trx\nF8")},
        {"cancelBtn", tr("Cancel\nF9")},         {"otherBtn", tr("Other\nF10")},
        {"hideHelpBtn", tr("Hide Help\nF11")},   {"closeSessionBtn", tr("Close\nF12")},
        {"voucherBtn", tr("Voucher\nCtrl+G")},
    };

    auto *row = new ShortcutButtonRow(parent);
    row->setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
    for (const Button &spec : buttons) {
        auto *button = new QPushButton(spec.text, row);
        button->setObjectName(QString::fromLatin1(spec.objectName));
        button->setMinimumSize(kButtonSize, kButtonSize);
        button->setMaximumSize(kButtonSize, kButtonSize);
        button->setStyleSheet(buttonStyle(buttonFontPixels(spec.text)));
        row->addButton(button);
    }
    return row;
}

void BottomPanel::setInfo(const QString &text, const QString &detail)
{
    if (m_infoPanel)
        m_infoPanel->setInfo(text, detail);
}

void BottomPanel::setNotice(const QString &title, const QString &instruction)
{
    if (m_infoPanel)
        m_infoPanel->setNotice(title, instruction);
}

void BottomPanel::showBusy(const QString &text)
{
    m_busyText->setText(text);
    m_busySign->show();
}

void BottomPanel::hideBusy()
{
    m_busySign->hide();
    m_busyText->clear();
}

void BottomPanel::toggleShortcutButtons()
{
    setShortcutButtonsVisible(!isShortcutButtonsVisible());
}

void BottomPanel::setShortcutButtonsVisible(bool visible)
{
    if (m_shortcutButtons)
        m_shortcutButtons->setVisible(visible);
}

bool BottomPanel::isShortcutButtonsVisible() const
{
    // Its own state, not whether the panel is on screen right now.
    return m_shortcutButtons && !m_shortcutButtons->isHidden();
}

} // namespace Tillora::UI::Widgets::Cashier
