/*
 * Shows a modal, scrollable list of keyboard shortcuts that is built once, when the dialog is
 * constructed. The text comes from one flat, ordered list, and buildContent walks it to fill a
 * two-column grid, where an entry's kind decides whether it spans both columns or takes the next
 * free cell. The constructor puts that grid in a scroll area between the header and the Close
 * button, then sizes the window from the finished layout. After that, only key presses matter:
 * scroll keys move the vertical bar and the rest go to QDialog.
 */
#include "ui/widgets/cashier/shortcuthelpdialog.h"

#include "ui/common/stylemanager.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets::Cashier {

namespace {

// QString::arg needs a QString here, so the style constants, which are plain char pointers, are
// converted before they fill a style sheet's placeholders.
QString colour(const char *c)
{
    return QString::fromLatin1(c);
}

} // namespace

// The order of this list is the layout: buildContent reads it once from top to bottom, and key
// lines pair up left then right until another kind of entry comes. The six lines under "Tab
// Management" therefore fill three rows, and inserting one line shifts the sides of those after it
// in its group. A separator carries no text because only its kind is read. Texts are translated at
// each call, so a dialog built after a language change gets the new language.
QList<ShortcutHelpDialog::Entry> ShortcutHelpDialog::entries()
{
    using K = EntryKind;
    return {
        {tr("Cashier Screen"), K::Section},
        {tr("Tab Management"), K::Group},
        {tr("Ctrl+T: Hold (New Tab)"), K::Item},
        {tr("Ctrl+W: Close Tab (requires manager approval)"), K::Item},
        {tr("Ctrl+Tab: Next Tab"), K::Item},
        {tr("Ctrl+Shift+Tab: Prev Tab"), K::Item},
        {tr("Alt+1-9: Switch Tab"), K::Item},
        {tr("Ctrl+PageUp/Down: Switch Tab"), K::Item},
        {tr("Function Keys"), K::Group},
        {tr("F1: Customer"), K::Item},
        {tr("F2: Payment"), K::Item},
        {tr("F3: Select Item (Enter: edit qty)"), K::Item},
        {tr("F4: Delete Item"), K::Item},
        {tr("F5: Product Search"), K::Item},
        {tr("F6: Open Drawer"), K::Item},
        {tr("F7: Previous Tab (Pending)"), K::Item},
        {tr("F8: Next Tab (Select Pending)"), K::Item},
        {tr("F9: Cancel/Clear Cart"), K::Item},
        {tr("F10: Other (Help)"), K::Item},
        {tr("F11: Hide/Show Shortcut Buttons"), K::Item},
        {tr("F12: Close Session"), K::Item},
        {tr("Common Actions"), K::Group},
        {tr("Enter: Add to Cart"), K::Item},
        {tr("Delete: Remove Item"), K::Item},
        {tr("ESC: Cancel"), K::Item},
        {tr("Ctrl+F: Focus search field (in search dialogs)"), K::Item},
        {tr("Ctrl+G: Redeem Voucher/Gift Card"), K::Item},
        {tr("Ctrl+I: Cash In"), K::Item},
        {tr("Ctrl+O: Cash Out"), K::Item},
        {tr("Ctrl+P: Reprint last receipt"), K::Item},
        {tr("Ctrl+L: Logout (login again)"), K::Item},
        {tr("Cart Navigation"), K::Group},
        {tr("↑/↓ Arrow: Scroll cart up/down"), K::Item},
        {tr("Page Up/Down: Scroll cart (5 rows)"), K::Item},
        {tr("Home: Scroll to top of cart"), K::Item},
        {tr("End: Scroll to bottom of cart"), K::Item},
        {QString(), K::Separator},

        {tr("Payment Dialog (Single Payment)"), K::Section},
        {tr("Basic Actions"), K::Group},
        {tr("Enter: Pay / Confirm"), K::Item},
        {tr("ESC: Cancel"), K::Item},
        {tr("Ctrl+S: Split Payment"), K::Item},
        {tr("Ctrl+Enter: Confirm / Pay"), K::Item},
        {tr("Payment Method"), K::Group},
        {tr("Ctrl+Up/Down: Change payment method"), K::Item},
        {tr("Ctrl+E: Exact amount (rounded)"), K::Item},
        {tr("Alt+E: EDC Payment / Retry on the terminal"), K::Item},
        {tr("Quick Amount Buttons"), K::Group},
        {tr("F3: +5.000"), K::Item},
        {tr("F4: +10.000"), K::Item},
        {tr("F5: +20.000"), K::Item},
        {tr("F6: +50.000"), K::Item},
        {tr("F7: +100.000"), K::Item},
        {tr("Voucher"), K::Group},
        {tr("Ctrl+G: Redeem Voucher/Gift Card"), K::Item},
        {QString(), K::Separator},

        {tr("Multi-Payment Dialog (Split Payment)"), K::Section},
        {tr("Navigation"), K::Group},
        {tr("↑/↓ Arrow: Navigate payment methods"), K::Item},
        {tr("1-9 Number: Quick select payment method"), K::Item},
        {tr("Tab: Cycle (Combo → Add → Voucher → Cancel → Pay)"), K::Item},
        {tr("Space: Open dropdown (when combo focused)"), K::Item},
        {tr("Actions"), K::Group},
        {tr("Enter: Add payment (combo/add) / Submit (others)"), K::Item},
        {tr("Ctrl+A / Ctrl+N: Add selected payment method"), K::Item},
        {tr("Ctrl+D / Delete: Remove last payment line"), K::Item},
        {tr("Ctrl+G: Redeem voucher/gift card"), K::Item},
        {tr("Alt+E: EDC Payment of the last line"), K::Item},
        {tr("F8: Focus combo + show dropdown"), K::Item},
        {tr("F9: Focus Pay button"), K::Item},
        {tr("ESC: Cancel dialog"), K::Item},
        {QString(), K::Separator},

        {tr("Search Product / Search Customer Dialog"), K::Section},
        {tr("Ctrl+F: Focus search field"), K::Item},
        {tr("Down Arrow: Move focus to results"), K::Item},
        {tr("Up Arrow: Move focus back to search"), K::Item},
        {tr("Enter: Select (when results focused)"), K::Item},
        {tr("Ctrl+Enter: Select (any focus)"), K::Item},
        {QString(), K::Separator},

        {tr("Session Close Dialog"), K::Section},
        {tr("F2: Cash Count"), K::Item},
        {tr("F5: Refresh theoretical closing"), K::Item},
        {tr("Ctrl+Enter: Close session"), K::Item},
        {tr("ESC: Cancel"), K::Item},
        {QString(), K::Separator},

        {tr("Voucher Input Dialog"), K::Section},
        {tr("Enter: OK (when code valid)"), K::Item},
        {tr("Ctrl+Enter: OK (when code valid)"), K::Item},
        {tr("ESC: Cancel"), K::Item},
    };
}

