/*
 * Builds style sheets from the header's colour constants and creates widgets that already carry
 * them. The sheets are put together anew on every call, and a factory sets its sheet on the new
 * widget itself, so a later change of a constant needs no other step. Icons take a separate path:
 * icon() asks the font stored by setIconFont() and gives a null icon while there is none, which
 * the factories answer with a text-only layout. That stored pointer is the only state kept between
 * calls.
 */
#include "ui/common/stylemanager.h"

#include "ui/common/iconfont.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace Tillora::UI {

namespace {

// The function-local static is constructed on first use, so it does not depend on the order in
// which other static objects are initialised. QPointer turns null when the font is deleted
// elsewhere, so icon() then finds no font instead of a dangling pointer.
QPointer<IconFont> &iconFontHolder()
{
    static QPointer<IconFont> holder;
    return holder;
}

// The constants hold plain ASCII such as "#0066CC", so the Latin-1 conversion loses nothing.
QString c(const char *colour)
{
    return QString::fromLatin1(colour);
}

// Fills the one template behind both button kinds, so padding, font and radius stay equal between
// them. Hover and pressed share %4, so a press does not change the colour any further. Without
// disabledRule a disabled button keeps the colours of the base rule.
QString buttonSheet(const QString &background, const QString &text, const QString &border,
                    const QString &hoverBackground, bool disabledRule)
{
    QString sheet = QStringLiteral(
                        "QPushButton {"
                        "  font-size: 14px;"
                        "  font-weight: 500;"
                        "  padding: 6px 24px;"
                        "  background: %1;"
                        "  color: %2;"
                        "  border: %3;"
                        "  border-radius: 4px;"
                        "}"
                        "QPushButton:hover {"
                        "  background: %4;"
                        "}"
                        "QPushButton:pressed {"
                        "  background: %4;"
                        "}")
                        .arg(background, text, border, hoverBackground);
    // Appended last on purpose: between rules of equal specificity the later one wins, so the grey
    // of a disabled button is not overridden by the hover or pressed rule.
    if (disabledRule) {
        sheet += QStringLiteral("QPushButton:disabled {"
                                "  background: %1;"
                                "  color: %2;"
                                "}")
                     .arg(c(StyleManager::COLOR_BORDER), c(StyleManager::COLOR_TEXT_SECONDARY));
    }
    return sheet;
}

QString primaryButtonSheet()
{
    return buttonSheet(c(StyleManager::COLOR_PRIMARY), QStringLiteral("white"), QStringLiteral("none"),
                       c(StyleManager::COLOR_PRIMARY_DARK), true);
}

QString secondaryButtonSheet()
{
    // The border is filled in first and passed on complete, as "1px solid #E0E0E0", since the
    // template takes a whole border value for %3.
    return buttonSheet(c(StyleManager::COLOR_SURFACE), c(StyleManager::COLOR_TEXT_PRIMARY),
                       QStringLiteral("1px solid %1").arg(c(StyleManager::COLOR_BORDER)),
                       c(StyleManager::COLOR_BACKGROUND), false);
}

} // namespace

QString StyleManager::getLabelStyle()
{
    return QStringLiteral("QLabel {  font-size: 12px;  font-weight: 500;  color: %1;  line-height: 1.4;}")
        .arg(c(COLOR_TEXT_SECONDARY));
}

QString StyleManager::getLabelRequiredStyle()
{
    return QStringLiteral("QLabel {  font-size: 12px;  font-weight: 500;  color: %1;}").arg(c(COLOR_TEXT_SECONDARY));
}

QString StyleManager::getHelperTextStyle()
{
    return QStringLiteral("QLabel {  font-size: 11px;  color: %1;}").arg(c(COLOR_TEXT_SECONDARY));
}

QString StyleManager::getDialogStyle()
{
    return QStringLiteral("QDialog {  background: %1;}").arg(c(COLOR_SURFACE));
}

// The reds here, like the greens of the success box, are written out and not taken from the COLOR_
// constants, so a change of those leaves both boxes as they are.
QString StyleManager::getErrorBoxStyle()
{
    return QStringLiteral("QLabel {  font-size: 13px;  padding: 12px;  background: #FFEBEE;  color: %1;"
                          "  border-radius: 4px;}")
        .arg(QStringLiteral("#D32F2F"));
}

