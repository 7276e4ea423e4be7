#pragma once

class QLabel;
class QProgressBar;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

namespace Tillora::UI::Widgets {

// The parts the login and two-factor forms share, each a child of the form
// and added to its layout.
namespace AuthFormParts {

// A centred text line with its object name and style sheet.
QLabel *addCentredLabel(QWidget *form, QVBoxLayout *layout, const QString &text, const QString &objectName,
                        const QString &styleSheet);
// The form's primary button: 42 px high and never a default button, as
// Enter in the fields already acts (a default button would act twice).
QPushButton *addActionButton(QWidget *form, QVBoxLayout *layout, const QString &text, const QString &iconName,
                             const QString &objectName);
// The hidden error box and busy bar under the buttons, with their spacing.
void addErrorAndProgress(QWidget *form, QVBoxLayout *layout, QLabel **errorBox, QProgressBar **progressBar);
void showError(QLabel *errorBox, const QString &text);
void hideError(QLabel *errorBox);

} // namespace AuthFormParts
} // namespace Tillora::UI::Widgets