// Builds from top to bottom: header, list, button row. The order of the addWidget and addLayout
// calls is the order on screen.
ShortcutHelpDialog::ShortcutHelpDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ShortcutHelpDialog"));
    setWindowTitle(tr("Help - Keyboard Shortcuts"));
    setModal(true);
    setMinimumSize(700, 600);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(StyleManager::getStandardMargins());
    layout->setSpacing(16);

    QLabel *header = StyleManager::createLabel(tr("KEYBOARD SHORTCUTS"), QStringLiteral("solid keyboard"), false, this);
    header->setStyleSheet(QStringLiteral("QLabel {  font-size: 16px;  font-weight: 600;  color: %1;  border: none;"
                                         "  padding: 0px;  margin: 0px;}")
                              .arg(colour(StyleManager::COLOR_TEXT_PRIMARY)));
    // When the label carries a container widget in this property, that container goes into the
    // layout instead of the label. Without the property the cast yields null and the label is
    // added itself.
    if (auto *container = header->property("_iconContainer").value<QWidget *>()) {
        container->setStyleSheet(QStringLiteral("QWidget {  background: transparent;  border: none;}"));
        layout->addWidget(container);
    } else {
        layout->addWidget(header);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("shortcutScroll"));
    // Lets the scroll area stretch the content to the viewport, so the two columns share any extra
    // width; otherwise the content would stay at its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea {  background: transparent;  border: none;}"));
    // buildContent returns a widget without a parent; setWidget takes ownership, so it is deleted
    // with the scroll area.
    scroll->setWidget(buildContent());
    // The list is the only element with a stretch factor, so it takes the spare height while the
    // header and the button row keep theirs.
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *close =
        StyleManager::createPrimaryButton(tr("Close"), StyleManager::icon(QStringLiteral("solid times")), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setMinimumSize(120, 36);
    // As the default button, Close also answers Enter when the key press reaches QDialog.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    close->setFocus(Qt::OtherFocusReason);
    m_scroll = scroll;
    // Must come last, as it measures size hints that are right only once the header, the list and
    // the button row are in the layout.
    fitToContent(scroll);
}