QString StyleManager::getSuccessBoxStyle()
{
    return QStringLiteral("QLabel {  font-size: 13px;  padding: 12px;  background: #E8F5E9;  color: %1;"
                          "  border-radius: 4px;}")
        .arg(QStringLiteral("#2E7D32"));
}

// Turns a QFrame into a thin line: only its top border is drawn, and the maximum height keeps a
// layout from stretching it.
QString StyleManager::getDividerStyle()
{
    return QStringLiteral("QFrame {  border: none;  border-top: 1px solid %1;  max-height: 1px;}").arg(c(COLOR_BORDER));
}

QString StyleManager::getPrimaryButtonStyle()
{
    return primaryButtonSheet();
}

QString StyleManager::getSecondaryButtonStyle()
{
    return secondaryButtonSheet();
}

// A focused field turns into white text on the primary colour. Selected text inside it is
// therefore inverted once more, to the primary colour on white, or it would vanish into the field.
// A combo box's popup list has a rule of its own, which keeps it on the surface colour while the
// box has the focus. The focus border is 2px instead of 1px, which takes one pixel per side from
// the content.
QString StyleManager::getInputFieldStyle()
{
    return QStringLiteral(
               "QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox {"
               "  font-size: 14px;"
               "  padding: 6px 8px;"
               "  border: 1px solid %1;"
               "  border-radius: 4px;"
               "  background: %2;"
               "  color: %3;"
               "}"
               "QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus {"
               "  border: 2px solid %4;"
               "  background: %4;"
               "  color: white;"
               "}"
               "QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus {"
               "  selection-background-color: white;"
               "  selection-color: %4;"
               "}"
               "QComboBox QAbstractItemView {"
               "  background: %2;"
               "  color: %3;"
               "  selection-background-color: %4;"
               "  selection-color: white;"
               "  border: 1px solid %1;"
               "}")
        .arg(c(COLOR_BORDER), c(COLOR_SURFACE), c(COLOR_TEXT_PRIMARY), c(COLOR_PRIMARY));
}

// Password fields follow getInputFieldStyle(), so a change there reaches them too.
QString StyleManager::getPasswordFieldStyle()
{
    return getInputFieldStyle();
}

// The colours are written out: the chunk matches COLOR_PRIMARY and the groove COLOR_BORDER, so a
// change of those constants has to be repeated here.
QString StyleManager::getProgressBarStyle()
{
    return QStringLiteral("QProgressBar {"
                          "  border: none;"
                          "  border-radius: 2px;"
                          "  background: #E0E0E0;"
                          "  height: 3px;"
                          "  text-align: center;"
                          "}"
                          "QProgressBar::chunk {"
                          "  background: #0066CC;"
                          "  border-radius: 2px;"
                          "}");
}

// Styles item views, headers and scroll bars. The arguments must keep their order: %1 is alternate
// rows and hovered items, %2 text, %3 selection, %4 borders, grid and scroll handles, %5 headers,
// %6 a hovered handle. Selected text keeps the normal text colour because the selection is light,
// and ":hover:!selected" keeps a selected item from losing its colour under the mouse. A sheet set
// on a widget itself takes precedence over an application-wide one, which is how the combo box
// popup of getInputFieldStyle() gets its darker selection.
QString StyleManager::getApplicationStyleSheet()
{
    return QStringLiteral(
               "QAbstractItemView {"
               "  background: #F3F6FA;"
               "  alternate-background-color: %1;"
               "  color: %2;"
               "  selection-background-color: %3;"
               "  selection-color: %2;"
               "  gridline-color: %4;"
               "  border: 1px solid %4;"
               "  border-radius: 4px;"
               "  outline: 0;"
               "}"
               "QAbstractItemView::item {"
               "  padding: 8px 10px;"
               "  border: none;"
               "}"
               "QAbstractItemView::item:selected {"
               "  background: %3;"
               "  color: %2;"
               "}"
               "QAbstractItemView::item:hover:!selected {"
               "  background: %1;"
               "}"
               "QHeaderView::section {"
               "  background: %5;"
               "  color: %2;"
               "  padding: 10px 8px;"
               "  border: none;"
               "  font-weight: 600;"
               "  font-size: 13px;"
               "}"
               "QScrollBar:vertical {"
               "  background: transparent;"
               "  width: 10px;"
               "  margin: 2px;"
               "}"
               "QScrollBar:horizontal {"
               "  background: transparent;"
               "  height: 10px;"
               "  margin: 2px;"
               "}"
               "QScrollBar::handle:vertical {"
               "  background: %4;"
               "  border-radius: 5px;"
               "  min-height: 24px;"
               "}"
               "QScrollBar::handle:horizontal {"
               "  background: %4;"
               "  border-radius: 5px;"
               "  min-width: 24px;"
               "}"
               "QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover {"
               "  background: %6;"
               "}"
               "QScrollBar::add-line, QScrollBar::sub-line {"
               "  width: 0px;"
               "  height: 0px;"
               "}"
               "QScrollBar::add-page, QScrollBar::sub-page {"
               "  background: transparent;"
               "}")
        .arg(c(COLOR_LIST_ALT_BACKGROUND), c(COLOR_TEXT_PRIMARY), c(COLOR_LIST_SELECTION), c(COLOR_BORDER),
             c(COLOR_LIST_HEADER_BACKGROUND), c(COLOR_TEXT_SECONDARY));
}

