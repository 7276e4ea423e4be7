#pragma once

#include <QIcon>
#include <QMargins>
#include <QString>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Tillora::UI {

class IconFont;

// The one look of every screen: colours, sizes, style sheets, ready-styled
// widget factories and the bridge to the icon font. Static members only.
// Factories give each new widget the passed parent, which owns it.
class StyleManager final
{
public:
    StyleManager() = delete;

    static constexpr const char *COLOR_PRIMARY = "#0066CC";
    static constexpr const char *COLOR_PRIMARY_DARK = "#0052A3";
    static constexpr const char *COLOR_BORDER = "#E0E0E0";
    static constexpr const char *COLOR_SURFACE = "#FFFFFF";
    static constexpr const char *COLOR_BACKGROUND = "#FAFAFA";
    static constexpr const char *COLOR_TEXT_PRIMARY = "#212121";
    static constexpr const char *COLOR_TEXT_SECONDARY = "#757575";
    static constexpr const char *COLOR_LIST_SELECTION = "#D9E8FF";
    static constexpr const char *COLOR_LIST_HEADER_BACKGROUND = "#E9EEF5";
    static constexpr const char *COLOR_LIST_ALT_BACKGROUND = "#EDF2F7";

    static int getSpacingSmall() { return 4; }
    static int getSpacingMedium() { return 8; }
    static int getSpacingLarge() { return 16; }
    static int getInputHeight() { return 36; }
    static int getButtonHeight() { return 36; }
    static QMargins getStandardMargins() { return QMargins(24, 24, 24, 24); }

    static QString getLabelStyle();
    static QString getLabelRequiredStyle();
    static QString getHelperTextStyle();
    static QString getDialogStyle();
    static QString getErrorBoxStyle();
    static QString getSuccessBoxStyle();
    static QString getDividerStyle();
    static QString getPrimaryButtonStyle();
    static QString getSecondaryButtonStyle();
    static QString getInputFieldStyle();
    static QString getPasswordFieldStyle();
    static QString getProgressBarStyle();
    static QString getApplicationStyleSheet();

    static QLabel *createLabel(const QString &text, bool required = false, QWidget *parent = nullptr);
    // Returns the text label; with an icon, the label and its icon sit in a
    // container stored in the label's "_iconContainer" property, which callers
    // put into their layouts instead of the label.
    static QLabel *createLabel(const QString &text, const QString &iconName, bool required, QWidget *parent);
    static QLabel *createHelperText(const QString &text, QWidget *parent = nullptr);
    static QLineEdit *createInput(const QString &placeholder = QString(), QWidget *parent = nullptr);
    static QWidget *createInputField(const QString &labelText, bool required, QWidget *parent,
                                     QLineEdit **outInput = nullptr);
    static QWidget *createInputField(const QString &labelText, bool required, const QString &iconName,
                                     QWidget *parent, QLineEdit **outInput = nullptr);
    static QPushButton *createPrimaryButton(const QString &text, QWidget *parent = nullptr);
    static QPushButton *createPrimaryButton(const QString &text, const QIcon &icon, QWidget *parent = nullptr);
    static QPushButton *createSecondaryButton(const QString &text, QWidget *parent = nullptr);
    static QPushButton *createSecondaryButton(const QString &text, const QIcon &icon, QWidget *parent = nullptr);
    static QProgressBar *createProgressBar(QWidget *parent = nullptr);
    // The red error box under a form: word-wrapped, hidden until it has a text.
    static QLabel *createErrorBox(QWidget *parent = nullptr);

    // The icon of "<style> <name>" from the application's icon font; a null
    // icon while no icon font is set (no Application, or a build without fonts).
    static QIcon icon(const QString &name, const QVariantMap &options = QVariantMap());
    static IconFont *awesome();
    // Set by Application when it creates its icon font (and cleared before it
    // deletes it); the kit sits below Application and cannot ask it directly.
    static void setIconFont(IconFont *iconFont);
};

} // namespace Tillora::UI