// The list scrolls from wherever the focus is (it starts on Close): Page Up/Down, Up/Down, Home, End.
void ShortcutHelpDialog::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = m_scroll ? m_scroll->verticalScrollBar() : nullptr;
    // SliderNoAction doubles as the mark for a key that does not scroll, so one test below covers
    // all other keys.
    const QAbstractSlider::SliderAction action = [event] {
        switch (event->key()) {
        case Qt::Key_PageDown:
            return QAbstractSlider::SliderPageStepAdd;
        case Qt::Key_PageUp:
            return QAbstractSlider::SliderPageStepSub;
        case Qt::Key_Down:
            return QAbstractSlider::SliderSingleStepAdd;
        case Qt::Key_Up:
            return QAbstractSlider::SliderSingleStepSub;
        case Qt::Key_Home:
            return QAbstractSlider::SliderToMinimum;
        case Qt::Key_End:
            return QAbstractSlider::SliderToMaximum;
        default:
            return QAbstractSlider::SliderNoAction;
        }
    }();
    // Only bare keys scroll; a combination such as Ctrl+End goes on to QDialog.
    if (bar && action != QAbstractSlider::SliderNoAction && event->modifiers() == Qt::NoModifier) {
        // The bar keeps its value within its range, so Page Down at the bottom or Up at the top
        // changes nothing, yet the key still counts as handled.
        bar->triggerAction(action);
        event->accept();
        return;
    }
    // QDialog closes on Escape and presses the default button on Enter, so keys not used here have
    // to be passed on.
    QDialog::keyPressEvent(event);
}

// The longest key lines make the two columns wider than the minimum width: the
// dialog opens wide enough for both side by side, and as tall as its content,
// within the screen's free area (only a screen too small for it scrolls sideways).
void ShortcutHelpDialog::fitToContent(QScrollArea *scroll)
{
    const QMargins margins = layout()->contentsMargins();
    // Room for the vertical bar is set aside even if it turns out not to be needed; otherwise its
    // appearance would narrow the viewport and cut into the right column.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    const QSize content = scroll->widget()->sizeHint();
    // The height of everything around the list: header, spacing, button row and margins. The
    // scroll area's own hint is taken out because it is capped and does not show the full content
    // height. With a dialog hint of 520 and a scroll hint of 400, 120 remain, so content 1500 high
    // asks for 1620.
    const int besideContent = sizeHint().height() - scroll->sizeHint().height();
    const QSize wanted(margins.left() + content.width() + scrollBar + margins.right(),
                       content.height() + besideContent);
    // Each dimension is raised to the minimum size first and cut to the screen afterwards, so the
    // screen limit has the last word on this value. A wish of 900 x 1620 on a free area of 1366 x
    // 728 becomes 900 x 655, as 728 * 9 / 10 is 655 in whole numbers.
    QSize size = wanted.expandedTo(minimumSize());
    if (const QScreen *shown = screen()) {
        const QRect free = shown->availableGeometry();
        size = size.boundedTo(QSize(free.width(), free.height() * 9 / 10));
    }
    resize(size);
    // The width is below the wanted one only if the screen cut it, and only then may a horizontal
    // bar appear.
    scroll->setHorizontalScrollBarPolicy(size.width() >= wanted.width() ? Qt::ScrollBarAlwaysOff
                                                                          : Qt::ScrollBarAsNeeded);
}