QLabel *StyleManager::createLabel(const QString &text, bool required, QWidget *parent)
{
    Q_UNUSED(required); // required fields mark themselves with " *" in their text
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(getLabelStyle());
    return label;
}

// Starts from the plain label and returns it as it is when the name is empty or the font yields no
// icon. "_iconContainer" is then not set, so callers must test the property before they place a
// container in a layout.
QLabel *StyleManager::createLabel(const QString &text, const QString &iconName, bool required, QWidget *parent)
{
    QLabel *label = createLabel(text, required, parent);
    if (iconName.isEmpty())
        return label;
    const QIcon ic = icon(iconName);
    if (ic.isNull())
        return label;

    auto *container = new QWidget(parent);
    // The QWidget selector also matches subclasses, so the rule reaches both labels inside and
    // keeps borders or backgrounds inherited from outer sheets off the row.
    container->setStyleSheet(QStringLiteral("QWidget { border: none; background: transparent; }"));
    auto *row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    auto *iconLabel = new QLabel(container);
    iconLabel->setPixmap(ic.pixmap(QSize(14, 14), QIcon::Normal, QIcon::Off));
    iconLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    iconLabel->setFixedSize(14, 14);
    iconLabel->setScaledContents(false);
    iconLabel->setStyleSheet(QStringLiteral("QLabel { margin: 0px; padding: 0px; }"));
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);

    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label's position in the parent's layout must be read before it is
    // reparented into the container, which takes it out of that layout.
    QLayout *parentLayout = parent ? parent->layout() : nullptr;
    const int at = parentLayout ? parentLayout->indexOf(label) : -1;
    // Adding the label to the row makes the container its parent: deleting the container now
    // deletes the returned label as well.
    row->addWidget(label, 1);
    row->addStretch();

    // The two properties link label and container in both directions as plain QWidget pointers.
    // Nothing resets them, so they may be followed only while both widgets live.
    label->setProperty("_iconContainer", QVariant::fromValue<QWidget *>(container));
    container->setProperty("_labelWidget", QVariant::fromValue<QWidget *>(label));

    if (parentLayout && at >= 0) {
        parentLayout->removeWidget(label);
        if (auto *box = qobject_cast<QBoxLayout *>(parentLayout))
            box->insertWidget(at, container);
        else
            parentLayout->addWidget(container);
    }
    return label;
}

QLabel *StyleManager::createHelperText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(getHelperTextStyle());
    return label;
}

QLineEdit *StyleManager::createInput(const QString &placeholder, QWidget *parent)
{
    auto *input = new QLineEdit(parent);
    input->setStyleSheet(getInputFieldStyle());
    input->setMinimumHeight(getInputHeight());
    if (!placeholder.isEmpty())
        input->setPlaceholderText(placeholder);
    return input;
}

// An empty icon name makes the longer overload skip its icon row.
QWidget *StyleManager::createInputField(const QString &labelText, bool required, QWidget *parent,
                                        QLineEdit **outInput)
{
    return createInputField(labelText, required, QString(), parent, outInput);
}