QWidget *ShortcutHelpDialog::buildContent()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("shortcutContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    // The selector names the object so that the border and background stay off the labels inside,
    // which a bare QWidget selector would also match.
    content->setStyleSheet(QStringLiteral("QWidget#shortcutContent {  background: %1;  border: 1px solid %2;"
                                          "  border-radius: 4px;}")
                               .arg(colour(StyleManager::COLOR_SURFACE), colour(StyleManager::COLOR_BORDER)));
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // row and column name the next free cell. Column 1 means that the left cell of this row is
    // taken; full-width elements leave column at 0.
    int row = 0;
    int column = 0;
    bool firstSection = true;
    // Full-width elements start on a fresh row, below an item left alone in the left column.
    const auto freshRow = [&] {
        // "Common Actions" has nine lines, so the last one stands alone on the left; without this
        // step the title "Cart Navigation" would land on top of it in the same row.
        if (column != 0) {
            ++row;
            column = 0;
        }
    };

    for (const Entry &entry : entries()) {
        switch (entry.kind) {
        case EntryKind::Section: {
            freshRow();
            if (!firstSection)
                ++row; // one empty row before every section but the first
            firstSection = false;
            auto *bar = new QFrame(content);
            bar->setObjectName(QStringLiteral("helpSection"));
            bar->setStyleSheet(QStringLiteral("QFrame#helpSection {  background: %1;  border-radius: 4px;"
                                              "  padding: 8px 12px;  margin: 4px 0px;}")
                                   .arg(colour(StyleManager::COLOR_PRIMARY)));
            auto *barLayout = new QHBoxLayout(bar);
            barLayout->setSpacing(8);
            auto *title = new QLabel(entry.text, bar);
            title->setObjectName(QStringLiteral("helpSectionTitle"));
            title->setStyleSheet(QStringLiteral("QLabel {  color: white;  font-size: 13px;  font-weight: 700;"
                                                "  background: transparent;}"));
            title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            barLayout->addWidget(title);
            barLayout->addStretch();
            // Spans both columns and moves row on, so the next entry starts below it.
            grid->addWidget(bar, row++, 0, 1, 2);
            break;
        }
        case EntryKind::Group: {
            freshRow();
            auto *label = new QLabel(entry.text, content);
            label->setObjectName(QStringLiteral("helpGroup"));
            label->setStyleSheet(QStringLiteral("QLabel {  color: %1;  font-size: 11px;  font-weight: 600;"
                                                "  padding: 6px 0px 2px 12px;}")
                                     .arg(colour(StyleManager::COLOR_TEXT_PRIMARY)));
            grid->addWidget(label, row++, 0, 1, 2);
            break;
        }
        case EntryKind::Item: {
            auto *label = new QLabel(entry.text, content);
            label->setObjectName(QStringLiteral("helpItem"));
            label->setStyleSheet(QStringLiteral("QLabel {  color: %1;  font-size: 11px;  padding: 2px 0px 2px 24px;}")
                                     .arg(colour(StyleManager::COLOR_TEXT_SECONDARY)));
            grid->addWidget(label, row, column);
            // The row advances only after its right cell is filled: the first two lines share a
            // row and the third opens the next one.
            if (column == 0) {
                column = 1;
            } else {
                column = 0;
                ++row;
            }
            break;
        }
        case EntryKind::Separator: {
            freshRow();
            // A separator uses two rows, a blank one 16 pixels high and the line itself. Starting
            // at row 10, the line lands in row 11, and the section after it skips row 12 and puts
            // its bar in row 13.
            grid->setRowMinimumHeight(row++, 16);
            auto *line = new QFrame(content);
            line->setObjectName(QStringLiteral("helpSeparator"));
            line->setFrameShape(QFrame::NoFrame);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("QFrame {  background: %1;}").arg(colour(StyleManager::COLOR_BORDER)));
            grid->addWidget(line, row++, 0, 1, 2);
            break;
        }
        }
    }
    // The only row with a stretch factor takes all spare height, so the rows above it stay close
    // together when the viewport is taller than the list.
    grid->setRowStretch(row, 1);
    return content;
}

} // namespace Tillora::UI::Widgets::Cashier