// Stacks the label, with or without an icon beside it, above a styled line edit. The returned
// container owns all of them; outInput is the direct way to the line edit and may be null when the
// caller does not need it.
QWidget *StyleManager::createInputField(const QString &labelText, bool required, const QString &iconName,
                                        QWidget *parent, QLineEdit **outInput)
{
    auto *container = new QWidget(parent);
    auto *column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(getSpacingSmall());

    // The mark for a required field is part of the text: "Nama" becomes "Nama *". Passing required
    // on to createLabel() adds nothing further.
    const QString text = required ? labelText + QStringLiteral(" *") : labelText;
    QLabel *label = createLabel(text, required, container);
    column->addWidget(label);

    const QIcon ic = iconName.isEmpty() ? QIcon() : icon(iconName);
    if (!ic.isNull()) {
        auto *labelRow = new QHBoxLayout();
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(6);
        auto *iconLabel = new QLabel(container);
        iconLabel->setPixmap(ic.pixmap(QSize(14, 14)));
        iconLabel->setFixedSize(14, 14);
        // The label already sits in the column, so it is taken out before it joins the icon's row.
        // Removing a widget from a layout neither deletes nor reparents it. The row goes in at
        // position 0, and the input added afterwards ends up below it.
        column->removeWidget(label);
        labelRow->addWidget(iconLabel);
        labelRow->addWidget(label);
        labelRow->addStretch();
        // labelRow was created without a parent; from here on the column owns it.
        column->insertLayout(0, labelRow);
    }

    QLineEdit *input = createInput(QString(), container);
    column->addWidget(input);
    if (outInput)
        *outInput = input;
    return container;
}

QPushButton *StyleManager::createPrimaryButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setStyleSheet(primaryButtonSheet());
    button->setMinimumHeight(getButtonHeight());
    return button;
}

// A null icon leaves the button exactly like the text-only one, so the result of icon() can be
// passed in unchecked.
QPushButton *StyleManager::createPrimaryButton(const QString &text, const QIcon &ic, QWidget *parent)
{
    QPushButton *button = createPrimaryButton(text, parent);
    if (!ic.isNull()) {
        button->setIcon(ic);
        button->setIconSize(QSize(16, 16));
    }
    return button;
}

QPushButton *StyleManager::createSecondaryButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setStyleSheet(getSecondaryButtonStyle());
    button->setMinimumHeight(getButtonHeight());
    return button;
}

// Accepts a null icon in the same way as the primary button.
QPushButton *StyleManager::createSecondaryButton(const QString &text, const QIcon &ic, QWidget *parent)
{
    QPushButton *button = createSecondaryButton(text, parent);
    if (!ic.isNull()) {
        button->setIcon(ic);
        button->setIconSize(QSize(16, 16));
    }
    return button;
}

QProgressBar *StyleManager::createProgressBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setStyleSheet(getProgressBarStyle());
    // An empty range, 0 to 0, switches QProgressBar to its busy animation, which suits work whose
    // length is unknown. The bar starts hidden, so the caller shows it when the work begins and
    // hides it at the end.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    // Equal minimum and maximum heights hold the bar at the 3px of its style sheet, whatever the
    // layout offers.
    bar->setMinimumHeight(3);
    bar->setMaximumHeight(3);
    bar->hide();
    return bar;
}

QLabel *StyleManager::createErrorBox(QWidget *parent)
{
    auto *box = new QLabel(parent);
    // The object name lets a form find the box with findChild() or address it in a style sheet.
    box->setObjectName(QStringLiteral("errorLabel"));
    box->setStyleSheet(getErrorBoxStyle());
    box->setWordWrap(true);
    // Setting a text does not show a hidden label; the caller has to show the box as well.
    box->hide();
    return box;
}

// The options go to the font unchanged. Callers have to accept a null icon, as addCloseButton() in
// the tab widget does by showing a character instead.
QIcon StyleManager::icon(const QString &name, const QVariantMap &options)
{
    IconFont *font = iconFontHolder();
    if (!font)
        return QIcon();
    return font->icon(name, options);
}

// May return null, before a font is set as well as after its deletion, so the result needs a check
// before use.
IconFont *StyleManager::awesome()
{
    return iconFontHolder();
}

// Stores the pointer without taking ownership; passing null sends icon() back to null icons.
void StyleManager::setIconFont(IconFont *iconFont)
{
    iconFontHolder() = iconFont;
}

} // namespace Tillora::UI
